#pragma once
// How a horse and its rider stand at one moment, worked out from what the animators report
// (state, normalized time, blend, "Forward", "Jump", "OnGround", the rider's "RGallop"). The result
// is a handful of joint angles the renderer applies to the horse's bones ("Body", "Neck", "Head",
// "Tail", the four legs and their lower parts, "Rider") when it draws; the scene's transforms are
// never written. Also the default low-poly horse and rider, for horse templates that bring bones
// but no renderers.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/MeshBuilder.h"
#include "platform/Math.h"

namespace hr::desktop {

enum class Gait { Idle, Walk, Gallop, Sprint, Jump };

// Reads a state as a gait: by tag first ("Gallop", "Jump1", "Idle", "Walk"), then by name.
Gait gaitOf(std::string_view stateName, std::string_view stateTag);

struct HorsePoseInput {
    Gait gait = Gait::Idle;
    float phase = 0.0f; // normalized time of the state (loops count up; the fraction is used)
    Gait nextGait = Gait::Idle;
    float nextPhase = 0.0f;
    float blend = 0.0f; // 0: all `gait`, 1: all `nextGait`
    float forward = 0.0f;
    bool jump = false;
    bool onGround = true;
    bool riderGallop = false;
    float riderPhase = 0.0f;
};

// Legs in the order front left, front right, hind left, hind right.
enum Leg { FrontLeft = 0, FrontRight = 1, HindLeft = 2, HindRight = 3 };

struct HorsePose {
    // Degrees; a positive swing carries the hoof forward, a positive flex folds the lower leg back.
    std::array<float, 4> legSwing{};
    std::array<float, 4> kneeFlex{};
    float bodyBob = 0.0f;   // metres up
    float bodyPitch = 0.0f; // degrees, nose up
    float neckPitch = 0.0f; // degrees, nose up
    float headPitch = 0.0f;
    float tailLift = 0.0f;  // degrees, tail up
    float tailSway = 0.0f;  // degrees, to the right
    float riderBob = 0.0f;  // metres up
    float riderLean = 0.0f; // degrees forward
};

HorsePose poseHorse(const HorsePoseInput& in);

// Rotation of `degrees` nose-up about the local X axis (left-handed engine: nose-up is negative X).
glm::quat pitchUp(float degrees);

// One primitive of the default horse or rider, placed relative to a bone.
struct RigPart {
    enum class Bone { Root, Body, Neck, Head, Tail, LegUpper, LegLower, Rider, RiderTorso } bone;
    int leg = -1; // for leg bones
    Primitive mesh;
    glm::vec3 position;
    glm::vec3 rotation; // Euler degrees (Z, X, Y order, as the engine)
    glm::vec3 scale;
    enum class Paint { Coat, Mane, Hoof, Silk, Skin, Boots, Saddle, White } paint;
};

struct HorseRig {
    // Bone pivots in the horse's own space (origin between the hooves on the ground).
    glm::vec3 body{0.0f, 1.35f, 0.0f};
    glm::vec3 neckBase{0.0f, 1.62f, 0.82f}; // relative to the horse
    glm::vec3 tailBase{0.0f, 1.55f, -1.02f};
    std::array<glm::vec3, 4> hips{glm::vec3{-0.25f, 1.12f, 0.72f}, glm::vec3{0.25f, 1.12f, 0.72f},
                                  glm::vec3{-0.25f, 1.12f, -0.72f}, glm::vec3{0.25f, 1.12f, -0.72f}};
    float upperLength = 0.55f;
    glm::vec3 rider{0.0f, 1.78f, -0.05f};
    std::vector<RigPart> parts;
};

// The default horse with its rider: about forty primitives, low-poly but unmistakable.
const HorseRig& defaultHorseRig();

// World matrices of every part of the default rig for a horse whose root has world matrix `root`.
struct PlacedPart {
    const RigPart* part;
    glm::mat4 world;
};
std::vector<PlacedPart> placeRig(const HorseRig& rig, const HorsePose& pose, const glm::mat4& root);

// Coat colours by index for a horse drawn without materials of its own (the horse templates
// dress theirs: see the stable's pictures for those).
glm::vec4 coatColour(int horseIndex);
// Silk colours for riders, by index.
glm::vec4 silkColour(int index);

} // namespace hr::desktop
