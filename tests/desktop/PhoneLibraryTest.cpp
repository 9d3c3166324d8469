// The phone build's library (libmain.so) loads and runs the game through its SDL_main entry: with
// SDL's off-screen video (no display at all) and Mesa's OpenGL ES, from the splash into a race, one
// frame drawn at the phone's size.
#if defined(HR_HAS_DESKTOP) && defined(HR_PHONE_LIBRARY)
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "support/DesktopRun.h"

namespace hr {
namespace {

namespace fs = std::filesystem;

TEST(PhoneLibrary, ItsEntryPointRunsTheGameAndDrawsAFrameWithoutADisplay) {
    const fs::path dir = fs::temp_directory_path() / ("hr-phone-lib-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string png = (dir / "frame.png").string();
    const std::string log = (dir / "out.txt").string();
    const std::string script = std::string(HR_SOURCE_DIR) + "/tests/desktop/scripts/race.json";

    // In a child: SDL starts and stops once per process, and the game must not share the test's.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, 1);
        dup2(fd, 2);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        void* lib = dlopen(HR_PHONE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            std::fprintf(stderr, "dlopen: %s\n", dlerror());
            _exit(90);
        }
        auto entry = reinterpret_cast<int (*)(int, char**)>(dlsym(lib, "SDL_main"));
        if (!entry) _exit(91);
        std::vector<std::string> args{"main",  "--screenshot", png,    "--at",
                                      "22.72", "--script",     script, "--stats"};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::fflush(nullptr);
        int rc = entry(int(args.size()), argv.data());
        std::fflush(nullptr);
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream in(log);
    std::stringstream out;
    out << in.rdbuf();
    ASSERT_TRUE(WIFEXITED(status)) << out.str();
    ASSERT_EQ(WEXITSTATUS(status), 0) << out.str();
    EXPECT_NE(out.str().find("context OpenGL ES"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("(scene GamePlay)"), std::string::npos) << out.str();

    test::Picture p = test::loadPicture(png);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.width, 390);
    EXPECT_EQ(p.height, 845);
    size_t notSky = 0; // a drawn race: the track and the horse fill the lower half
    for (int y = p.height / 2; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.at(x, y)[2] < p.at(x, y)[0]) ++notSky;
    EXPECT_GT(notSky, size_t(p.width) * size_t(p.height) / 4);
    fs::remove_all(dir);
}

} // namespace
} // namespace hr
#endif
