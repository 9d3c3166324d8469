#pragma once
// Turns the renderers of a frame into few draws. Whatever stands still when a scene is first
// drawn (track, fences, scenery, hurdles, the finish) is merged into one static mesh per material;
// everything else (horses, gates, falling hurdle pieces, things that appear later) is drawn as
// instances, one group per mesh and texture. A static piece that later moves, changes material
// or disappears leaves its batch for good: the batch is rebuilt without it once, and the piece is
// drawn as an instance from then on. No GL here; the GL side uploads what this produces.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/MeshBuilder.h"
#include "platform/Material.h"
#include "platform/Object.h"

namespace hr {
class Renderer;
}

namespace hr::desktop {

// What a surface looks like this frame (a material's values, or those of a generated part).
struct Look {
    glm::vec4 color{1.0f};
    std::string texture;
    glm::vec2 tiling{1.0f};
    glm::vec2 offset{0.0f};
    float shininess = 0.1f;
    bool unlit = false;
};
Look lookOf(const Material& m);

struct DrawItem {
    Ref<Renderer> renderer; // empty for generated parts (the default horse)
    Primitive mesh = Primitive::Cube;
    std::shared_ptr<const MeshData> custom; // for Primitive::Custom
    uint64_t customId = 0;
    std::shared_ptr<Material> material; // null: `look` describes the surface
    Look look;
    glm::mat4 world{1.0f};
    uint64_t version = 0; // the transform's world version
    bool movable = false; // never merged (animated, physical, generated)
};

struct InstanceData {
    glm::mat4 model;
    glm::vec4 color;
    glm::vec4 uvTransform; // tiling xy, offset zw
    glm::vec4 params;      // unlit, metric uv, shininess, unused
};

struct InstanceGroup {
    Primitive mesh = Primitive::Cube;
    uint64_t customId = 0;
    std::shared_ptr<const MeshData> custom;
    std::string texture;
    bool transparent = false;
    bool closed = true;
    std::vector<InstanceData> instances;
};

struct StaticBatch {
    uint64_t id = 0;
    uint64_t revision = 0; // bumped on every rebuild, so the GL side re-uploads
    std::shared_ptr<Material> material;
    bool closed = true;
    MeshData mesh;
    size_t members = 0;
};

class SceneBatcher {
public:
    // Forget everything (a new scene). The next plan() takes what it sees as the static set.
    void reset();

    // Sorts this frame's items into static batches and instance groups. Items that are not
    // movable are merged the first time plan() runs after reset(); later newcomers are instances.
    void plan(const std::vector<DrawItem>& items);

    const std::vector<StaticBatch>& staticBatches() const { return batches_; }
    const std::vector<InstanceGroup>& groups() const { return groups_; }
    size_t staticMembers() const { return members_.size(); }
    size_t evictions() const { return evictions_; }
    size_t rebuilds() const { return rebuilds_; }

    // The mesh every primitive is drawn with (shared with the GL side).
    static const MeshData& primitiveMesh(Primitive p);

private:
    struct Member {
        Ref<Renderer> renderer;
        size_t batch = 0;
        uint64_t version = 0;
        const Material* material = nullptr;
        uint64_t customId = 0;
        Primitive mesh = Primitive::Cube;
        std::shared_ptr<const MeshData> custom;
        glm::mat4 world{1.0f};
        bool seen = false;
    };
    size_t batchFor(const std::shared_ptr<Material>& m, bool closed);
    void drop(std::unordered_map<const Renderer*, Member>::iterator it);
    void rebuild(StaticBatch& b, size_t index);
    void addInstance(const DrawItem& item);

    bool seeded_ = false;
    uint64_t nextBatchId_ = 1;
    std::vector<StaticBatch> batches_;
    std::vector<bool> dirty_;
    std::unordered_map<const Renderer*, Member> members_;
    std::shared_ptr<Material> defaultMaterial_;
    std::vector<InstanceGroup> groups_;
    std::unordered_map<std::string, size_t> groupIndex_;
    size_t evictions_ = 0;
    size_t rebuilds_ = 0;
};

} // namespace hr::desktop
