/*
 * Compiles and links shaders, uploads pictures as textures, sets up an off-screen target and frees
 * GL object names. A shader body goes through compile into buildProgram, where a failure comes
 * back as 0 with the log in `error`. The raw names returned here belong to the caller, who can
 * hand them to a GlName to have them deleted. All of it works on the current GL context, and the
 * texture and frame buffer functions leave their bindings changed.
 */
#include "desktop/GlUtil.h"

#include <algorithm>
#include <vector>

namespace hr::desktop {

namespace {

// The info log of a shader or a program: the two have the same pair of queries under two names.
template <class GetIv, class GetLog> std::string infoLog(GLuint id, GetIv getIv, GetLog getLog) {
    // A length of 0 means there is no log. The buffer still gets one zeroed char, so the return
    // below reads a terminated empty string.
    GLint len = 0;
    getIv(id, GL_INFO_LOG_LENGTH, &len);
    std::vector<char> log(size_t(std::max(len, 1)));
    getLog(id, len, nullptr, log.data());
    return log.data();
}

GLuint compile(GLenum type, const char* src, const char* name, std::string& error) {
    GLuint s = glCreateShader(type);
    // GL joins the two strings in order, so the flavour's prefix stands ahead of the body, where a
    // version line has to be.
    const char* parts[2] = {shaderPrefix(glInfo().flavour), src};
    glShaderSource(s, 2, parts, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        error = std::string(name) + (type == GL_VERTEX_SHADER ? " vertex" : " fragment") +
                " shader: " + infoLog(s, glGetShaderiv, glGetShaderInfoLog);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

} // namespace

GlName& GlName::operator=(GlName&& o) noexcept {
    if (this != &o) {
        // Must run before kind_ is overwritten, because reset picks the delete call by the kind of
        // the old name. The self check keeps an object from deleting the name it is about to keep.
        reset();
        kind_ = o.kind_;
        name_ = o.name_;
        o.name_ = 0;
    }
    return *this;
}

// out() drops the old name first, so calling this twice leaks nothing. For a program it only
// empties the holder, leaving 0.
GlName& GlName::make() {
    switch (kind_) {
    case Kind::Framebuffer:
        glGenFramebuffers(1, out());
        break;
    case Kind::Renderbuffer:
        glGenRenderbuffers(1, out());
        break;
    case Kind::Buffer:
        glGenBuffers(1, out());
        break;
    case Kind::Texture:
        glGenTextures(1, out());
        break;
    case Kind::VertexArray:
        glGenVertexArrays(1, out());
        break;
    case Kind::Program:
        reset();
        break; // programs come linked from buildProgram
    }
    return *this;
}

void GlName::reset() {
    if (!name_) return;
    switch (kind_) {
    case Kind::Framebuffer:
        glDeleteFramebuffers(1, &name_);
        break;
    case Kind::Renderbuffer:
        glDeleteRenderbuffers(1, &name_);
        break;
    case Kind::Buffer:
        glDeleteBuffers(1, &name_);
        break;
    case Kind::Texture:
        glDeleteTextures(1, &name_);
        break;
    case Kind::VertexArray:
        glDeleteVertexArrays(1, &name_);
        break;
    case Kind::Program:
        glDeleteProgram(name_);
        break;
    }
    // Zeroed so that a later reset or the destructor does not delete the same name again.
    name_ = 0;
}

GLuint buildProgram(const char* name, const char* vertex, const char* fragment, std::string& error) {
    GLuint vs = compile(GL_VERTEX_SHADER, vertex, name, error);
    if (!vs) return 0;
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, name, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // An attached shader is only marked for deletion and goes with its program. Dropping both
    // before the status check leaves only the program to delete if linking failed.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = std::string(name) + " program: " + infoLog(p, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

GLuint uploadTexture(const RgbaImage& img, bool repeat) {
    return uploadTexture(std::vector<RgbaImage>{img}, repeat, 1.0f);
}

GLuint uploadTexture(const std::vector<RgbaImage>& levels, bool repeat, float anisotropy, bool blendLevels) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL expects each level at half the size of the one before, rounded down but at least 1:
    // 256x64, 128x32, 64x16.
    for (size_t l = 0; l < levels.size(); ++l)
        glTexImage2D(GL_TEXTURE_2D, GLint(l), GL_RGBA8, levels[l].width, levels[l].height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, levels[l].pixels.data());
    GLint wrap = repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    GLint minFilter = levels.size() < 2 ? GL_LINEAR
                      : blendLevels     ? GL_LINEAR_MIPMAP_LINEAR
                                        : GL_LINEAR_MIPMAP_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    // GL's default maximum is 1000, which would make a chain that stops before 1x1 incomplete.
    // Four levels give 3; an empty list is caught first because size() - 1 would wrap round.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(levels.empty() ? 0 : levels.size() - 1));
    setAnisotropy(t, anisotropy);
    return t;
}

// Leaves `texture` bound when the driver has the extension and touches no binding when it does
// not. A request for 16 on a driver that allows 8 becomes 8, and anything under 1 becomes 1.
void setAnisotropy(GLuint texture, float anisotropy) {
    if (!glInfo().anisotropy) return;
    GLfloat maxAniso = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &maxAniso);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::clamp(anisotropy, 1.0f, maxAniso));
}

bool makeColourDepthTarget(GlName& fbo, GlName& colour, GlName& depth, glm::ivec2 size) {
    // out() frees what the holders had, so the same three can be passed again for a new size. It
    // does not look at the kind, so they must have been constructed as a framebuffer and two
    // renderbuffers for the right delete calls to run later.
    glGenFramebuffers(1, fbo.out());
    glGenRenderbuffers(1, colour.out());
    glGenRenderbuffers(1, depth.out());
    glBindRenderbuffer(GL_RENDERBUFFER, colour.get());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size.x, size.y);
    glBindRenderbuffer(GL_RENDERBUFFER, depth.get());
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size.x, size.y);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour.get());
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth.get());
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool softwareRenderer(const char* renderer) {
    if (!renderer) return false;
    std::string r = renderer;
    // Matches part of the string, case-sensitively, since the driver may add details after the
    // name.
    for (const char* name : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (r.find(name) != std::string::npos) return true;
    return false;
}

} // namespace hr::desktop
