#pragma once
// What an object looks like: a primitive or generated mesh with a material. Only the desktop
// front end draws; everything else just sets these.
#include <memory>
#include <vector>

#include "platform/Material.h"
#include "platform/Registry.h"

namespace hr {

class Renderer : public Component {
public:
    // "cube" (1 on each side), "sphere" (1 across), "cylinder" and "capsule" (2 tall along Y, 1 across),
    // "plane" (10 x 10 in X/Z), "quad", or "mesh".
    std::string mesh = "cube";
    std::shared_ptr<Material> material;
    // For "mesh": triangles in the object's local space.
    std::vector<glm::vec3> vertices;
    std::vector<int> triangles;
    // Per-vertex texture coordinates for "mesh" (optional; planar X/Z otherwise).
    std::vector<glm::vec2> uvs;
    bool castShadow = false;

    void setMaterial(std::shared_ptr<Material> m) { material = std::move(m); }
    // Bumped whenever the mesh data changes, so a renderer can rebuild its buffers.
    int meshVersion() const { return meshVersion_; }
    void setMesh(std::vector<glm::vec3> v, std::vector<int> t, std::vector<glm::vec2> uv = {}) {
        mesh = "mesh";
        vertices = std::move(v);
        triangles = std::move(t);
        uvs = std::move(uv);
        ++meshVersion_;
    }

    static void reflect(TypeBuilder<Renderer>& t) {
        t.field("mesh", &Renderer::mesh)
            .field("material", &Renderer::material)
            .field("vertices", &Renderer::vertices)
            .field("triangles", &Renderer::triangles)
            .field("uvs", &Renderer::uvs)
            .field("castShadow", &Renderer::castShadow)
            .method("SetMaterial", &Renderer::setMaterial);
    }

private:
    int meshVersion_ = 0;
};

} // namespace hr
