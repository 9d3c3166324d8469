#pragma once
// Small OpenGL helpers shared by the scene and UI renderers. Every GL call of the game lives in
// src/desktop/; the entry points come from GlApi.h.
#include "desktop/GlApi.h"

#include <string>

#include "desktop/Textures.h"

namespace hr::desktop {

// Draw calls and triangles of one frame, for --stats and the F3 overlay.
struct FrameStats {
    int drawCalls = 0;
    long long triangles = 0;
    int staticBatches = 0;
    int instanceGroups = 0;
    int instances = 0;
    int particles = 0;

    void draw(long long tris) {
        ++drawCalls;
        triangles += tris;
    }
};

// One GL object name, deleted with the call of its kind when its owner goes (0: none). Needs the
// GL context it was made in to be current then, so owners go before the window.
class GlName {
public:
    enum class Kind { Framebuffer, Renderbuffer };
    explicit GlName(Kind kind) : kind_(kind) {}
    ~GlName() { reset(); }
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;
    GLuint get() const { return name_; }
    GLuint* out() { // for glGen*: the old name goes first
        reset();
        return &name_;
    }
    void reset() {
        if (!name_) return;
        if (kind_ == Kind::Framebuffer)
            glDeleteFramebuffers(1, &name_);
        else
            glDeleteRenderbuffers(1, &name_);
        name_ = 0;
    }

private:
    Kind kind_;
    GLuint name_ = 0;
};

// Compiles and links a program from shader bodies without a version line: the line (and on GLES the
// precisions) for the context the functions were loaded from goes first. On failure returns 0 and
// sets `error` to the compiler's log.
GLuint buildProgram(const char* name, const char* vertex, const char* fragment, std::string& error);

// A texture from an RGBA picture; `repeat` wraps, otherwise edges clamp. Mipmapped textures get
// up to `anisotropy` times anisotropic filtering where the driver has it (1 = off).
GLuint uploadTexture(const RgbaImage& img, bool repeat, bool mipmaps, float anisotropy = 1.0f);
void setAnisotropy(GLuint texture, float anisotropy);

// Whether GL_RENDERER names a CPU rasterizer (Mesa's llvmpipe, softpipe, swrast). There every
// anisotropic sample is paid on the CPU: an 8x filter made a race frame some twenty times slower.
bool softwareRenderer(const char* renderer);

} // namespace hr::desktop
