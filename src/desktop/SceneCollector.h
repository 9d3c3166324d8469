#pragma once
// Reads a scene for drawing: the main camera, every renderer with its world matrix (horses posed
// by their animators, start gates swung open by theirs), the default horse and rider for horse
// templates that bring no renderers of their own, blob shadows under the horses and the particles
// of playing effects. Reads only: nothing in the scene is written. No GL here.
#include <memory>
#include <unordered_map>
#include <vector>

#include "desktop/HorsePose.h"
#include "desktop/Particles.h"
#include "desktop/SceneBatcher.h"
#include "platform/Object.h"

namespace hr {
class Scene;
class SceneObject;
class Transform;
class Animator;
class Renderer;
class Camera;
} // namespace hr

namespace hr::desktop {

struct CameraView {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 position{0.0f};
    glm::vec3 forward{0, 0, 1};
    float farClip = 1000.0f;
    bool fromScene = false; // false: the scene has no main camera and a default view is used
};

// Left-handed view and projection for a camera object's world pose.
CameraView makeCameraView(glm::vec3 position, glm::quat rotation, float fovDegrees, float nearClip,
                          float farClip, float aspect);

struct ShadowBlob {
    glm::vec3 position; // on the ground
    float radius;
    float strength; // 0..1
};

// What the animators of one horse say, read for drawing.
HorsePoseInput readHorseAnimators(const Animator& horse, const Animator* rider);
// Whether an animator drives a horse (a "Forward" parameter and a galloping state).
bool isHorseAnimator(const Animator& a);
// Whether an animator opens a gate (a state tagged "Opening" or "Open"); the opening angle in
// degrees it stands at (0 shut, 105 wide open).
bool isGateAnimator(const Animator& a);
float gateAngle(const Animator& a);

class BodyInterpolation;

class SceneCollector {
public:
    void reset();
    // `bodies`, when given, moves what physics drives (and the camera following the player's
    // horse) to the drawn poses between physics ticks.
    void collect(Scene& scene, float aspect, const BodyInterpolation* bodies = nullptr);

    const std::vector<DrawItem>& items() const { return items_; }
    const std::vector<Particle>& particles() const { return particles_; }
    const std::vector<ShadowBlob>& shadows() const { return shadows_; }
    const CameraView& camera() const { return camera_; }
    int horses() const { return horses_; }

private:
    struct HorseState {
        Ref<SceneObject> root;
        HorsePose pose;
        bool builtIn = false; // the template has no renderers: the default horse is drawn
        glm::vec4 coat{1.0f};
        glm::vec4 silk{1.0f};
        int index = 0;
    };
    struct RendererInfo {
        Ref<Renderer> ref;
        bool movable = false;
    };
    struct CustomMesh {
        Ref<Renderer> ref;
        int version = -1;
        size_t vertices = 0, triangles = 0;
        std::shared_ptr<MeshData> mesh;
        uint64_t id = 0;
    };
    // What collect() looks up while it walks the scene's renderers.
    struct FrameLookup {
        std::unordered_map<const SceneObject*, int> horseOf; // a horse's root -> its frameHorses_ index
        std::unordered_map<const Transform*, float> gates;   // a gate -> its opening angle
    };
    void collectCamera(Scene& scene, float aspect, const BodyInterpolation* bodies);
    void collectHorsesAndGates(Scene& scene, const BodyInterpolation* bodies, FrameLookup& lookup);
    HorseState readHorse(SceneObject& o, const Animator& a, int index) const;
    void addShadow(SceneObject& o, const Animator& a, const BodyInterpolation* bodies);
    void collectRenderers(Scene& scene, const FrameLookup& lookup, const BodyInterpolation* bodies);
    const RendererInfo& rendererInfo(Renderer& r);
    int placeItem(DrawItem& d, const Transform& t, const FrameLookup& lookup);
    void aimRaceCamera(Scene& scene, float aspect, const BodyInterpolation* bodies);
    void collectParticles(Scene& scene);
    glm::mat4 posedWorld(const Transform& t, const HorseState& h);
    glm::mat4 posedLocal(const Transform& t, const HorseState& h) const;
    std::shared_ptr<const MeshData> customMesh(const Renderer& r, uint64_t& id);
    void addDefaultHorse(const HorseState& h, glm::vec3 drawnOffset);

    std::vector<DrawItem> items_;
    std::vector<bool> horseItem_; // items_ that are parts of a horse (no obstacle to the camera)
    std::vector<Particle> particles_;
    std::vector<ShadowBlob> shadows_;
    CameraView camera_;
    Camera* sceneCamera_ = nullptr; // this frame's main camera, or null
    glm::quat cameraRotation_{1, 0, 0, 0};
    std::vector<HorseState> frameHorses_;
    std::unordered_map<const Renderer*, RendererInfo> rendererInfo_;
    std::unordered_map<const Renderer*, CustomMesh> customMeshes_;
    std::unordered_map<const Transform*, glm::mat4> posedCache_;
    std::unordered_map<const SceneObject*, std::pair<Ref<SceneObject>, float>> groundY_;
    uint64_t nextMeshId_ = 1;
    int horses_ = 0;
};

} // namespace hr::desktop
