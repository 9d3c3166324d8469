// libmain.so's entry point. SDL's Android activity loads the library and calls SDL_main with no
// arguments; here on the desktop a test calls it with the same options the desktop game takes.
// What only a desktop does is left out: no display check, no hand-over to the headless program,
// no key-bindings file. A phone draws with OpenGL ES 3.0 and has the phone's shape.
#include <SDL.h>
#include <SDL_main.h>

#include <string>
#include <vector>

#include "desktop/DesktopGame.h"
#include "session/Options.h"

int SDL_main(int argc, char* argv[]) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    hr::desktop::DesktopFlags flags = hr::desktop::takeDesktopFlags(args);
    flags.phoneBuild = true;
    flags.gles = true;
    if (flags.phone == hr::desktop::PhoneShape::None) flags.phone = hr::desktop::PhoneShape::Portrait;
#ifdef __ANDROID__
    flags.fullscreen = true;
#endif
    hr::ParseResult parsed = hr::parseOptions(args);
    if (parsed.error.empty() && !parsed.options.command.empty())
        parsed.error = "unknown option '" + parsed.options.command + "'";
    if (!parsed.error.empty()) {
        SDL_Log("horserace: %s", parsed.error.c_str());
        return 2;
    }
#ifdef __ANDROID__
    // The content is packed in the app's assets, which SDL opens by their path inside it.
    if (parsed.options.content.empty()) parsed.options.content = "content";
#endif
    hr::desktop::DesktopResult r = hr::desktop::runDesktopGame(parsed.options, flags);
    if (!r.message.empty()) SDL_Log("%s", r.message.c_str());
    return r.noDisplay ? 1 : r.exitCode;
}
