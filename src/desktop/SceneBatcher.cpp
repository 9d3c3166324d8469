/*
 * Splits each frame's draw items between merged static meshes and groups of instances. The first
 * plan() after reset() copies the non-movable items into members and gives each a batch by
 * material and closedness; later calls compare an item with its member and evict it if it changed.
 * Touched batches are flagged in dirty_, which runs parallel to batches_, and only those are
 * merged again at the end of plan(). The instance groups are thrown away and refilled on each
 * call, with a string key finding the group.
 */
#include "desktop/SceneBatcher.h"

#include <algorithm>

#include "desktop/Textures.h"
#include "platform/Renderer.h"

namespace hr::desktop {

// A texture that isSurfaceTexture() turns down becomes an empty name, so in addInstance() such
// materials share a group with untextured ones of the same mesh.
Look lookOf(const Material& m) {
    Look l;
    l.color = m.color;
    l.texture = isSurfaceTexture(m.texture) ? m.texture : std::string();
    l.tiling = m.tiling;
    l.offset = m.textureOffset("_MainTex");
    l.shininess = m.shininess;
    l.unlit = m.unlit;
    return l;
}

// The meshes are built once, on the first call, and the returned references stay valid. The table
// is indexed by the enum's value, so its order must match Primitive; values outside 0 to 5 give an
// empty mesh.
const MeshData& SceneBatcher::primitiveMesh(Primitive p) {
    static const MeshData meshes[] = {buildPrimitive(Primitive::Cube),     buildPrimitive(Primitive::Sphere),
                                      buildPrimitive(Primitive::Cylinder), buildPrimitive(Primitive::Capsule),
                                      buildPrimitive(Primitive::Plane),    buildPrimitive(Primitive::Quad)};
    static const MeshData none;
    int i = static_cast<int>(p);
    return i >= 0 && i < 6 ? meshes[i] : none;
}

// nextBatchId_ goes on counting, so a batch of the next scene never repeats an id handed out
// before.
void SceneBatcher::reset() {
    seeded_ = false;
    batches_.clear();
    dirty_.clear();
    members_.clear();
    groups_.clear();
    groupIndex_.clear();
}

size_t SceneBatcher::batchFor(const std::shared_ptr<Material>& m, bool closed) {
    for (size_t i = 0; i < batches_.size(); ++i)
        if (batches_[i].material == m && batches_[i].closed == closed) return i;
    StaticBatch b;
    b.id = nextBatchId_++;
    b.material = m;
    b.closed = closed;
    batches_.push_back(std::move(b));
    dirty_.push_back(true);
    return batches_.size() - 1;
}

// The batch is flagged before the erase, which destroys the member and makes the iterator invalid.
void SceneBatcher::drop(std::unordered_map<const Renderer*, Member>::iterator it) {
    dirty_[it->second.batch] = true;
    members_.erase(it);
}

void SceneBatcher::plan(const std::vector<DrawItem>& items) {
    if (!defaultMaterial_) {
        defaultMaterial_ = std::make_shared<Material>();
        defaultMaterial_->color = glm::vec4(0.75f, 0.75f, 0.75f, 1.0f);
    }
    groups_.clear();
    groupIndex_.clear();
    for (auto& [r, m] : members_)
        m.seen = false;
    for (const DrawItem& item : items) {
        const Renderer* r = item.renderer.get();
        if (r && !item.movable) {
            auto it = members_.find(r);
            if (it != members_.end()) {
                Member& m = it->second;
                // The material is compared by address, so new values inside the same Material do
                // not evict the piece. A rebuilt custom mesh arrives with a new customId and does.
                bool same = m.renderer.get() == r && m.version == item.version &&
                            m.material == item.material.get() && m.customId == item.customId &&
                            m.mesh == item.mesh;
                if (same) {
                    m.seen = true;
                    continue;
                }
                // Moved, re-dressed or re-shaped: out of the batch, an instance from now on.
                drop(it);
                ++evictions_;
            } else if (!seeded_) {
                Member m;
                m.renderer = item.renderer;
                m.version = item.version;
                m.material = item.material.get();
                m.customId = item.customId;
                m.mesh = item.mesh;
                m.custom = item.custom;
                m.world = item.world;
                m.seen = true;
                bool closed = item.mesh != Primitive::Custom || (item.custom && item.custom->closed);
                m.batch = batchFor(item.material ? item.material : defaultMaterial_, closed);
                dirty_[m.batch] = true;
                members_.emplace(r, std::move(m));
                continue;
            }
        }
        addInstance(item);
    }
    seeded_ = true;
    // Pieces that were not drawn this frame (hidden, disabled, destroyed) leave their batches.
    for (auto it = members_.begin(); it != members_.end();) {
        if (!it->second.seen || !it->second.renderer) {
            dirty_[it->second.batch] = true;
            it = members_.erase(it);
            ++evictions_;
        } else {
            ++it;
        }
    }
    bool any = false;
    for (bool d : dirty_)
        any = any || d;
    // In a frame where no batch was touched, the merged meshes and their revisions stay as they
    // are.
    if (!any) return;
    std::vector<std::vector<const Member*>> byBatch(batches_.size());
    for (auto& [r, m] : members_)
        if (dirty_[m.batch]) byBatch[m.batch].push_back(&m);
    // A batch that lost its last member stays on as an empty mesh, because the members of later
    // batches refer to theirs by index.
    for (size_t i = 0; i < batches_.size(); ++i) {
        if (!dirty_[i]) continue;
        StaticBatch& b = batches_[i];
        b.mesh = MeshData();
        b.mesh.closed = b.closed;
        // A stable order (by world position) keeps the merged buffer the same from run to run.
        auto& list = byBatch[i];
        std::sort(list.begin(), list.end(), [](const Member* a, const Member* c) {
            const glm::vec3 pa(a->world[3]), pc(c->world[3]);
            if (pa.x != pc.x) return pa.x < pc.x;
            if (pa.z != pc.z) return pa.z < pc.z;
            return pa.y < pc.y;
        });
        bool metric = !b.material || tilesByMetre(b.material->texture);
        for (const Member* m : list) {
            const MeshData& src = m->mesh == Primitive::Custom ? *m->custom : primitiveMesh(m->mesh);
            appendTransformed(b.mesh, src, m->world, metric);
        }
        b.members = list.size();
        ++b.revision;
        ++rebuilds_;
        dirty_[i] = false;
    }
}

void SceneBatcher::addInstance(const DrawItem& item) {
    Look look = item.material ? lookOf(*item.material) : item.look;
    if (item.mesh == Primitive::None || (item.mesh == Primitive::Custom && !item.custom)) return;
    bool closed = item.mesh != Primitive::Custom || item.custom->closed;
    // Transparency is part of the key, colour is not: it travels with each instance. Two cubes
    // with one texture and alpha 1 and 0.5 end up in different groups, while a red and a blue
    // opaque one share a group.
    bool transparent = look.color.w < 0.999f;
    std::string key = std::to_string(int(item.mesh)) + "|" + std::to_string(item.customId) + "|" +
                      look.texture + "|" + (transparent ? "t" : "o");
    auto it = groupIndex_.find(key);
    size_t gi;
    if (it == groupIndex_.end()) {
        InstanceGroup g;
        g.mesh = item.mesh;
        g.customId = item.customId;
        g.custom = item.custom;
        g.texture = look.texture;
        g.transparent = transparent;
        g.closed = closed;
        groups_.push_back(std::move(g));
        gi = groups_.size() - 1;
        groupIndex_[key] = gi;
    } else {
        gi = it->second;
    }
    InstanceData d;
    d.model = item.world;
    d.color = look.color;
    d.uvTransform = glm::vec4(look.tiling, look.offset);
    d.params =
        glm::vec4(look.unlit ? 1.0f : 0.0f, tilesByMetre(look.texture) ? 1.0f : 0.0f, look.shininess, 0.0f);
    groups_[gi].instances.push_back(d);
}

} // namespace hr::desktop
