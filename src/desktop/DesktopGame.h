#pragma once
// The desktop game: a window, the engine's frame loop on real frame times (clamped after a stall so
// physics does not leap), sound, input, the advertising card, and the renderers. Also the
// screenshot mode the README and the smoke test use: fixed 1/60 s frames from the splash on,
// optionally driven by an input script, one frame rendered off screen at the asked moment and
// written as a PNG.
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "session/Options.h"

namespace CLI {
class App;
}

namespace hr {
class Engine;
class SceneObject;
} // namespace hr

namespace hr::desktop {

class DesktopAds;
class UiLayout;

// --phone: the game as a phone runs it (a 9:19.5 window, the mouse as one finger, tilt from the
// accelerometer, pause when sent to the background, Back).
enum class PhoneShape { None, Portrait, Landscape };

struct DesktopFlags {
    bool stats = false;      // --stats: draw calls and triangles per frame on stdout
    bool fullscreen = false; // --fullscreen
    bool gles = false;       // --gles: OpenGL ES 3.0 instead of OpenGL 3.3 core
    PhoneShape phone = PhoneShape::None;
    // The phone build's library (libmain.so): the store in SDL's preference folder, no key-bindings
    // file (a phone has no keyboard to remap).
    bool phoneBuild = false;
    glm::ivec2 windowSize{1280, 720}; // the first window's size (shrunk to fit the display)
    bool unpaced = false;             // no sleeping between frames (tests drive frames themselves)
    float anisotropy = 0.0f; // anisotropic filtering; 0 picks it for the renderer (off on CPU rasterizers)
    float renderScale =
        0.0f;            // --render-scale: the 3D scene's resolution, 0.25..1; 0 picks it for the renderer
    int benchFrames = 0; // --bench-frames N: time N drawn frames after --at seconds, then exit
};

// The options only the desktop game knows (--stats, --fullscreen, --gles, --phone), on its parser.
void addDesktopFlags(CLI::App& app, DesktopFlags& flags);

struct DesktopResult {
    int exitCode = 0;
    bool noDisplay = false; // no window could be opened: the caller runs the headless demo instead
    std::string message;
};

DesktopResult runDesktopGame(const Options& options, const DesktopFlags& flags);

// The interactive game one frame at a time, for tests that press the drawn controls with real SDL
// events: open it, push events onto SDL's queue, run frames, look at the engine and the layout.
class DesktopGame {
public:
    class Game;
    DesktopGame(const Options& options, const DesktopFlags& flags);
    ~DesktopGame();
    bool open(DesktopResult& r);
    // One frame on `dt` seconds: SDL's events, input, the engine, the picture. False at the end.
    bool frame(double dt);
    Engine& engine();
    const UiLayout& layout() const;           // the UI as drawn by the last frame
    const SceneObject* pressedObject() const; // what a pointer holds down
    glm::vec2 mouse() const;                  // where the game last saw the mouse (negative: never)
    glm::ivec2 windowSize() const;
    glm::vec3 drawnPosition(const SceneObject& body) const; // where the last picture put a body
    float anisotropy() const;                               // the renderer's texture filtering
    float renderScale() const;                              // the renderer's scene resolution
    glm::ivec2 sceneSize() const;                           // the last frame's scene, in pixels
    const DesktopAds& ads() const;                          // the advertising card on screen
    bool fullscreen();                                      // F11 switched the window to fullscreen
    // Where the last frame drew the replay bar's buttons (x, y, width, height; empty with no replay).
    glm::vec4 replayBar() const;

private:
    std::unique_ptr<Game> game_;
};

} // namespace hr::desktop
