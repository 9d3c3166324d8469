#include "desktop/Window.h"

#include <SDL.h>

#include <algorithm>

namespace hr::desktop {

glm::ivec2 fitWindow(glm::ivec2 wanted, glm::ivec2 usable) {
    if (usable.x <= 0 || usable.y <= 0 || wanted.x <= 0 || wanted.y <= 0) return wanted;
    // Leave room for the title bar and the frame.
    float room =
        std::min(float(usable.x) * 0.95f / float(wanted.x), float(usable.y) * 0.9f / float(wanted.y));
    if (room >= 1.0f) return wanted;
    return {std::max(1, int(float(wanted.x) * room)), std::max(1, int(float(wanted.y) * room))};
}

Window::~Window() {
    destroy();
}

void Window::destroy() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
}

bool Window::open(const Settings& s, std::string& error) {
    if (!s.gles && create(s, GlFlavour::Desktop33, error)) return true;
    // No desktop context (a GLES-only driver, or an old one): the phone's kind draws the same.
    std::string desktopError = error;
    destroy();
    if (create(s, GlFlavour::Es30, error)) {
        if (!s.gles)
            SDL_Log("no OpenGL 3.3 core context (%s): drawing with OpenGL ES 3.0", desktopError.c_str());
        return true;
    }
    if (!desktopError.empty()) error = desktopError + "; " + error;
    destroy();
    return false;
}

bool Window::create(const Settings& s, GlFlavour flavour, std::string& error) {
    const bool es = flavour == GlFlavour::Es30;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (s.hidden) flags |= SDL_WINDOW_HIDDEN;
    if (s.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    glm::ivec2 size(s.width, s.height);
    SDL_Rect usable;
    // The first window fits the display it opens on (an 800 x 600 screen gets a smaller window, not
    // one whose edges and controls hang off it); hidden off-screen windows keep the asked size.
    if (!s.hidden && SDL_GetDisplayUsableBounds(0, &usable) == 0)
        size = fitWindow(size, {usable.w, usable.h});
    window_ =
        SDL_CreateWindow("Horse Race", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x, size.y, flags);
    if (!window_) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return false;
    }
    SDL_SetWindowMinimumSize(window_, 240, 240); // portrait phone shapes included
    fullscreen_ = s.fullscreen;
    windowed_ = size;
    const char* kind = es ? "OpenGL ES 3.0" : "OpenGL 3.3 core";
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error = std::string("cannot create an ") + kind + " context: " + SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    // A driver may hand out a context of another kind than asked; the shaders must match it.
    const char* version = reinterpret_cast<const char*>(
        reinterpret_cast<PFNGLGETSTRINGPROC>(SDL_GL_GetProcAddress("glGetString"))(GL_VERSION));
    const bool gotEs = version && std::string(version).rfind("OpenGL ES", 0) == 0;
    if (gotEs != es) {
        error = std::string("asked for ") + kind + ", the driver gave " +
                (version ? version : "an unknown context");
        return false;
    }
    std::string loadError;
    if (!loadGl(SDL_GL_GetProcAddress, flavour, loadError)) {
        error = std::string("cannot load ") + kind + " functions: " + loadError;
        return false;
    }
    flavour_ = flavour;
    vsync_ = false;
    if (s.vsync)
        vsync_ = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
    else
        SDL_GL_SetSwapInterval(0);
    return true;
}

glm::ivec2 Window::size() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    return {w, h};
}

glm::ivec2 Window::drawableSize() const {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

void Window::toggleFullscreen() {
    fullscreen_ = !fullscreen_;
    if (fullscreen_) windowed_ = size();
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    // Back in a window it gets its size back: without a window manager (or with one that forgets
    // it) the window would otherwise stay as large as the screen.
    if (!fullscreen_) SDL_SetWindowSize(window_, windowed_.x, windowed_.y);
}

void Window::swap() {
    SDL_GL_SwapWindow(window_);
}

} // namespace hr::desktop
