#include "HurdleBuilder.h"

#include "Generator.h"

namespace hr::levelgen {

namespace {

// A loose piece: tagged "hurdle" so a rival running into it knocks it over; it rests as a held
// body until the horse breaks the hurdle (both track-contact variants then free it and push it).
OJson piece(MaterialUse& mats, const std::string& name, glm::dvec3 pos, glm::dvec3 size,
            const std::string& material) {
    OJson p = node(name, "hurdle", "Hurdle");
    place(p, pos, 0, size);
    component(p, box(glm::dvec3(1.0), glm::dvec3(0.0), false));
    component(p, {{"type", "RigidBody"}, {"mass", 20}, {"isKinematic", true}, {"useGravity", false}});
    component(p, renderer(mats, "cube", material, true));
    return p;
}

} // namespace

OJson hurdle(MaterialUse& mats, const Centreline& cl, double width, const HurdleEntry& h, int index) {
    Frame f = frameAt(cl, h.at);
    // Fence to fence except the opening on one side, where rivals pass while it stands.
    double xa = -width / 2 + 0.1, xb = width / 2 - 0.1;
    if (h.gapSide > 0)
        xb = width / 2 - Layout::kGap;
    else
        xa = -width / 2 + Layout::kGap;
    double mid = (xa + xb) / 2, span = xb - xa;

    OJson parent = node("Hurdle " + std::to_string(index));
    place(parent, f.pos, f.yaw);
    component(parent, navObstacle({span, 1.5, 1.0}, {mid, 0.75, 0}));

    static const char* names[] = {"SingleHurdle", "DoubleHurdle", "BrushHurdle", "LogHurdle"};
    OJson bar = node(names[static_cast<int>(h.kind)], hurdleTag(h.kind), "Hurdle");
    // The trigger reaches a metre before and after the bar, so the break (which opens the solid
    // capsule) comes before the horse can touch it; its top stays below a good jump.
    component(bar, box({span, 1.0, 2.0}, {mid, 0.5, 0}, true));
    component(bar, {{"type", "CapsuleCollider"},
                    {"radius", 0.3},
                    {"height", num(span)},
                    {"direction", 0},
                    {"center", vec(glm::dvec3(mid, 0.6, 0))}});
    // Read from the chase camera: white wing posts standing above a thick red top rail, so the
    // bar shows against both the dirt and the grass well before the take-off. The rail heights
    // are those of the trigger and capsule above, so the look changes and the jump does not.
    bool low = h.kind == HurdleKind::Plain;
    double postH = low ? 1.0 : 1.3;
    constexpr double kPost = 0.24;
    child(bar, piece(mats, "PostLeft", {xa + kPost / 2, postH / 2, 0}, {kPost, postH, kPost}, "HurdlePost"));
    child(bar, piece(mats, "PostRight", {xb - kPost / 2, postH / 2, 0}, {kPost, postH, kPost}, "HurdlePost"));
    double rail = span - 2 * kPost;
    switch (h.kind) {
    case HurdleKind::Single:
        child(bar, piece(mats, "Rail", {mid, 0.8, 0}, {rail, 0.26, 0.16}, "HurdleRail"));
        break;
    case HurdleKind::Double:
        child(bar, piece(mats, "RailLow", {mid, 0.45, 0}, {rail, 0.16, 0.12}, "HurdleRailLow"));
        child(bar, piece(mats, "RailHigh", {mid, 0.85, 0}, {rail, 0.26, 0.16}, "HurdleRail"));
        break;
    case HurdleKind::Instantiate:
        child(bar, piece(mats, "Brush", {mid, 0.4, 0}, {rail, 0.8, 0.45}, "Hedge"));
        child(bar, piece(mats, "Rail", {mid, 0.88, 0}, {rail, 0.16, 0.16}, "HurdleRail"));
        break;
    case HurdleKind::Plain:
        child(bar, piece(mats, "Log", {mid, 0.55, 0}, {rail, 0.24, 0.24}, "HurdleLog"));
        break;
    }
    child(parent, bar);
    return parent;
}

OJson jumpZone(const Centreline& cl, double width, double at, int index) {
    Frame f = frameAt(cl, at - Layout::kJumpZoneBefore);
    OJson o = node("JumpZone " + std::to_string(index), "EnemyJump", "Trigger");
    place(o, f.pos, f.yaw);
    component(o, box({width, 3.0, 2.0}, {0, 1.5, 0}, true));
    return o;
}

OJson hitObstacle(MaterialUse& mats, const Centreline& cl, const HitEntry& h, int index) {
    Frame f = frameAt(cl, h.at);
    glm::dvec3 p = f.pos + f.right * h.offset;
    OJson o = node((h.barrel ? "Barrel " : "Boulder ") + std::to_string(index), "hit");
    place(o, p, f.yaw + index * 37.0);
    OJson look = node(h.barrel ? "Body" : "Stone");
    if (h.barrel) {
        component(o, {{"type", "CapsuleCollider"},
                      {"radius", 0.45},
                      {"height", 1.2},
                      {"center", vec(glm::dvec3(0, 0.6, 0))}});
        component(o, navObstacle({1.0, 1.5, 1.0}, {0, 0.75, 0}));
        place(look, {0, 0.6, 0}, 0, {0.9, 0.6, 0.9});
        component(look, renderer(mats, "cylinder", "Barrel", true));
    } else {
        component(o, {{"type", "SphereCollider"}, {"radius", 0.8}, {"center", vec(glm::dvec3(0, 0.35, 0))}});
        component(o, navObstacle({1.8, 1.5, 1.8}, {0, 0.75, 0}));
        place(look, {0, 0.35, 0}, 0, {1.7, 1.2, 1.6});
        component(look, renderer(mats, "sphere", "Boulder", true));
    }
    child(o, look);
    // A beacon on a pole over every obstacle: it stands above the horses and rivals in front, so
    // the player sees where to steer some 50 m ahead, before the obstacle itself is in view.
    OJson pole = node("MarkerPole");
    place(pole, {0, 1.4, 0}, 0, {0.1, 1.4, 0.1});
    component(pole, renderer(mats, "cylinder", "MarkerPole"));
    child(o, pole);
    OJson beacon = node("Beacon");
    place(beacon, {0, 3.1, 0}, 0, glm::dvec3(0.8));
    component(beacon, renderer(mats, "sphere", "Hazard"));
    child(o, beacon);
    return o;
}

} // namespace hr::levelgen
