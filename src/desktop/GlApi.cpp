/*
 * Expands one macro list into both the GL function pointers and the code that fills them, so a new
 * entry gets both. loadGl() has to succeed with a context current before a pointer is called;
 * until then glInfo() returns defaults.
 */
#include "desktop/GlApi.h"

#include <cstring>

namespace hr::desktop {

#define HR_GL_DEFINE(upper, name) PFNGL##upper##PROC name = nullptr;
HR_GL_FUNCTIONS(HR_GL_DEFINE)
#undef HR_GL_DEFINE

namespace {
GlInfo info;
} // namespace

bool loadGl(void* (*getProc)(const char*), GlFlavour flavour, std::string& error) {
#define HR_GL_LOAD(upper, name)                                                                              \
    name = reinterpret_cast<PFNGL##upper##PROC>(getProc(#name));                                             \
    if (!(name)) {                                                                                           \
        error = "the OpenGL driver lacks " #name;                                                            \
        return false;                                                                                        \
    }
    // Stops at the first missing function, leaving the pointers already loaded set and the context
    // info untouched.
    HR_GL_FUNCTIONS(HR_GL_LOAD)
#undef HR_GL_LOAD
    info = GlInfo{};
    info.flavour = flavour;
    GLint count = 0;
    // A core profile rejects the single extension string, so names are fetched by index.
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* e = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i)));
        if (e && (!std::strcmp(e, "GL_EXT_texture_filter_anisotropic") ||
                  !std::strcmp(e, "GL_ARB_texture_filter_anisotropic")))
            info.anisotropy = true;
    }
    // Drains errors left pending, so that a later check doesn't blame its own calls for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    return true;
}

const GlInfo& glInfo() {
    return info;
}

const char* shaderPrefix(GlFlavour flavour) {
    return flavour == GlFlavour::Es30 ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                                      : "#version 330 core\n";
}

} // namespace hr::desktop
