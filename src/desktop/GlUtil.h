#pragma once
// Small OpenGL helpers shared by the scene and UI renderers. Every GL call of the game lives in
// src/desktop/; the entry points come from GlApi.h.
#include "desktop/GlApi.h"

#include <cstddef>
#include <glm/vec2.hpp>
#include <string>
#include <vector>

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
// GL context it was made in to be current then, so owners go before the window. Movable, so names
// can live in containers; a moved-from name holds none.
class GlName {
public:
    enum class Kind { Framebuffer, Renderbuffer, Buffer, Texture, VertexArray, Program };
    explicit GlName(Kind kind) : kind_(kind) {}
    // Takes over a name made elsewhere (buildProgram, uploadTexture).
    GlName(Kind kind, GLuint adopted) : kind_(kind), name_(adopted) {}
    ~GlName() { reset(); }
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;
    GlName(GlName&& o) noexcept : kind_(o.kind_), name_(o.name_) { o.name_ = 0; }
    GlName& operator=(GlName&& o) noexcept;
    GLuint get() const { return name_; }
    explicit operator bool() const { return name_ != 0; }
    GLuint* out() { // for glGen*: the old name goes first
        reset();
        return &name_;
    }
    // Makes a fresh name of its kind (glGen* / glCreateProgram is not made here: adopt those).
    GlName& make();
    void reset();

private:
    Kind kind_;
    GLuint name_ = 0;
};

// A byte offset into the bound buffer, in the pointer GL's attribute calls take it as.
inline const void* bufferOffset(size_t bytes) {
    return reinterpret_cast<const void*>(bytes); // NOLINT(performance-no-int-to-ptr): GL's API wants it
}

// Compiles and links a program from shader bodies without a version line: the line (and on GLES the
// precisions) for the context the functions were loaded from goes first. On failure returns 0 and
// sets `error` to the compiler's log.
GLuint buildProgram(const char* name, const char* vertex, const char* fragment, std::string& error);

// A texture from an RGBA picture without mipmaps; `repeat` wraps, otherwise edges clamp.
GLuint uploadTexture(const RgbaImage& img, bool repeat);
// The same with every mipmap level given (mipChain), so the driver makes none, and up to
// `anisotropy` times anisotropic filtering where the driver has it (1 = off). `blendLevels` false
// samples the nearer level only (bilinear instead of trilinear filtering).
GLuint uploadTexture(const std::vector<RgbaImage>& levels, bool repeat, float anisotropy,
                     bool blendLevels = true);
void setAnisotropy(GLuint texture, float anisotropy);

// An off-screen frame buffer of `size` with an RGBA8 colour and a 24-bit depth renderbuffer, left
// bound. False when the driver calls it incomplete.
bool makeColourDepthTarget(GlName& fbo, GlName& colour, GlName& depth, glm::ivec2 size);

// Whether GL_RENDERER names a CPU rasterizer (Mesa's llvmpipe, softpipe, swrast). There every
// anisotropic sample is paid on the CPU: an 8x filter made a race frame some twenty times slower.
bool softwareRenderer(const char* renderer);

} // namespace hr::desktop
