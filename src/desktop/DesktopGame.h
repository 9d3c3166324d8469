#pragma once
// The desktop game: a window, the engine's frame loop on real frame times (clamped after a stall so
// physics does not leap), sound, input, the advertising card, and the renderers. Also the
// screenshot mode the README and the smoke test use: fixed 1/60 s frames from the splash on,
// optionally driven by an input script, one frame rendered off screen at the asked moment and
// written as a PNG.
#include <string>
#include <vector>

#include "session/Options.h"

namespace CLI {
class App;
}

namespace hr::desktop {

// --phone: the game as a phone runs it (a 9:19.5 window, the mouse as one finger, no keyboard
// hints, tilt from the accelerometer, pause when sent to the background).
enum class PhoneShape { None, Portrait, Landscape };

struct DesktopFlags {
    bool stats = false;      // --stats: draw calls and triangles per frame on stdout
    bool fullscreen = false; // --fullscreen
    bool gles = false;       // --gles: OpenGL ES 3.0 instead of OpenGL 3.3 core
    PhoneShape phone = PhoneShape::None;
    // The phone build's library (libmain.so): the store in SDL's preference folder, no key-bindings
    // file (a phone has no keyboard to remap).
    bool phoneBuild = false;
};

// The options only the desktop game knows (--stats, --fullscreen, --gles, --phone), on its parser.
void addDesktopFlags(CLI::App& app, DesktopFlags& flags);

struct DesktopResult {
    int exitCode = 0;
    bool noDisplay = false; // no window could be opened: the caller runs the headless demo instead
    std::string message;
};

DesktopResult runDesktopGame(const Options& options, const DesktopFlags& flags);

} // namespace hr::desktop
