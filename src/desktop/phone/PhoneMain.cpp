// libmain.so's entry point. SDL's Android activity loads the library and calls SDL_main with no
// arguments; here on the desktop a test calls it with the same options the desktop game takes.
// What only a desktop does is left out: no display check, no hand-over to the headless program,
// no key-bindings file. A phone draws with OpenGL ES 3.0 and has the phone's shape.
#include <CLI/CLI.hpp>
#include <SDL.h>
#include <SDL_main.h>

#include <string>
#include <vector>

#include "desktop/DesktopGame.h"
#include "session/OptionFields.h"
#include "session/Options.h"

int SDL_main(int argc, char* argv[]) {
    hr::Options o;
    hr::desktop::DesktopFlags flags;
    CLI::App app("The phone build of the game.", "main");
    hr::cli::desktopGame(app, o);
    hr::desktop::addDesktopFlags(app, flags);
    std::string help;
    std::string error =
        hr::cli::parse(app, std::vector<std::string>(argc > 0 ? argv + 1 : argv, argv + argc), help);
    if (!help.empty()) {
        SDL_Log("%s", help.c_str());
        return 0;
    }
    if (error.empty()) error = hr::cli::crossCheck(o);
    if (!error.empty()) {
        SDL_Log("horserace: %s", error.c_str());
        return 2;
    }
    flags.phoneBuild = true;
    flags.gles = true;
    if (flags.phone == hr::desktop::PhoneShape::None) flags.phone = hr::desktop::PhoneShape::Portrait;
#ifdef __ANDROID__
    flags.fullscreen = true;
    // The content is packed in the app's assets, which SDL opens by their path inside it.
    if (o.content.empty()) o.content = "content";
#endif
    hr::desktop::DesktopResult r = hr::desktop::runDesktopGame(o, flags);
    if (!r.message.empty()) SDL_Log("%s", r.message.c_str());
    return r.noDisplay ? 1 : r.exitCode;
}
