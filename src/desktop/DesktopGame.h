#pragma once
// The desktop game: a window, the engine's frame loop on real frame times (clamped after a stall so
// physics does not leap), sound, input, the advertising card, and the renderers. Also the
// screenshot mode the README and the smoke test use: fixed 1/60 s frames from the splash on,
// optionally driven by an input script, one frame rendered off screen at the asked moment and
// written as a PNG.
#include <string>

#include "session/Options.h"

namespace hr::desktop {

struct DesktopFlags {
    bool stats = false;      // --stats: draw calls and triangles per frame on stdout
    bool fullscreen = false; // --fullscreen
};

struct DesktopResult {
    int exitCode = 0;
    bool noDisplay = false; // no window could be opened: the caller runs the headless demo instead
    std::string message;
};

DesktopResult runDesktopGame(const Options& options, const DesktopFlags& flags);

} // namespace hr::desktop
