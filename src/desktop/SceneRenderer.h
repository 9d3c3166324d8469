#pragma once
// Draws a scene as the collector and batcher laid it out: a sky gradient, the static batches (one
// draw per material), the instance groups (one draw per mesh and texture), blob shadows and
// particles, all lit by one sun with hemispheric ambient light and fogged into the horizon.
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "desktop/GlUtil.h"
#include "desktop/SceneBatcher.h"
#include "desktop/SceneCollector.h"

namespace hr::desktop {

struct GameArt;

class SceneRenderer {
public:
    SceneRenderer() = default;
    SceneRenderer(const SceneRenderer&) = delete;

    // Compiles the shaders and makes the meshes. False with `error` set on failure.
    bool init(std::string& error);
    // The art's surface textures, at the anisotropy set by then. Until they are up, surfaces are
    // drawn white: a scene without them (the splash's sky) can be drawn before.
    void uploadSurfaces(const GameArt& art);

    // Anisotropic filtering of the ground textures (1 = off); the graphics settings may change it
    // at any time. The start value is defaultAnisotropy(): 8x, off on a CPU rasterizer.
    void setAnisotropy(float anisotropy);
    float anisotropy() const { return anisotropy_; }
    static float defaultAnisotropy();

    // The 3D scene's resolution as a fraction of the picture's (SceneTarget draws it): 1 on a GPU,
    // less on a CPU rasterizer, where the frame's time goes into the scene's pixels.
    void setRenderScale(float scale);
    float renderScale() const { return renderScale_; }
    static float defaultRenderScale();

    // The background every scene is drawn on (the fog's colour), and nothing else: what the
    // splash's first picture shows under its menus, before init() (no program is needed).
    static void clear(glm::ivec2 viewport);
    // The frame in stages: the uploads, the opaque geometry, the sky behind it (only where nothing
    // was drawn: the depth test rejects the rest), then the blended shadows, geometry and particles.
    void draw(const SceneCollector& scene, const SceneBatcher& batches, glm::ivec2 viewport,
              FrameStats& stats);

private:
    struct GpuMesh {
        GlName vao{GlName::Kind::VertexArray}, vbo{GlName::Kind::Buffer}, ebo{GlName::Kind::Buffer},
            instances{GlName::Kind::Buffer};
        GLsizei indexCount = 0;
        float groundArea = 0.0f; // of the mesh's box seen from above
        uint64_t revision = 0;
        uint64_t lastUsed = 0;
    };
    // What every stage of one frame reads.
    struct FrameView {
        glm::mat4 viewProj;
        const CameraView* camera;
    };
    void upload(GpuMesh& g, const MeshData& m, bool instanced);
    GLuint texture(const std::string& name) const;
    void makeBillboardQuad();

    void uploadChanged(const SceneBatcher& batches);
    void useSceneProgram(const FrameView& view);
    void drawStatic(const SceneBatcher& batches, bool transparentPass, FrameStats& stats);
    void drawGroups(const SceneBatcher& batches, bool transparentPass, FrameStats& stats);
    void drawStaticSorted(const SceneBatcher& batches, FrameStats& stats);
    void drawSky(const FrameView& view, FrameStats& stats);
    void drawShadows(const SceneCollector& scene, const FrameView& view, FrameStats& stats);
    void drawParticles(const SceneCollector& scene, const FrameView& view, FrameStats& stats);
    // Soft round billboards: 8 floats each (position, size, colour); mode 0 particles, 1 shadows.
    void drawBillboards(const std::vector<float>& data, int mode, const FrameView& view, FrameStats& stats);

    GlName program_{GlName::Kind::Program}, skyProgram_{GlName::Kind::Program},
        billboardProgram_{GlName::Kind::Program};
    GLint uViewProj_ = -1, uCamera_ = -1, uSun_ = -1, uSunColor_ = -1, uSky_ = -1, uGround_ = -1, uFog_ = -1,
          uFogDensity_ = -1, uTex_ = -1;
    GLint skyInvViewProj_ = -1, skyCamera_ = -1, skySun_ = -1;
    GLint bbViewProj_ = -1, bbRight_ = -1, bbUp_ = -1, bbMode_ = -1, bbFog_ = -1, bbCamera_ = -1,
          bbFogDensity_ = -1;
    GlName emptyVao_{GlName::Kind::VertexArray}, billboardVao_{GlName::Kind::VertexArray},
        billboardVbo_{GlName::Kind::Buffer}, billboardInstances_{GlName::Kind::Buffer};
    GpuMesh primitives_[6];
    std::unordered_map<uint64_t, GpuMesh> staticMeshes_;
    std::unordered_map<uint64_t, GpuMesh> customMeshes_;
    std::map<std::string, GlName, std::less<>> textures_;
    GlName white_{GlName::Kind::Texture};
    std::vector<float> billboardData_;            // reused each frame
    std::vector<const StaticBatch*> staticOrder_; // reused each frame
    uint64_t frame_ = 0;
    float anisotropy_ = 1.0f;
    float renderScale_ = 1.0f;
};

} // namespace hr::desktop
