#pragma once
// The game's window: SDL2 with an OpenGL 3.3 core context, or an OpenGL ES 3.0 one (asked for, or
// when the desktop kind cannot be had), 1280 x 720 by default, resizable, with a fullscreen toggle
// and vsync where the driver offers it.
#include <string>

#include "desktop/GlApi.h"
#include "platform/Math.h"

struct SDL_Window;

namespace hr::desktop {

// The size of the first window: the wanted one, shrunk (same shape) to fit a display whose usable
// area is `usable` with room for the window's frame.
glm::ivec2 fitWindow(glm::ivec2 wanted, glm::ivec2 usable);

class Window {
public:
    struct Settings {
        int width = 1280;
        int height = 720;
        bool fullscreen = false;
        bool hidden = false; // screenshots render off screen
        bool vsync = true;
        bool gles = false; // OpenGL ES 3.0 from the start (--gles)
    };

    Window() = default;
    ~Window();
    Window(const Window&) = delete;

    // SDL's video must be initialised. False with `error` set when no window or context could be made.
    bool open(const Settings& s, std::string& error);
    SDL_Window* sdl() const { return window_; }
    // Logical size (mouse coordinates) and drawable size (pixels to render).
    glm::ivec2 size() const;
    glm::ivec2 drawableSize() const;
    void toggleFullscreen();
    bool fullscreen() const { return fullscreen_; }
    // Whether the driver paces frames; when not, the game loop sleeps to about 60 per second.
    bool vsync() const { return vsync_; }
    GlFlavour flavour() const { return flavour_; }
    void swap();

private:
    bool create(const Settings& s, GlFlavour flavour, std::string& error);
    void destroy();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    GlFlavour flavour_ = GlFlavour::Desktop33;
    bool fullscreen_ = false;
    glm::ivec2 windowed_{0}; // the size to go back to from fullscreen
    bool vsync_ = false;
};

} // namespace hr::desktop
