#pragma once
// Draws a scene as the collector and batcher laid it out: a sky gradient, the static batches (one
// draw per material), the instance groups (one draw per mesh and texture), blob shadows and
// particles, all lit by one sun with hemispheric ambient light and fogged into the horizon.
#include <map>
#include <string>
#include <unordered_map>

#include "desktop/GlUtil.h"
#include "desktop/SceneBatcher.h"
#include "desktop/SceneCollector.h"

namespace hr::desktop {

struct GameArt;

class SceneRenderer {
public:
    SceneRenderer() = default;
    ~SceneRenderer();
    SceneRenderer(const SceneRenderer&) = delete;

    // Compiles the shaders, makes the meshes and uploads the art's surface textures. False with
    // `error` set on failure.
    bool init(const GameArt& art, std::string& error);

    // Anisotropic filtering of the ground textures (1 = off); the graphics settings may change it
    // at any time. The start value is defaultAnisotropy(): 8x, off on a CPU rasterizer.
    void setAnisotropy(float anisotropy);
    float anisotropy() const { return anisotropy_; }
    static float defaultAnisotropy();

    void draw(const SceneCollector& scene, const SceneBatcher& batches, glm::ivec2 viewport,
              FrameStats& stats);

private:
    struct GpuMesh {
        GLuint vao = 0, vbo = 0, ebo = 0, instances = 0;
        GLsizei indexCount = 0;
        uint64_t revision = 0;
        uint64_t lastUsed = 0;
    };
    void upload(GpuMesh& g, const MeshData& m, bool instanced);
    void release(GpuMesh& g);
    GLuint texture(const std::string& name) const;
    void setMaterialUniforms(const Look& look, bool metric);

    GLuint program_ = 0, skyProgram_ = 0, billboardProgram_ = 0;
    GLint uViewProj_ = -1, uCamera_ = -1, uSun_ = -1, uSunColor_ = -1, uSky_ = -1, uGround_ = -1, uFog_ = -1,
          uFogDensity_ = -1, uTex_ = -1;
    GLint skyInvViewProj_ = -1, skyCamera_ = -1, skySun_ = -1;
    GLint bbViewProj_ = -1, bbRight_ = -1, bbUp_ = -1, bbMode_ = -1, bbFog_ = -1, bbCamera_ = -1,
          bbFogDensity_ = -1;
    GLuint emptyVao_ = 0, billboardVao_ = 0, billboardVbo_ = 0, billboardInstances_ = 0;
    GpuMesh primitives_[6];
    std::unordered_map<uint64_t, GpuMesh> staticMeshes_;
    std::unordered_map<uint64_t, GpuMesh> customMeshes_;
    std::map<std::string, GLuint> textures_;
    GLuint white_ = 0;
    uint64_t frame_ = 0;
    float anisotropy_ = 1.0f;
};

} // namespace hr::desktop
