/*
 * Computes horse and rider poses from animator values and turns them into world matrices for the
 * parts of a rig. gaitOf sorts a state into a gait; poseHorse evaluates that gait's curves, blends
 * in the next state, then adjusts for being airborne and for the rider. placeRig chains the
 * resulting angles through the bones, from body to neck to head, for example, and places the parts
 * on them. No pose is kept between calls, so equal input gives an equal pose; only the default rig
 * and the colour tables persist.
 */
#include "desktop/HorsePose.h"

#include <cmath>

namespace hr::desktop {

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kPi = 3.14159265359f;

// Rounding down rather than towards zero keeps negative phases in the cycle: -0.25 gives 0.75.
float frac(float v) {
    return v - std::floor(v);
}

// The offsets follow the Leg order: front left, front right, hind left, hind right. At its offset
// a leg passes through vertical on its way forward; a quarter cycle later it is furthest forward.
struct GaitShape {
    std::array<float, 4> offsets; // phase of each leg's swing
    float frontSwing, hindSwing;  // degrees
    float frontFlex, hindFlex;    // degrees
    float bob, pitch, nod;
};

// Footfalls: the gallop is a four-beat transverse gallop (hind pair, then front pair), the walk
// a lateral four-beat.
const GaitShape kWalk{{0.25f, 0.75f, 0.0f, 0.5f}, 16.0f, 14.0f, 30.0f, 22.0f, 0.02f, 1.0f, 3.0f};
const GaitShape kGallop{{0.45f, 0.57f, 0.0f, 0.12f}, 34.0f, 30.0f, 70.0f, 45.0f, 0.07f, 3.5f, 6.0f};

// Drives the whole stride from one phase, with `amount` scaling every angle and the bob. For the
// walk's front left leg (offset 0.25), t = 0.25 gives no swing and the full 30 degrees of flex,
// while t = 0.5 gives 16 degrees of swing and a straight knee. The rider's fields stay 0 for
// poseHorse to fill.
HorsePose cycle(const GaitShape& g, float phase, float amount) {
    HorsePose p;
    float t = frac(phase);
    for (int i = 0; i < 4; ++i) {
        float theta = kTwoPi * (t - g.offsets[i]);
        bool front = i < 2;
        p.legSwing[i] = (front ? g.frontSwing : g.hindSwing) * std::sin(theta) * amount;
        // The leg folds while it travels forward (the recovery half of the stride).
        p.kneeFlex[i] = (front ? g.frontFlex : g.hindFlex) * std::max(0.0f, std::cos(theta)) * amount;
    }
    p.bodyBob = g.bob * std::cos(kTwoPi * t) * amount;
    p.bodyPitch = g.pitch * std::sin(kTwoPi * t) * amount;
    // The extra 1 radian makes the nod run about a sixth of a stride ahead of the body's pitch.
    p.neckPitch = g.nod * std::sin(kTwoPi * t + 1.0f) * amount;
    // The head hangs on the neck bone and inherits its pitch, so turning back by half leaves it
    // nodding half as much as the neck.
    p.headPitch = -0.5f * p.neckPitch;
    p.tailLift = 12.0f * amount;
    p.tailSway = 4.0f * std::sin(kTwoPi * t) * amount;
    return p;
}

HorsePose idle(float phase) {
    HorsePose p;
    float s = std::sin(kTwoPi * frac(phase));
    p.bodyBob = 0.008f * s; // breathing
    p.neckPitch = 2.0f * s;
    // Two head movements for one breath. The factor must stay a whole number, or the head would
    // jump when the phase wraps from 1 to 0.
    p.headPitch = 3.0f * std::sin(kTwoPi * frac(phase) * 2.0f + 0.7f);
    p.tailSway = 9.0f * std::sin(kTwoPi * frac(phase) + 0.4f);
    p.legSwing[HindRight] = 3.0f; // resting one hind leg
    p.kneeFlex[HindRight] = 8.0f;
    return p;
}

// One clearing of a fence over the state's normalized time 0..1: the forelegs fold up under the
// chest, the hind legs stretch back at take-off and come under for the landing, the body rocks
// nose-up then nose-down.
HorsePose jump(float phase) {
    HorsePose p;
    // Clamped instead of wrapped, so a phase past 1 holds the landing pose and does not start the
    // jump again.
    float t = std::clamp(phase, 0.0f, 1.0f);
    // Rises from 0 to 1 at t = 0.4 and is back at 0 from t = 0.8, so the forelegs are unfolded
    // before the state ends.
    float arc = std::sin(kPi * std::min(1.0f, t * 1.25f));
    for (int i : {FrontLeft, FrontRight}) {
        p.legSwing[i] = 55.0f * arc + (i == FrontRight ? 6.0f : 0.0f) * arc;
        p.kneeFlex[i] = 105.0f * arc;
    }
    // Peaks earlier than the arc, at t = 0.25, and is over by t = 0.5.
    float stretch = std::sin(kPi * std::min(1.0f, t * 2.0f));
    for (int i : {HindLeft, HindRight}) {
        // The second term starts at t = 0.6 and reaches 25 degrees forward at t = 1. With the
        // stretch, the hind legs go from 0 to -40 at t = 0.25, back to 0 at 0.5, then to +25 for
        // the landing.
        p.legSwing[i] = -40.0f * stretch + 25.0f * std::max(0.0f, t - 0.6f) / 0.4f;
        p.kneeFlex[i] = 25.0f * (1.0f - stretch) + 20.0f * arc;
    }
    // +14 degrees at t = 0.25, level at 0.5 and -14 at 0.75.
    p.bodyPitch = 14.0f * std::sin(kTwoPi * t);
    p.neckPitch = -10.0f * arc;
    p.headPitch = 6.0f * arc;
    p.tailLift = 30.0f * arc;
    p.riderBob = 0.12f * arc;
    p.riderLean = 38.0f * arc;
    return p;
}

// Mixes field by field, so a field added to HorsePose needs a line here or it falls back to its
// default whenever two poses are blended. `t` is not clamped; callers keep it in 0..1.
HorsePose lerpPose(const HorsePose& a, const HorsePose& b, float t) {
    auto l = [t](float x, float y) { return x + (y - x) * t; };
    HorsePose p;
    for (int i = 0; i < 4; ++i) {
        p.legSwing[i] = l(a.legSwing[i], b.legSwing[i]);
        p.kneeFlex[i] = l(a.kneeFlex[i], b.kneeFlex[i]);
    }
    p.bodyBob = l(a.bodyBob, b.bodyBob);
    p.bodyPitch = l(a.bodyPitch, b.bodyPitch);
    p.neckPitch = l(a.neckPitch, b.neckPitch);
    p.headPitch = l(a.headPitch, b.headPitch);
    p.tailLift = l(a.tailLift, b.tailLift);
    p.tailSway = l(a.tailSway, b.tailSway);
    p.riderBob = l(a.riderBob, b.riderBob);
    p.riderLean = l(a.riderLean, b.riderLean);
    return p;
}

HorsePose gaitPose(Gait g, float phase, float forward) {
    switch (g) {
    case Gait::Idle:
        return idle(phase);
    case Gait::Walk:
        return cycle(kWalk, phase, 1.0f);
    case Gait::Gallop:
        // The stride grows with `forward` between fixed limits: 0.05 or less gives 0.6, 0.2 gives
        // 0.75, and 0.45 or more gives the full 1.0. Sprint uses the same footfalls at 1.15, so
        // its front swing is 34 * 1.15 = 39.1 degrees.
        return cycle(kGallop, phase, std::clamp(0.55f + forward, 0.6f, 1.0f));
    case Gait::Sprint:
        return cycle(kGallop, phase, 1.15f);
    case Gait::Jump:
        return jump(phase);
    }
    return {};
}

bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

} // namespace

Gait gaitOf(std::string_view name, std::string_view tag) {
    // The tag is tried against all the words before the name is looked at, so a state tagged Idle
    // and named GallopStop is idle. Within one string the order of the tests decides: GallopJump
    // is a jump. Matching is case-sensitive, and a state with none of the words counts as idle.
    for (std::string_view s : {tag, name}) {
        if (contains(s, "Jump")) return Gait::Jump;
        if (contains(s, "Sprint")) return Gait::Sprint;
        if (contains(s, "Gallop") || contains(s, "Run")) return Gait::Gallop;
        if (contains(s, "Walk") || contains(s, "Trot")) return Gait::Walk;
        if (contains(s, "Idle")) return Gait::Idle;
    }
    return Gait::Idle;
}

// The order matters: the blend comes first, the airborne pull works on its result, and the rider
// is adjusted last because his bob depends on the final bodyBob.
HorsePose poseHorse(const HorsePoseInput& in) {
    HorsePose p = gaitPose(in.gait, in.phase, in.forward);
    if (in.blend > 0.0f)
        p = lerpPose(p, gaitPose(in.nextGait, in.nextPhase, in.forward), std::clamp(in.blend, 0.0f, 1.0f));
    // In the air outside a jump state (a drop, a bump), the legs gather a little.
    if (!in.onGround && in.gait != Gait::Jump && in.nextGait != Gait::Jump)
        p = lerpPose(p, jump(0.35f), 0.5f);
    bool galloping = in.gait == Gait::Gallop || in.gait == Gait::Sprint;
    if (in.riderGallop || galloping) {
        // The jockey crouches over the withers and rises against the horse's stride.
        float t = frac(in.riderGallop ? in.riderPhase : in.phase);
        // Taking the larger value sets a minimum crouch, so a deeper lean blended in from a jump
        // (up to 38 degrees) is kept.
        p.riderLean = std::max(p.riderLean, 34.0f);
        // He rises twice per stride. The rider bone already moves with the body, so subtracting
        // 0.6 of the body's bob leaves him following only 40 percent of it. With a bob of 0.07 at
        // t = 0 this adds 0.05 - 0.042 = 0.008.
        p.riderBob += 0.05f * std::cos(kTwoPi * t * 2.0f) - p.bodyBob * 0.6f;
    } else if (in.gait != Gait::Jump) {
        p.riderLean = std::max(p.riderLean, 6.0f);
    }
    return p;
}

// A positive turn about X carries +Z, the nose, downwards, hence the minus sign. The same turn
// moves something hanging along -Y forward, which is why placeRig also uses it for the leg swing.
glm::quat pitchUp(float degrees) {
    return glm::angleAxis(glm::radians(-degrees), glm::vec3(1, 0, 0));
}

namespace {

// Applies scale first, then rotation, then the move, so a part is sized along its own axes before
// it is turned.
glm::mat4 trs(glm::vec3 p, glm::quat r, glm::vec3 s = glm::vec3(1.0f)) {
    return glm::translate(glm::mat4(1.0f), p) * glm::mat4_cast(r) * glm::scale(glm::mat4(1.0f), s);
}

glm::quat rotX(float degrees) {
    return glm::angleAxis(glm::radians(degrees), glm::vec3(1, 0, 0));
}

HorseRig buildDefaultRig() {
    using B = RigPart::Bone;
    using P = RigPart::Paint;
    HorseRig r;
    auto add = [&](B bone, int leg, Primitive m, glm::vec3 pos, glm::vec3 rot, glm::vec3 scale, P paint) {
        r.parts.push_back({bone, leg, m, pos, rot, scale, paint});
    };
    // Barrel, chest and quarters.
    add(B::Body, -1, Primitive::Capsule, {0, 0, 0}, {90, 0, 0}, {0.62f, 0.92f, 0.68f}, P::Coat);
    add(B::Body, -1, Primitive::Sphere, {0, -0.02f, 0.62f}, {0, 0, 0}, {0.62f, 0.72f, 0.66f}, P::Coat);
    add(B::Body, -1, Primitive::Sphere, {0, 0.05f, -0.64f}, {0, 0, 0}, {0.66f, 0.7f, 0.7f}, P::Coat);
    // Saddle cloth and saddle.
    add(B::Body, -1, Primitive::Cube, {0, 0.3f, -0.06f}, {0, 0, 0}, {0.68f, 0.1f, 0.56f}, P::White);
    add(B::Body, -1, Primitive::Cube, {0, 0.37f, -0.06f}, {0, 0, 0}, {0.36f, 0.07f, 0.44f}, P::Saddle);
    // Neck (its bone leans 38 degrees forward) with the mane along its crest.
    add(B::Neck, -1, Primitive::Cylinder, {0, 0.3f, 0}, {0, 0, 0}, {0.3f, 0.38f, 0.4f}, P::Coat);
    add(B::Neck, -1, Primitive::Sphere, {0, 0.02f, 0.02f}, {0, 0, 0}, {0.42f, 0.5f, 0.5f}, P::Coat);
    add(B::Neck, -1, Primitive::Cube, {0, 0.36f, -0.17f}, {0, 0, 0}, {0.07f, 0.74f, 0.12f}, P::Mane);
    // Head: its bone's +Y runs from the poll to the muzzle, -Z points up.
    add(B::Head, -1, Primitive::Cube, {0, 0.2f, 0}, {0, 0, 0}, {0.26f, 0.46f, 0.3f}, P::Coat);
    add(B::Head, -1, Primitive::Cube, {0, 0.46f, 0.03f}, {0, 0, 0}, {0.21f, 0.18f, 0.24f}, P::Coat);
    add(B::Head, -1, Primitive::Cube, {0, 0.56f, 0.03f}, {0, 0, 0}, {0.19f, 0.04f, 0.22f}, P::Hoof);
    add(B::Head, -1, Primitive::Cube, {-0.08f, -0.02f, -0.19f}, {0, 0, 0}, {0.06f, 0.07f, 0.17f}, P::Coat);
    add(B::Head, -1, Primitive::Cube, {0.08f, -0.02f, -0.19f}, {0, 0, 0}, {0.06f, 0.07f, 0.17f}, P::Coat);
    add(B::Head, -1, Primitive::Sphere, {-0.135f, 0.12f, -0.06f}, {0, 0, 0}, {0.06f, 0.06f, 0.06f}, P::Hoof);
    add(B::Head, -1, Primitive::Sphere, {0.135f, 0.12f, -0.06f}, {0, 0, 0}, {0.06f, 0.06f, 0.06f}, P::Hoof);
    add(B::Head, -1, Primitive::Cube, {0, 0.02f, -0.16f}, {0, 0, 0}, {0.07f, 0.16f, 0.06f}, P::Mane);
    // Tail: hangs from its bone along -Y.
    add(B::Tail, -1, Primitive::Cylinder, {0, -0.3f, 0}, {0, 0, 0}, {0.12f, 0.3f, 0.12f}, P::Mane);
    add(B::Tail, -1, Primitive::Sphere, {0, -0.68f, 0}, {0, 0, 0}, {0.17f, 0.42f, 0.14f}, P::Mane);
    // Legs: upper from the hip or shoulder to the knee or hock, lower from there to the hoof.
    for (int i = 0; i < 4; ++i) {
        bool hind = i >= 2;
        add(B::LegUpper, i, Primitive::Cylinder, {0, -0.26f, 0}, {0, 0, 0},
            hind ? glm::vec3{0.24f, 0.3f, 0.3f} : glm::vec3{0.2f, 0.3f, 0.24f}, P::Coat);
        // Measured from the knee, which placeRig sets upperLength (0.55) below the hip. The hoof's
        // centre at -0.51 is then 1.06 under a hip at 1.12, or 0.06 above the ground with straight
        // legs. Changing upperLength or the hip height moves the hooves off that level.
        add(B::LegLower, i, Primitive::Cylinder, {0, -0.22f, 0}, {0, 0, 0}, {0.11f, 0.22f, 0.12f}, P::Coat);
        add(B::LegLower, i, Primitive::Sphere, {0, -0.44f, 0.01f}, {0, 0, 0}, {0.14f, 0.1f, 0.15f}, P::Coat);
        add(B::LegLower, i, Primitive::Cube, {0, -0.51f, 0.02f}, {0, 0, 0}, {0.15f, 0.08f, 0.18f}, P::Hoof);
    }
    // The jockey: seat, thighs forward along the horse, short stirrups, boots.
    add(B::Rider, -1, Primitive::Sphere, {0, 0.07f, -0.04f}, {0, 0, 0}, {0.32f, 0.2f, 0.28f}, P::White);
    // The limbs turn only about X, so mirroring the x position is enough and both sides share one
    // rotation.
    for (float side : {-1.0f, 1.0f}) {
        add(B::Rider, -1, Primitive::Cylinder, {side * 0.22f, -0.03f, 0.15f}, {-58, 0, 0},
            {0.12f, 0.19f, 0.12f}, P::White);
        add(B::Rider, -1, Primitive::Cylinder, {side * 0.28f, -0.3f, 0.24f}, {26, 0, 0}, {0.1f, 0.19f, 0.1f},
            P::Boots);
        add(B::Rider, -1, Primitive::Cube, {side * 0.28f, -0.49f, 0.2f}, {0, 0, 0}, {0.1f, 0.08f, 0.22f},
            P::Boots);
    }
    // Torso, head with helmet and peak, arms reaching to the reins: on the rider's torso bone,
    // which the pose leans.
    add(B::RiderTorso, -1, Primitive::Capsule, {0, 0.27f, 0}, {0, 0, 0}, {0.33f, 0.2f, 0.25f}, P::Silk);
    add(B::RiderTorso, -1, Primitive::Sphere, {0, 0.6f, 0.04f}, {0, 0, 0}, {0.21f, 0.23f, 0.22f}, P::Skin);
    add(B::RiderTorso, -1, Primitive::Sphere, {0, 0.66f, 0.02f}, {0, 0, 0}, {0.25f, 0.18f, 0.27f}, P::Silk);
    add(B::RiderTorso, -1, Primitive::Cube, {0, 0.63f, 0.15f}, {0, 0, 0}, {0.17f, 0.03f, 0.1f}, P::Silk);
    for (float side : {-1.0f, 1.0f}) {
        add(B::RiderTorso, -1, Primitive::Cylinder, {side * 0.17f, 0.3f, 0.2f}, {-55, 0, 0},
            {0.09f, 0.26f, 0.09f}, P::Silk);
        add(B::RiderTorso, -1, Primitive::Sphere, {side * 0.13f, 0.14f, 0.41f}, {0, 0, 0},
            {0.09f, 0.09f, 0.09f}, P::Skin);
    }
    return r;
}

} // namespace

const HorseRig& defaultHorseRig() {
    // Built on the first call and kept until the program ends, so the part pointers placeRig takes
    // from it stay valid.
    static const HorseRig rig = buildDefaultRig();
    return rig;
}

// Bone matrices are built in the horse's space, parents before children, and `root` is applied
// once at the end. Scale enters only with the single part, so no bone passes a scale on to its
// children.
std::vector<PlacedPart> placeRig(const HorseRig& rig, const HorsePose& pose, const glm::mat4& root) {
    using B = RigPart::Bone;
    glm::mat4 body = trs(rig.body + glm::vec3(0, pose.bodyBob, 0), pitchUp(pose.bodyPitch));
    // The rig's pivots are given in the horse's space, so the body pivot is subtracted to get an
    // offset within the body bone: (0, 1.62, 0.82) becomes (0, 0.27, 0.82).
    glm::mat4 neck = body * trs(rig.neckBase - rig.body, rotX(38.0f) * pitchUp(pose.neckPitch));
    // Starts 0.66 up the neck. The resting turns add up to 38 + 62 = 100 degrees, which points the
    // head's +Y forward and slightly down, and its -Z up.
    glm::mat4 head = neck * trs({0, 0.66f, 0}, rotX(62.0f) * pitchUp(pose.headPitch));
    // The tail hangs back 25 degrees; lifting it swings its end further back and up.
    glm::mat4 tail =
        body * trs(rig.tailBase - rig.body, glm::angleAxis(glm::radians(pose.tailSway), glm::vec3(0, 0, 1)) *
                                                rotX(25.0f + pose.tailLift));
    std::array<glm::mat4, 4> upper, lower;
    for (int i = 0; i < 4; ++i) {
        upper[i] = body * trs(rig.hips[i] - rig.body, pitchUp(pose.legSwing[i]));
        // A child of the upper leg, so the knee follows the swing. A positive rotX folds the hoof
        // backwards, opposite to pitchUp.
        lower[i] = upper[i] * trs({0, -rig.upperLength, 0}, rotX(pose.kneeFlex[i]));
    }
    glm::mat4 rider =
        body * trs(rig.rider - rig.body + glm::vec3(0, pose.riderBob, 0), glm::quat(1, 0, 0, 0));
    // Only the torso takes the lean; seat and legs sit on the rider bone, which has no rotation of
    // its own and just follows the body.
    glm::mat4 riderTorso = rider * trs({0, 0.08f, -0.04f}, rotX(pose.riderLean));

    std::vector<PlacedPart> out;
    out.reserve(rig.parts.size());
    // Must iterate by reference, because the address of each part is stored in the result. Those
    // pointers hold only while `rig` lives and its parts vector is not changed.
    for (const RigPart& p : rig.parts) {
        glm::mat4 bone(1.0f);
        switch (p.bone) {
        case B::Root:
            break;
        case B::Body:
            bone = body;
            break;
        case B::Neck:
            bone = neck;
            break;
        case B::Head:
            bone = head;
            break;
        case B::Tail:
            bone = tail;
            break;
        case B::LegUpper:
            // A leg part left at the default index of -1 lands on leg 0 instead of reading outside
            // the array.
            bone = upper[std::clamp(p.leg, 0, 3)];
            break;
        case B::LegLower:
            bone = lower[std::clamp(p.leg, 0, 3)];
            break;
        case B::Rider:
            bone = rider;
            break;
        case B::RiderTorso:
            bone = riderTorso;
            break;
        }
        out.push_back({&p, root * bone * trs(p.position, math::fromEuler(p.rotation), p.scale)});
    }
    return out;
}

glm::vec4 coatColour(int i) {
    static const glm::vec4 coats[] = {{0.68f, 0.36f, 0.18f, 1},
                                      {0.5f, 0.27f, 0.13f, 1},
                                      {0.62f, 0.62f, 0.64f, 1},
                                      {0.13f, 0.12f, 0.12f, 1},
                                      {0.86f, 0.7f, 0.38f, 1}};
    int n = static_cast<int>(std::size(coats));
    // In C++ the remainder of a negative number is negative or zero, so n is added and the
    // remainder taken again. With five coats, -1 becomes 4 and 7 becomes 2.
    return coats[((i % n) + n) % n];
}

glm::vec4 silkColour(int i) {
    static const glm::vec4 silks[] = {{0.85f, 0.15f, 0.15f, 1}, {0.15f, 0.35f, 0.85f, 1},
                                      {0.95f, 0.8f, 0.15f, 1},  {0.15f, 0.65f, 0.3f, 1},
                                      {0.55f, 0.25f, 0.75f, 1}, {0.95f, 0.5f, 0.1f, 1}};
    int n = static_cast<int>(std::size(silks));
    // Wraps in the same way over six silks: 6 gives the first again and -1 the last.
    return silks[((i % n) + n) % n];
}

} // namespace hr::desktop
