#pragma once
// The OpenGL functions the renderers call, loaded at start from the context SDL made. The game
// draws with the part of OpenGL that OpenGL 3.3 core and OpenGL ES 3.0 share, so one set of calls
// serves the desktop context and the phone's: the types and constants come from the GLES 3 header,
// the entry points from SDL_GL_GetProcAddress on either kind of context (no GLEW, which knows no
// GLES). Every GL call of the game lives in src/desktop/ and goes through these pointers.
#define GL_GLES_PROTOTYPES 0
#include <GLES3/gl3.h>

#include <string>

// Anisotropic filtering is an extension on both kinds of context.
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

namespace hr::desktop {

#define HR_GL_FUNCTIONS(X)                                                                                   \
    X(ACTIVETEXTURE, glActiveTexture)                                                                        \
    X(ATTACHSHADER, glAttachShader)                                                                          \
    X(BINDBUFFER, glBindBuffer)                                                                              \
    X(BINDFRAMEBUFFER, glBindFramebuffer)                                                                    \
    X(BINDRENDERBUFFER, glBindRenderbuffer)                                                                  \
    X(BINDTEXTURE, glBindTexture)                                                                            \
    X(BINDVERTEXARRAY, glBindVertexArray)                                                                    \
    X(BLITFRAMEBUFFER, glBlitFramebuffer)                                                                    \
    X(BLENDFUNC, glBlendFunc)                                                                                \
    X(BLENDFUNCSEPARATE, glBlendFuncSeparate)                                                                \
    X(BUFFERDATA, glBufferData)                                                                              \
    X(CHECKFRAMEBUFFERSTATUS, glCheckFramebufferStatus)                                                      \
    X(CLEAR, glClear)                                                                                        \
    X(CLEARCOLOR, glClearColor)                                                                              \
    X(COMPILESHADER, glCompileShader)                                                                        \
    X(CREATEPROGRAM, glCreateProgram)                                                                        \
    X(CREATESHADER, glCreateShader)                                                                          \
    X(DELETEBUFFERS, glDeleteBuffers)                                                                        \
    X(DELETEFRAMEBUFFERS, glDeleteFramebuffers)                                                              \
    X(DELETEPROGRAM, glDeleteProgram)                                                                        \
    X(DELETERENDERBUFFERS, glDeleteRenderbuffers)                                                            \
    X(DELETESHADER, glDeleteShader)                                                                          \
    X(DELETETEXTURES, glDeleteTextures)                                                                      \
    X(DELETEVERTEXARRAYS, glDeleteVertexArrays)                                                              \
    X(DEPTHFUNC, glDepthFunc)                                                                                \
    X(DEPTHMASK, glDepthMask)                                                                                \
    X(DISABLE, glDisable)                                                                                    \
    X(DRAWARRAYS, glDrawArrays)                                                                              \
    X(DRAWARRAYSINSTANCED, glDrawArraysInstanced)                                                            \
    X(DRAWELEMENTS, glDrawElements)                                                                          \
    X(DRAWELEMENTSINSTANCED, glDrawElementsInstanced)                                                        \
    X(ENABLE, glEnable)                                                                                      \
    X(ENABLEVERTEXATTRIBARRAY, glEnableVertexAttribArray)                                                    \
    X(FINISH, glFinish)                                                                                      \
    X(FRAMEBUFFERRENDERBUFFER, glFramebufferRenderbuffer)                                                    \
    X(FRONTFACE, glFrontFace)                                                                                \
    X(GENBUFFERS, glGenBuffers)                                                                              \
    X(GENERATEMIPMAP, glGenerateMipmap)                                                                      \
    X(GENFRAMEBUFFERS, glGenFramebuffers)                                                                    \
    X(GENRENDERBUFFERS, glGenRenderbuffers)                                                                  \
    X(GENTEXTURES, glGenTextures)                                                                            \
    X(GENVERTEXARRAYS, glGenVertexArrays)                                                                    \
    X(GETERROR, glGetError)                                                                                  \
    X(GETFLOATV, glGetFloatv)                                                                                \
    X(GETINTEGERV, glGetIntegerv)                                                                            \
    X(GETPROGRAMINFOLOG, glGetProgramInfoLog)                                                                \
    X(GETPROGRAMIV, glGetProgramiv)                                                                          \
    X(GETSHADERINFOLOG, glGetShaderInfoLog)                                                                  \
    X(GETSHADERIV, glGetShaderiv)                                                                            \
    X(GETSTRING, glGetString)                                                                                \
    X(GETSTRINGI, glGetStringi)                                                                              \
    X(GETUNIFORMLOCATION, glGetUniformLocation)                                                              \
    X(LINKPROGRAM, glLinkProgram)                                                                            \
    X(PIXELSTOREI, glPixelStorei)                                                                            \
    X(POLYGONOFFSET, glPolygonOffset)                                                                        \
    X(READBUFFER, glReadBuffer)                                                                              \
    X(READPIXELS, glReadPixels)                                                                              \
    X(RENDERBUFFERSTORAGE, glRenderbufferStorage)                                                            \
    X(SHADERSOURCE, glShaderSource)                                                                          \
    X(TEXIMAGE2D, glTexImage2D)                                                                              \
    X(TEXPARAMETERF, glTexParameterf)                                                                        \
    X(TEXPARAMETERI, glTexParameteri)                                                                        \
    X(UNIFORM1F, glUniform1f)                                                                                \
    X(UNIFORM1I, glUniform1i)                                                                                \
    X(UNIFORM2F, glUniform2f)                                                                                \
    X(UNIFORM3FV, glUniform3fv)                                                                              \
    X(UNIFORMMATRIX4FV, glUniformMatrix4fv)                                                                  \
    X(USEPROGRAM, glUseProgram)                                                                              \
    X(VERTEXATTRIB4FV, glVertexAttrib4fv)                                                                    \
    X(VERTEXATTRIBDIVISOR, glVertexAttribDivisor)                                                            \
    X(VERTEXATTRIBPOINTER, glVertexAttribPointer)                                                            \
    X(VIEWPORT, glViewport)

// The entry points: loaded once per process (a GL context's functions are process-wide anyway).
#define HR_GL_DECLARE(upper, name) extern PFNGL##upper##PROC name;
HR_GL_FUNCTIONS(HR_GL_DECLARE)
#undef HR_GL_DECLARE

// Which kind of context the functions were loaded from; it picks the shaders' first lines.
enum class GlFlavour { Desktop33, Es30 };

struct GlInfo {
    GlFlavour flavour = GlFlavour::Desktop33;
    bool anisotropy = false; // GL_EXT_texture_filter_anisotropic (or the ARB form) is offered
};

// Loads every entry point through `getProc` (SDL_GL_GetProcAddress) for the current context.
// False with `error` naming the first function the driver lacks.
bool loadGl(void* (*getProc)(const char*), GlFlavour flavour, std::string& error);
const GlInfo& glInfo();

// What the shared shader bodies are put after: the version line, and on GLES the precisions
// (fragment shaders there have no default float precision).
const char* shaderPrefix(GlFlavour flavour);

} // namespace hr::desktop
