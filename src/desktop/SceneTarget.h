#pragma once
// Where the 3D scene is drawn: straight into the frame buffer the picture goes to at full
// resolution, or into an off-screen one at a fraction of it that is then stretched over the whole
// picture with linear filtering. On a CPU rasterizer the scene's cost is nearly all per pixel, so a
// smaller scene buys the frame time; the UI is drawn after the stretch at full resolution and
// stays sharp.
#include <glm/vec2.hpp>

#include "desktop/GlUtil.h"

namespace hr::desktop {

class SceneTarget {
public:
    static constexpr float kMinScale = 0.25f;

    // The scene's size for a picture of `picture` pixels at `scale` (held to kMinScale..1): every
    // side at least one pixel.
    static glm::ivec2 scaledSize(glm::ivec2 picture, float scale);

    // Binds what the scene is drawn into and returns its size. `out` is the frame buffer the
    // picture ends in (0 the window's).
    glm::ivec2 begin(glm::ivec2 picture, float scale, GLuint out);
    // Stretches a scaled scene over `out` and binds `out` for what is drawn over it.
    void finish(glm::ivec2 picture, GLuint out);

    // The last frame's scene size.
    glm::ivec2 size() const { return used_; }

private:
    GlName fbo_{GlName::Kind::Framebuffer}, colour_{GlName::Kind::Renderbuffer},
        depth_{GlName::Kind::Renderbuffer};
    glm::ivec2 made_{0, 0}; // the off-screen buffer's size; 0 while there is none
    glm::ivec2 used_{0, 0};
    bool scaled_ = false;
    bool failed_ = false; // the driver refused the buffer: the scene goes at full size from then on
};

} // namespace hr::desktop
