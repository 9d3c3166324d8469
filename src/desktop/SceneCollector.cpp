/*
 * Turns a scene into the frame's draw data: a camera view, draw items, ground shadows and
 * particles. collect() clears the frame's lists and runs its steps in a fixed order. Horses and
 * gates are read from their animators first, because placing a renderer needs the horse's pose or
 * the gate's angle; the camera is corrected after the items exist, because the probe is run
 * against them. What is kept between frames (movability, custom meshes, ground heights) is keyed
 * by address and checked against a stored Ref, until reset() empties it.
 */
#include "desktop/SceneCollector.h"

#include "desktop/BodyInterpolation.h"
#include "desktop/CameraProbe.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/Animator.h"
#include "platform/Camera.h"
#include "platform/CharacterMotor.h"
#include "platform/Engine.h"
#include "platform/HorseLook.h"
#include "platform/Material.h"
#include "platform/NavAgent.h"
#include "platform/ParticleEffect.h"
#include "platform/Renderer.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"

namespace hr::desktop {

namespace {

glm::mat4 trs(glm::vec3 p, glm::quat r, glm::vec3 s) {
    return glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
}

glm::mat4 localMatrix(const Transform& t) {
    return trs(t.localPosition(), t.localRotation(), t.localScale());
}

// Moves the pivot to the origin, turns, and moves it back, so the pivot itself stays where it was.
glm::mat4 about(glm::vec3 pivot, glm::quat r) {
    return glm::translate(glm::mat4(1.0f), pivot) * glm::mat4_cast(r) *
           glm::translate(glm::mat4(1.0f), -pivot);
}

glm::quat rotX(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0));
}

int legIndex(const std::string& name) {
    if (name == "FrontLeft") return FrontLeft;
    if (name == "FrontRight") return FrontRight;
    if (name == "HindLeft") return HindLeft;
    if (name == "HindRight") return HindRight;
    return -1;
}

bool startsWith(const std::string& s, const char* p) {
    return s.rfind(p, 0) == 0;
}

const AnimatorGraph::State* stateNamed(const AnimatorGraph& g, const std::string& name) {
    int i = g.findState(name);
    return i >= 0 ? &g.states[size_t(i)] : nullptr;
}

// 32-bit FNV-1a, wrapping on overflow. The cast keeps characters above 127 from being
// sign-extended before the xor.
uint32_t nameHash(const std::string& s) {
    uint32_t h = 2166136261u;
    for (char c : s)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

std::string objectPath(const SceneObject& o) {
    std::string p = o.name();
    for (Transform* t = o.transform().parent(); t; t = t->parent())
        p = t->sceneObject().name() + "/" + p;
    return p;
}

} // namespace

// Builds a left-handed view looking along +Z, with depth from -1 to 1. The clamps keep the
// projection usable: a near clip of 0 becomes 0.01, and a far clip below twice the near one is
// raised to that. farClip in the result keeps the value passed in.
CameraView makeCameraView(glm::vec3 position, glm::quat rotation, float fov, float nearClip, float farClip,
                          float aspect) {
    CameraView v;
    v.position = position;
    v.forward = rotation * glm::vec3(0, 0, 1);
    glm::mat4 world = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
    v.view = glm::inverse(world);
    float n = std::max(nearClip, 0.01f);
    v.projection = glm::perspectiveLH_NO(glm::radians(std::clamp(fov, 5.0f, 170.0f)), std::max(aspect, 0.01f),
                                         n, std::max(farClip, n * 2.0f));
    v.farClip = farClip;
    return v;
}

// Asks for both a float parameter Forward and a state that gaitOf() reads as a gallop, so another
// animator that merely has a Forward value is not taken for a horse.
bool isHorseAnimator(const Animator& a) {
    const AnimatorGraph* g = a.controller.get();
    if (!g) return false;
    bool forward = false, gallop = false;
    for (auto& p : g->parameters)
        forward = forward || (p.name == "Forward" && p.type == AnimatorGraph::ParamType::Float);
    for (auto& s : g->states)
        gallop = gallop || gaitOf(s.name, s.tag) == Gait::Gallop;
    return forward && gallop;
}

bool isGateAnimator(const Animator& a) {
    const AnimatorGraph* g = a.controller.get();
    if (!g) return false;
    for (auto& s : g->states)
        if (s.tag == "Opening" || s.tag == "Open") return true;
    return false;
}

// Degrees by which the gate stands open. Half way through Opening, k = 0.5 gives 105 * (1 - 0.25)
// = 78.75. During a blend the angles of the two states are mixed, so a shut state half blended
// into that one gives about 39.4.
float gateAngle(const Animator& a) {
    const AnimatorGraph* g = a.controller.get();
    if (!g) return 0.0f;
    AnimatorPose p = a.pose();
    auto angleIn = [&](const std::string& name, float t) {
        const AnimatorGraph::State* s = stateNamed(*g, name);
        if (!s) return 0.0f;
        if (s->tag == "Open") return 105.0f;
        if (s->tag != "Opening") return 0.0f;
        float k = std::clamp(t, 0.0f, 1.0f);
        return 105.0f * (1.0f - (1.0f - k) * (1.0f - k)); // fast out, settling open
    };
    // A disabled animator has not started: the gate is shut.
    if (!a.enabled()) return 0.0f;
    float angle = angleIn(p.state, p.normalizedTime);
    if (!p.nextState.empty()) angle += (angleIn(p.nextState, p.nextNormalizedTime) - angle) * p.blend;
    return angle;
}

// Parameters the controller does not have leave the defaults of HorsePoseInput standing. OnGround
// wins over isGrounded, which is read only during a jump.
HorsePoseInput readHorseAnimators(const Animator& horse, const Animator* rider) {
    HorsePoseInput in;
    const AnimatorGraph* g = horse.controller.get();
    AnimatorPose p = horse.pose();
    auto gait = [&](const std::string& name) {
        const AnimatorGraph::State* s = g ? stateNamed(*g, name) : nullptr;
        return gaitOf(name, s ? s->tag : std::string());
    };
    in.gait = gait(p.state);
    in.phase = p.normalizedTime;
    if (!p.nextState.empty()) {
        in.nextGait = gait(p.nextState);
        in.nextPhase = p.nextNormalizedTime;
        in.blend = p.blend;
    }
    for (auto& [name, v] : p.floats)
        if (name == "Forward") in.forward = v;
    if (horse.hasParameter("Jump")) in.jump = horse.getBool("Jump");
    if (horse.hasParameter("OnGround"))
        in.onGround = horse.getBool("OnGround");
    else if (horse.hasParameter("isGrounded") && (in.gait == Gait::Jump))
        in.onGround = horse.getBool("isGrounded");
    if (rider && rider->controller) {
        if (rider->hasParameter("RGallop")) in.riderGallop = rider->getBool("RGallop");
        in.riderPhase = rider->pose().normalizedTime;
    }
    return in;
}

void SceneCollector::reset() {
    rendererInfo_.clear();
    customMeshes_.clear();
    groundY_.clear();
    items_.clear();
}

// An entry is rebuilt when the renderer's mesh version or array sizes change, or when the stored
// Ref no longer matches, as after another renderer takes over the address. Each rebuild gets a
// fresh id, which tells SceneBatcher that the shape is a different one.
std::shared_ptr<const MeshData> SceneCollector::customMesh(const Renderer& r, uint64_t& id) {
    CustomMesh& c = customMeshes_[&r];
    if (c.ref.get() != &r || c.version != r.meshVersion() || c.vertices != r.vertices.size() ||
        c.triangles != r.triangles.size()) {
        c.ref.reset(const_cast<Renderer*>(&r));
        c.version = r.meshVersion();
        c.vertices = r.vertices.size();
        c.triangles = r.triangles.size();
        c.mesh = std::make_shared<MeshData>(buildTriangles(r.vertices, r.triangles, r.uvs));
        c.id = nextMeshId_++;
    }
    id = c.id;
    return c.mesh;
}

// Applies the pose on top of the part's own local matrix, chosen by object name. Each motion is
// multiplied on the left, so it acts in the parent's space, where localPosition() is the part's
// origin and can serve as its pivot. A part with a name not listed here comes back unposed.
glm::mat4 SceneCollector::posedLocal(const Transform& t, const HorseState& h) const {
    const HorsePose& p = h.pose;
    glm::mat4 local = localMatrix(t);
    const std::string& name = t.sceneObject().name();
    glm::vec3 pos = t.localPosition();
    // The body rocks about the middle of the barrel: its own origin when it sits up there, else a
    // point at withers height above the hooves.
    auto bodyMotion = [&](glm::vec3 bodyPos) {
        glm::vec3 c = std::fabs(bodyPos.y) > 0.3f ? bodyPos : glm::vec3(0.0f, 1.2f, 0.0f);
        return glm::translate(glm::mat4(1.0f), glm::vec3(0, p.bodyBob, 0)) * about(c, pitchUp(p.bodyPitch));
    };
    if (name == "Body") return bodyMotion(pos) * local;
    if (name == "Neck") return about(pos, pitchUp(p.neckPitch)) * local;
    if (name == "Head") return about(pos, pitchUp(p.headPitch)) * local;
    if (name == "Tail") {
        // Swing from its root: the top end of a hanging cylinder, else its origin.
        glm::vec3 pivot = pos;
        // The scale.y of a cylinder or capsule is taken as half its length, so a tail with scale
        // 0.4 pivots 0.4 above its centre along its own axis.
        if (auto* r = t.sceneObject().getComponent<Renderer>())
            if (r->mesh == "cylinder" || r->mesh == "capsule")
                pivot = pos + t.localRotation() * glm::vec3(0, t.localScale().y, 0);
        return about(pivot, glm::angleAxis(glm::radians(p.tailSway), glm::vec3(0, 0, 1)) * rotX(p.tailLift)) *
               local;
    }
    int leg = legIndex(name);
    if (leg >= 0) return about(pos, pitchUp(p.legSwing[size_t(leg)])) * local;
    if (startsWith(name, "Lower") || startsWith(name, "Hoof")) {
        Transform* parent = t.parent();
        int pl = parent ? legIndex(parent->sceneObject().name()) : -1;
        if (pl >= 0) {
            // The knee: between the bottom of the upper leg and the top of the lower one.
            float kneeY = -0.55f;
            // With the upper part at y = -0.3 and the lower at -0.8, both with scale.y 0.25, the
            // upper ends and the lower begins at -0.55, so the knee is there. Lower leg and hoof
            // get the same pivot and angle and so bend as one piece.
            Transform* upper = parent->find("Upper");
            Transform* lower = parent->find("Lower");
            if (upper && lower)
                kneeY = 0.5f * ((upper->localPosition().y - upper->localScale().y) +
                                (lower->localPosition().y + lower->localScale().y));
            else if (lower)
                kneeY = lower->localPosition().y + lower->localScale().y;
            return about({0.0f, kneeY, 0.0f}, rotX(p.kneeFlex[size_t(pl)])) * local;
        }
    }
    if (name == "Rider") {
        glm::mat4 own = glm::translate(glm::mat4(1.0f), glm::vec3(0, p.riderBob, 0)) *
                        about(pos, rotX(p.riderLean * 0.7f));
        // A rider beside the body rather than on it still moves with the horse's back.
        bool besideBody = t.parent() && &t.parent()->sceneObject() == h.root.get();
        // A rider under the Body object already gets this motion through its parent in
        // posedWorld(); adding it there as well would count it twice.
        if (besideBody) {
            Transform* body = t.parent()->find("Body");
            own = bodyMotion(body ? body->localPosition() : glm::vec3(0.0f)) * own;
        }
        return own * local;
    }
    return local;
}

// Recurses up to the horse's root, which keeps its plain world matrix, and poses each level on the
// way back down. The cache holds for one frame only: collect() clears it, since a pose can change
// while the transforms stay the same.
glm::mat4 SceneCollector::posedWorld(const Transform& t, const HorseState& h) {
    const SceneObject* root = h.root.get();
    if (&t.sceneObject() == root || !t.parent()) return t.localToWorld();
    auto it = posedCache_.find(&t);
    if (it != posedCache_.end()) return it->second;
    glm::mat4 w = posedWorld(*t.parent(), h) * posedLocal(t, h);
    posedCache_[&t] = w;
    return w;
}

// The generated horse has no renderer and no material, so each part carries its colours in look
// and is marked movable, which makes SceneBatcher draw it as an instance.
void SceneCollector::addDefaultHorse(const HorseState& h, glm::vec3 drawnOffset) {
    const SceneObject* root = h.root.get();
    if (!root) return;
    using P = RigPart::Paint;
    glm::mat4 world = glm::translate(glm::mat4(1.0f), drawnOffset) * root->transform().localToWorld();
    for (const PlacedPart& pp : placeRig(defaultHorseRig(), h.pose, world)) {
        DrawItem d;
        d.mesh = pp.part->mesh;
        d.world = pp.world;
        d.movable = true;
        glm::vec4 c;
        switch (pp.part->paint) {
        case P::Coat:
            c = h.coat;
            break;
        case P::Mane:
            c = glm::vec4(glm::vec3(h.coat) * 0.35f, 1.0f);
            break;
        case P::Hoof:
            c = {0.12f, 0.1f, 0.09f, 1};
            break;
        case P::Silk:
            c = h.silk;
            break;
        case P::Skin:
            c = {0.92f, 0.76f, 0.62f, 1};
            break;
        case P::Boots:
            c = {0.1f, 0.09f, 0.09f, 1};
            break;
        case P::Saddle:
            c = {0.3f, 0.18f, 0.1f, 1};
            break;
        case P::White:
            c = {0.95f, 0.95f, 0.93f, 1};
            break;
        }
        d.look.color = c;
        d.look.shininess = pp.part->paint == P::Silk ? 0.5f : 0.2f;
        items_.push_back(std::move(d));
    }
}

namespace {

// Where the drawing puts what physics drives, between two physics ticks.
glm::vec3 drawnOffset(const BodyInterpolation* bodies, const Transform& t) {
    return bodies ? bodies->offset(t) : glm::vec3(0.0f);
}

} // namespace

void SceneCollector::collect(Scene& scene, float aspect, const BodyInterpolation* bodies) {
    items_.clear();
    particles_.clear();
    shadows_.clear();
    posedCache_.clear();
    frameHorses_.clear();
    horseItem_.clear();

    collectCamera(scene, aspect, bodies);
    FrameLookup lookup;
    collectHorsesAndGates(scene, bodies, lookup);
    collectRenderers(scene, lookup, bodies);
    for (const HorseState& h : frameHorses_)
        if (h.builtIn)
            addDefaultHorse(h, h.root ? drawnOffset(bodies, h.root->transform()) : glm::vec3(0.0f));
    // Adds one true for each generated part, so that horseItem_ matches items_ index by index for
    // probeCamera(): 40 renderer items and 30 parts make 70 flags.
    horseItem_.resize(items_.size(), true); // the generated horses come last
    aimRaceCamera(scene, aspect, bodies);
    collectParticles(scene);
}

void SceneCollector::collectCamera(Scene& scene, float aspect, const BodyInterpolation* bodies) {
    sceneCamera_ = nullptr;
    cameraRotation_ = glm::quat(1, 0, 0, 0);
    Camera* cam = Camera::main(scene);
    if (!cam) {
        // Without a main camera a fixed view is used; sceneCamera_ stays null, which makes
        // aimRaceCamera() leave it alone.
        camera_ = makeCameraView({0, 3, -10}, glm::quat(1, 0, 0, 0), 60.0f, 0.3f, 1000.0f, aspect);
        return;
    }
    Transform& t = cam->transform();
    // The chase camera follows the horse as drawn, not as last ticked, or the horse judders in
    // front of it.
    glm::vec3 follow(0.0f);
    // Only a camera that has no drawn offset itself takes over the player's; with no bodies,
    // follow stays zero.
    if (SceneObject* player = scene.findWithTag("Player");
        player && bodies && drawnOffset(bodies, t) == glm::vec3(0.0f))
        follow = drawnOffset(bodies, player->transform());
    camera_ = makeCameraView(t.position() + follow, t.rotation(), cam->fieldOfView, cam->nearClip,
                             cam->farClip, aspect);
    sceneCamera_ = cam;
    cameraRotation_ = t.rotation();
    camera_.fromScene = true;
}

// Horses and gates, found by their animators.
void SceneCollector::collectHorsesAndGates(Scene& scene, const BodyInterpolation* bodies,
                                           FrameLookup& lookup) {
    for (auto& o : scene.objects()) {
        if (!o->activeInHierarchy() || o->destroyPending()) continue;
        for (Animator* a : o->getComponents<Animator>()) {
            if (isHorseAnimator(*a)) {
                lookup.horseOf[o.get()] = static_cast<int>(frameHorses_.size());
                frameHorses_.push_back(readHorse(*o, *a, static_cast<int>(frameHorses_.size())));
                addShadow(*o, *a, bodies);
                break;
            }
            // The angle is filed under the gate's own transform, and placeItem() looks up just the
            // renderer's transform, so the gate's animator and renderer have to sit on the same
            // object.
            if (isGateAnimator(*a) && o->getComponent<Renderer>())
                lookup.gates[&o->transform()] = gateAngle(*a);
        }
    }
    horses_ = static_cast<int>(frameHorses_.size());
}

// Walks the horse's subtree for a rider's animator (one other than its own that has RGallop) and
// for renderers. Whether a renderer is enabled is not asked, so switching off a horse's renderers
// does not bring up the built-in horse.
SceneCollector::HorseState SceneCollector::readHorse(SceneObject& o, const Animator& a, int index) const {
    HorseState h;
    h.root.reset(&o);
    h.index = index;
    const Animator* rider = nullptr;
    bool anyRenderer = false;
    std::vector<const Transform*> stack{&o.transform()};
    while (!stack.empty()) {
        const Transform* t = stack.back();
        stack.pop_back();
        for (Animator* ra : t->sceneObject().getComponents<Animator>())
            if (ra != &a && ra->hasParameter("RGallop")) rider = ra;
        if (t->sceneObject().getComponent<Renderer>()) anyRenderer = true;
        for (Transform* c : t->children())
            stack.push_back(c);
    }
    h.pose = poseHorse(readHorseAnimators(a, rider));
    h.builtIn = !anyRenderer;
    // The stable's horses are MyHorse0..4; others get a coat from their place in the field.
    int coat = h.index + 1;
    const std::string& n = o.name();
    // MyHorse3 takes coat 3, and only the first digit counts. A horse with another name at index 0
    // takes coat 1.
    if (startsWith(n, "MyHorse") && n.size() > 7 && std::isdigit(static_cast<unsigned char>(n[7])))
        coat = n[7] - '0';
    h.coat = coatColour(coat);
    h.silk = silkColour(coat);
    // A horse dressed by the game is drawn in the materials it was dressed in.
    if (auto* look = o.getComponentInChildren<HorseLook>()) {
        if (const Material* m = look->coatMaterial()) h.coat = m->color;
        if (const Material* m = look->silkMaterial()) h.silk = m->color;
    }
    return h;
}

// The shadow on the ground under a horse: the last height at which it stood.
void SceneCollector::addShadow(SceneObject& o, const Animator& a, const BodyInterpolation* bodies) {
    bool grounded = true;
    if (a.hasParameter("OnGround")) grounded = a.getBool("OnGround");
    auto& g = groundY_[&o];
    glm::vec3 pos = o.transform().position() + drawnOffset(bodies, o.transform());
    // Starts from the horse's present height when it is first seen, or when the address now
    // belongs to another object.
    if (g.first.get() != &o) g = {Ref<SceneObject>(&o), pos.y};
    // In a jump the stored height stays at take-off level, so the shadow stays on the ground, yet
    // it still follows a horse that sinks below it. Without an OnGround parameter the horse counts
    // as grounded throughout.
    if (grounded || pos.y < g.second) g.second = pos.y;
    float height = std::max(0.0f, pos.y - g.second);
    // The shadow fades with height: 1 above the ground gives 0.55 - 0.12 = 0.43, and from about
    // 3.3 up it stays at 0.15. The 0.04 lifts it off the ground surface.
    shadows_.push_back(
        {{pos.x, g.second + 0.04f, pos.z}, 1.35f, std::clamp(0.55f - height * 0.12f, 0.15f, 0.55f)});
}

void SceneCollector::collectRenderers(Scene& scene, const FrameLookup& lookup,
                                      const BodyInterpolation* bodies) {
    for (auto& o : scene.objects()) {
        if (!o->activeInHierarchy() || o->destroyPending()) continue;
        for (Renderer* r : o->getComponents<Renderer>()) {
            if (!r->enabled()) continue;
            Primitive prim = primitiveFromName(r->mesh);
            if (prim == Primitive::None) continue;
            const RendererInfo& info = rendererInfo(*r);
            DrawItem d;
            d.renderer = info.ref;
            d.mesh = prim;
            if (prim == Primitive::Custom) d.custom = customMesh(*r, d.customId);
            d.material = r->material;
            d.movable = info.movable;
            const Transform& t = o->transform();
            d.version = t.worldVersion();
            int horse = placeItem(d, t, lookup);
            // Multiplied on the left, the offset shifts the finished matrix in world space. Static
            // pieces go without it, as their matrix is baked into a batch.
            if (d.movable && bodies)
                d.world = glm::translate(glm::mat4(1.0f), drawnOffset(bodies, t)) * d.world;
            items_.push_back(std::move(d));
            horseItem_.push_back(horse >= 0);
        }
    }
}

// Whether a renderer can move (physics, navigation, an animator or an effect anywhere above it),
// worked out once per renderer.
const SceneCollector::RendererInfo& SceneCollector::rendererInfo(Renderer& r) {
    // A new renderer gets an empty entry here, whose Ref does not match, and so goes on to the
    // walk. A component added higher up later goes unseen until reset(); a piece that then moves
    // still leaves its batch through its changed version.
    RendererInfo& info = rendererInfo_[&r];
    if (info.ref.get() == &r) return info;
    info.ref.reset(&r);
    info.movable = false;
    for (const Transform* t = &r.transform(); t; t = t->parent()) {
        const SceneObject& s = t->sceneObject();
        if (s.getComponent<RigidBody>() || s.getComponent<NavAgent>() || s.getComponent<Animator>() ||
            s.getComponent<CharacterMotor>() || s.getComponent<ParticleEffect>())
            info.movable = true;
    }
    return info;
}

// Sets the item's world matrix: posed inside a horse, swung on a gate's hinge, or as it stands.
// Returns the horse it belongs to, or -1.
int SceneCollector::placeItem(DrawItem& d, const Transform& t, const FrameLookup& lookup) {
    int horse = -1;
    for (const Transform* p = &t; p && horse < 0; p = p->parent()) {
        auto it = lookup.horseOf.find(&p->sceneObject());
        if (it != lookup.horseOf.end()) horse = it->second;
    }
    if (horse >= 0) {
        d.world = posedWorld(t, frameHorses_[size_t(horse)]);
        // Posing does not change the transform's version, so a part merged into a batch would
        // freeze in its first pose.
        d.movable = true;
    } else if (auto g = lookup.gates.find(&t); g != lookup.gates.end()) {
        // Swings on its left edge, away from the horses behind it.
        glm::vec3 s = t.localScale();
        // The hinge is in scaled units because the scale is applied before the swing: a gate of
        // scale 2 turns about x = -1 from its centre. Scaling after the swing would shear a gate
        // whose sides differ in scale.
        glm::vec3 hinge(-0.5f * s.x, 0.0f, 0.0f);
        glm::mat4 parent = t.parent() ? t.parent()->localToWorld() : glm::mat4(1.0f);
        d.world = parent * glm::translate(glm::mat4(1.0f), t.localPosition()) *
                  glm::mat4_cast(t.localRotation()) *
                  about(hinge, glm::angleAxis(glm::radians(-g->second), glm::vec3(0, 1, 0))) *
                  glm::scale(glm::mat4(1.0f), s);
        d.movable = true;
    } else {
        d.world = t.localToWorld();
    }
    return horse;
}

// The race camera: beside the horse through the slow-motion finish, otherwise kept out of the
// gates, banners and posts between it and the horse.
void SceneCollector::aimRaceCamera(Scene& scene, float aspect, const BodyInterpolation* bodies) {
    SceneObject* player = scene.findWithTag("Player");
    if (!sceneCamera_ || !player || !player->activeInHierarchy()) return;
    const Camera& cam = *sceneCamera_;
    glm::vec3 horse = player->transform().position() + drawnOffset(bodies, player->transform());
    float scale = scene.engine().clock().timeScale();
    // Strictly between 0 and 1: a stopped clock (0) keeps the ordinary camera, so a pause does not
    // jump to the finish view.
    if (scene.name() == "GamePlay" && scale > 0.0f && scale < 1.0f) {
        FinishView v = finishView(horse, player->transform().forward());
        camera_ = makeCameraView(v.position, v.rotation, cam.fieldOfView, cam.nearClip, cam.farClip, aspect);
    } else {
        // The probe is given a point 1.6 above the horse's drawn position and the camera as
        // already shifted by collectCamera().
        glm::vec3 probed = probeCamera(horse + glm::vec3(0, 1.6f, 0), camera_.position, items_, horseItem_);
        if (probed != camera_.position)
            camera_ =
                makeCameraView(probed, cameraRotation_, cam.fieldOfView, cam.nearClip, cam.farClip, aspect);
    }
    camera_.fromScene = true;
}

// Particles of playing effects, from the game time since each play began.
void SceneCollector::collectParticles(Scene& scene) {
    // No particle state is kept between frames. Each burst is simulated afresh from its age, so
    // one started at 10 and drawn at 10.5 is computed for age 0.5, and it holds still while the
    // game time does.
    float now = scene.engine().clock().time();
    for (ParticleEffect* e : scene.findComponents<ParticleEffect>()) {
        if (!e->enabled() || e->playCount() == 0) continue;
        float age = now - e->playStartTime();
        if (age < 0.0f || age > e->duration) continue;
        ParticleSettings s;
        s.duration = e->duration;
        s.maxParticles = e->maxParticles;
        s.color = e->color;
        s.startSpeed = e->startSpeed;
        s.startSize = e->startSize;
        s.gravity = e->gravity;
        // The seed rests on the object's path, the play count and the start time, so a burst keeps
        // its seed from frame to frame while a new play changes what goes into it. The unsigned
        // product may wrap, which is well defined.
        uint32_t seed = nameHash(objectPath(e->sceneObject())) ^ (uint32_t(e->playCount()) * 0x9e3779b9u);
        uint32_t startBits;
        float start = e->playStartTime();
        std::memcpy(&startBits, &start, sizeof startBits);
        simulateParticles(s, e->transform().position(), age, seed ^ startBits, particles_);
    }
}

} // namespace hr::desktop
