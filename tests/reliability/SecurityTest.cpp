// What comes from content or the command line never gets to run anything or reach outside its place:
// web addresses are http or https only and go to the system without a shell, resource paths stay in
// the content folder, and the --prefs path is a file name and nothing more.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/AppServices.h"
#include "platform/LoadError.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/SqlitePrefs.h"
#include "reliability/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every entry under root, as paths relative to it.
std::set<std::string> listTree(const fs::path& root) {
    std::set<std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        out.insert(fs::relative(entry.path(), root).string());
    return out;
}

// --- Web addresses ---

TEST(WebAddress, OnlyHttpAndHttpsReachTheOpenerAndTheyArriveUnchanged) {
    const std::string refused[] = {
        "file:///etc/passwd",
        "FILE:///etc/passwd",
        "javascript:alert(1)",
        "JavaScript:alert(1)",
        "data:text/html,<script>alert(1)</script>",
        "mailto:someone@example.org",
        "ftp://example.org/file",
        "xdg-open https://example.org",
        "; rm -rf ~",
        "$(touch pwned)",
        "`touch pwned`",
        "https://example.org/`id`\n",
        "https://example.org/a\nrm -rf ~",
        "https://example.org/a\rb",
        "https://example.org/\ttab",
        "https://example.org/a b",
        " https://example.org",
        "https://example.org ",
        "",
        "https://",
        "https:///etc/passwd",
        "https:example.org",
        "http:/example.org",
        "httpx://example.org",
        "-https://example.org",
        "--help",
        std::string("https://example.org/\0nul", 24),
        "https://example.org/\x7f",
        // no host
        "http://?x",
        "http://#top",
        "https://@/path",
        "https://user@",
        "http://:8080/",
        // characters that show as nothing or break the line, and malformed UTF-8
        "https://example.org/a\u00a0b",
        "https://example.org/\u2028rm",
        "https://example.org/\u2029",
        "https://exam\u200bple.org",
        "https://example.org/\u202egro",
        "https://example.org/\u3000",
        "https://example.org/\ufeff",
        "https://example.org/\u0085",
        "https://example.org/\xc2",
        "https://example.org/\xc0\xaf",
        "https://example.org/\xff",
    };
    const std::string accepted[] = {
        "https://example.org",
        "http://example.org/path?q=1&r=2#top",
        "HTTPS://EXAMPLE.ORG/",
        "Http://example.org",
        "https://example.org/a;b$(c)`d`|e&f>g<h'i\"j\\k",
        "https://пример.рф/страница",
        "https://user@example.org:8443/",
        "http://[::1]:8080/",
    };
    Log log;
    AppServices app(log);
    std::vector<std::string> opened;
    app.setOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    for (const std::string& url : refused) {
        SCOPED_TRACE("refused: '" + url + "'");
        EXPECT_FALSE(AppServices::isOpenableUrl(url));
        EXPECT_FALSE(app.openUrl(url));
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(
            log.contains("refused to open address '" + url + "': only http and https addresses are opened"));
    }
    for (const std::string& url : accepted) {
        SCOPED_TRACE("accepted: '" + url + "'");
        opened.clear();
        EXPECT_TRUE(app.openUrl(url));
        EXPECT_EQ(opened, std::vector<std::string>{url});
    }
}

// The real opener: a stand-in xdg-open first on PATH writes down the arguments it was given. Shell
// metacharacters in an accepted address arrive as one literal argument and run nothing.
// Finished child processes of this one that nobody has collected.
int zombieChildren() {
    int count = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string line;
        if (!stat || !std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the name may hold spaces, so read from the last ')'.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long ppid = 0;
        rest >> state >> ppid;
        if (state == 'Z' && ppid == static_cast<long>(getpid())) ++count;
    }
    return count;
}

// A shell script named xdg-open first on PATH while it lives (PATH comes back afterwards).
struct StandInOpener {
    std::string savedPath;
    StandInOpener(const fs::path& dir, const std::string& body) {
        const fs::path bin = dir / "bin";
        fs::create_directories(bin);
        std::ofstream(bin / "xdg-open") << "#!/bin/sh\n" << body;
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        const char* oldPath = std::getenv("PATH");
        savedPath = oldPath ? oldPath : "";
        setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);
    }
    ~StandInOpener() { setenv("PATH", savedPath.c_str(), 1); }
};

TEST(WebAddress, SystemOpenerGetsTheAddressAsOneArgumentWithoutAShell) {
    TempDir dir("opener");
    const fs::path argsFile = dir.path() / "args";
    auto opener = std::make_unique<StandInOpener>(
        dir.path(), "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                        (dir.path() / "args.tmp").string() + "'\nmv '" + (dir.path() / "args.tmp").string() +
                        "' '" + argsFile.string() + "'\n");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());

    test::TestWorld world;
    Log& log = world.engine->log();
    AppServices* app = &world.engine->app();
    const std::string url =
        "https://example.org/x;touch${IFS}pwned1&&touch${IFS}pwned2|$(touch${IFS}pwned3)`touch${IFS}pwned4`";
    const bool started = app->openUrl(url);
    for (int i = 0; i < 500 && !fs::exists(argsFile); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));

    fs::current_path(cwd);
    opener.reset();
    ASSERT_TRUE(started) << (log.lines().empty() ? "" : log.lines().back().text);
    ASSERT_TRUE(fs::exists(argsFile)) << "the stand-in opener never ran";
    EXPECT_EQ(readBytes(argsFile), url + "\n");
    for (const char* marker : {"pwned1", "pwned2", "pwned3", "pwned4"})
        EXPECT_FALSE(fs::exists(dir.path() / marker)) << marker;

    // Once the opener has finished, the next frame collects it: it is not left as a zombie until
    // the next address or the end of the game.
    for (int i = 0; i < 500 && zombieChildren() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(app->runningOpeners(), 1u);
    world.frames(1);
    EXPECT_EQ(zombieChildren(), 0);
    EXPECT_EQ(app->runningOpeners(), 0u);
}

// A headless run (a test machine may have a browser) notes the address content opens and starts
// nothing: a stand-in xdg-open first on PATH would leave a marker.
TEST(WebAddress, AHeadlessRunNotesAddressesAndOpensNothing) {
    TempDir dir("headless-opener");
    const fs::path marker = dir.path() / "opened";
    StandInOpener opener(dir.path(), "printf '%s' \"$1\" > '" + marker.string() + "'\n");
    std::ofstream(dir.path() / "rate.json") << R"({"actions": [
      {"wait_for": "Canvas/Notice/OkButton", "after": 1.0, "click": "Canvas/Notice/OkButton"},
      {"wait_for": "Canvas/MainPanel/RateUsButton", "after": 1.0, "click": "Canvas/MainPanel/RateUsButton"}]})";
    const test::ChildResult r = test::runGame(
        {.args = {"run", "--script", (dir.path() / "rate.json").string(), "--until", "12", "--log", "app"}});
    ASSERT_EQ(r.exitCode, 0) << r.failure << r.err;
    EXPECT_NE(r.err.find("address not opened in a headless run: https://"), std::string::npos) << r.err;
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // an opener that was started would be done
    EXPECT_FALSE(fs::exists(marker)) << "xdg-open was started with " << readBytes(marker);
}

// --- Resource paths ---

// A content folder (with one template, Env/Ok) beside templates it must never load: in a folder
// next to it, in a sibling whose name starts like its own, in the folder above it, and behind links
// leading out of it (folder and file links, a relative link climbing out, one to the sibling). Two
// links stay inside.
struct ContentWithWaysOut {
    TempDir dir{"content"};
    fs::path content = dir.path() / "content";
    fs::path outside = dir.path() / "outside";
    // A sibling whose name starts like the content folder's: a plain prefix test would let it through.
    fs::path sibling = dir.path() / "content-evil";

    ContentWithWaysOut() {
        for (const fs::path& d : {content / "Env", outside, sibling})
            fs::create_directories(d);
        std::ofstream(content / "Env" / "Ok.json") << R"({"name": "Ok"})";
        for (const fs::path& d : {outside, sibling, dir.path()})
            std::ofstream(d / "Evil.json") << R"({"name": "Evil"})";
        fs::create_symlink(outside, content / "LinkedOut"); // a folder link leading out
        fs::create_symlink(outside / "Evil.json",
                           content / "Env" / "FileOut.json"); // a file link leading out
        fs::create_symlink("..", content / "Up");             // a relative link climbing out
        fs::create_symlink("../content-evil", content / "Sibling");
        fs::create_symlink("Env", content / "Alias"); // a link that stays inside
        fs::create_symlink(content / "Env" / "Ok.json", content / "Env" / "Same.json");
    }
};

struct PathCase {
    std::string path;
    bool inside;
};

// `inside` ones may load (or be missing), the others are refused.
std::vector<PathCase> pathCases(const fs::path& outside) {
    return {
        {"Env/Ok", true},
        {"Alias/Ok", true},
        {"Env/Same", true},
        {"./Env/Ok", true},
        {"Env/%2e%2e/Evil", true}, // no decoding: a literal (missing) name inside
        {"..", false},
        {"../Evil", false},
        {"../outside/Evil", false},
        {"Env/../../Evil", false},
        {"Env/../Env/../../Evil", false},
        {"./../Evil", false},
        {"Env//../../Evil", false},
        {"Env/..", false},
        {"/etc/passwd", false},
        {"//etc/passwd", false},
        {(outside / "Evil").string(), false},
        {"~/Evil", false},
        {"~root/Evil", false},
        {"..\\Evil", false},
        {"Env\\..\\..\\Evil", false},
        {"Env\\Ok", false},
        {std::string("Env/Ok\0/../../Evil", 18), false},
        {"", false},
        {"LinkedOut/Evil", false},
        {"Env/FileOut", false},
        {"Up/Evil", false},
        {"Up/outside/Evil", false},
        {"Up/content/Env/Ok", true}, // out and back in: it ends inside
        {"Sibling/Evil", false},
    };
}

// Each path is tried as a template.
TEST(ResourcePath, EveryWayOutOfTheContentFolderIsRefused) {
    const ContentWithWaysOut folder;
    const fs::path& content = folder.content;
    const fs::path& dir = folder.dir.path();
    const std::vector<PathCase> cases = pathCases(folder.outside);
    // Also through a content root given with a trailing slash or reached through a link.
    fs::create_symlink(content, dir / "content-link");
    for (const fs::path& root : {content, fs::path(content.string() + "/"), dir / "content-link"}) {
        Resources resources(root);
        for (const PathCase& c : cases) {
            SCOPED_TRACE("root '" + root.string() + "', path '" + c.path + "'");
            try {
                const Prefab prefab = resources.loadTemplate(c.path);
                EXPECT_TRUE(c.inside) << "loaded from outside";
            } catch (const LoadError& e) {
                const std::string message = e.what();
                const bool refused = message.find("refused") != std::string::npos;
                EXPECT_EQ(refused, !c.inside) << message;
                EXPECT_EQ(message.find("Evil\"}"), std::string::npos) << "read a file outside: " << message;
            }
        }
    }
}

// --- The --prefs path ---

// Each name is given to the real game as typed, from a folder of its own. The folder afterwards holds
// exactly that file (the store, closed cleanly) and its lock file, and nothing that a shell or a URI
// parser would make.
TEST(PrefsPath, IsUsedAsAFileNameAndNeverInterpreted) {
    struct Case {
        std::string option;
        std::set<std::string> tree; // what the folder holds afterwards
    };
    const Case cases[] = {
        {"with space.sqlite", {"with space.sqlite"}},
        {"semi;colon.sqlite", {"semi;colon.sqlite"}},
        {"$(touch executed).sqlite", {"$(touch executed).sqlite"}},
        {"`touch executed`.sqlite", {"`touch executed`.sqlite"}},
        {"a|b&c>d<e.sqlite", {"a|b&c>d<e.sqlite"}},
        {"*.sqlite", {"*.sqlite"}},
        {"'quoted\".sqlite", {"'quoted\".sqlite"}},
        {"$HOME.sqlite", {"$HOME.sqlite"}},
        {"~/home.sqlite", {"~", "~/home.sqlite"}},
        {"file:prefs.sqlite?mode=memory", {"file:prefs.sqlite?mode=memory"}},
        {"file:prefs.sqlite?vfs=unix-none&mode=rwc", {"file:prefs.sqlite?vfs=unix-none&mode=rwc"}},
        {"-starts-with-a-dash.sqlite", {"-starts-with-a-dash.sqlite"}},
        {"new\nline.sqlite", {"new\nline.sqlite"}},
        {"sub dir;x/prefs.sqlite", {"sub dir;x", "sub dir;x/prefs.sqlite"}},
    };
    TempDir dir("prefs-path");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("--prefs '" + c.option + "'");
        const fs::path cwd = dir.path() / std::to_string(++n);
        fs::create_directories(cwd);
        const test::ChildResult run =
            test::runGame({.args = {"run", "--until", "3", "--prefs", c.option, "--json"}, .cwd = cwd});
        ASSERT_EQ(run.failure, "");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "") << "the store should open quietly";
        std::set<std::string> tree = c.tree;
        tree.insert(c.option + ".lock");
        EXPECT_EQ(listTree(cwd), tree);
        EXPECT_FALSE(fs::exists(cwd / "executed"));
        EXPECT_FALSE(fs::exists(cwd / "prefs.sqlite")) << "read as a URI";
        // It is a real store, holding what the session saved.
        auto reopened = SqlitePrefs::open(cwd / c.option, nullptr, {.readOnly = true});
        EXPECT_EQ(reopened.status, PrefsOpenStatus::OpenedReadOnly);
        EXPECT_EQ(reopened.prefs->getInt("privacy"), 1);
    }
}

} // namespace
} // namespace hr
