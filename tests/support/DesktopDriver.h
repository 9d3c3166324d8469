#pragma once
// The real desktop game driven by a test a frame at a time and pressed through SDL's event queue
// where its controls are drawn, as a player's mouse or finger would. The tests that use it run
// themselves again in a child under xvfb-run (HR_DESKTOP_UNDER_XVFB), so no window ever opens on
// the developer's own display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "desktop/DesktopAds.h"
#include "desktop/DesktopGame.h"
#include "desktop/UiLayout.h"
#include "platform/Engine.h"
#include "platform/Prefs.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "support/DesktopRun.h"
#include "support/ObjectPath.h"
#include "support/TempDir.h"
#include "support/TestWorld.h"

// In the parent process: hands the current test to a child of this program under xvfb-run and
// takes its result (or skips without xvfb-run). In the child: carries on into the test's body.
#define HR_DESKTOP_UNDER_XVFB()                                                                              \
    if (!std::getenv("HR_DESKTOP_CHILD")) {                                                                  \
        if (!::hr::test::onPath("xvfb-run"))                                                                 \
            GTEST_SKIP() << "xvfb-run is missing (package xvfb): desktop game tests skipped";                \
        ::hr::test::runThisTestUnderXvfb("HR_DESKTOP_CHILD");                                                \
        return;                                                                                              \
    }

namespace hr::test {

// A window the game is opened in: its size, and whether it is drawn through OpenGL ES or run as
// the phone build runs (the mouse is its one finger).
struct WindowShape {
    const char* name;
    int w, h;
    bool gles = false;
    desktop::PhoneShape phone = desktop::PhoneShape::None;
};
inline void PrintTo(const WindowShape& s, std::ostream* os) {
    *os << s.name;
}
inline std::string shapeName(const ::testing::TestParamInfo<WindowShape>& i) {
    return i.param.name;
}

inline bool isControl(const desktop::UiElement& e) {
    if (e.virtualButton || e.slider) return true;
    return e.button && e.button->interactable;
}

// The window events SDL queues (from the X server, at times of its choosing), kept so that a
// missed press can say what happened to the window around it: losing focus lets go of every press.
struct WindowEvents {
    std::vector<std::string> seen;
    WindowEvents() = default;
    ~WindowEvents() { SDL_DelEventWatch(&WindowEvents::watch, this); }
    WindowEvents(const WindowEvents&) = delete;
    WindowEvents& operator=(const WindowEvents&) = delete;
    // Once SDL is up (a game shut down takes its watches with it), and only once.
    void attach() {
        SDL_DelEventWatch(&WindowEvents::watch, this);
        SDL_AddEventWatch(&WindowEvents::watch, this);
    }
    static int watch(void* self, SDL_Event* e) {
        if (e->type == SDL_WINDOWEVENT)
            static_cast<WindowEvents*>(self)->seen.push_back(std::to_string(e->window.event) + " (" +
                                                             std::to_string(e->window.data1) + ", " +
                                                             std::to_string(e->window.data2) + ")");
        return 0;
    }
    std::string since(size_t from) const {
        std::string out;
        for (size_t i = from; i < seen.size(); ++i)
            out += (out.empty() ? "" : ", ") + seen[i];
        return out.empty() ? "none" : out;
    }
};

// One run of the game in a window of the shape, on a progress store in `storeDir` (its own
// temporary folder when none is given, so that a later run can be handed the same one).
class DesktopDriver {
public:
    WindowShape shape;
    std::unique_ptr<desktop::DesktopGame> game;
    WindowEvents windowEvents;

    explicit DesktopDriver(WindowShape s, std::filesystem::path storeDir = {}) : shape(s) {
        if (storeDir.empty()) {
            ownDir_ = std::make_unique<TempDir>("desktop-game");
            storeDir = ownDir_->path();
        }
        store_ = storeDir / "progress.db";
        desktop::DesktopFlags flags;
        flags.gles = s.gles;
        flags.phone = s.phone;
        make(flags, -1);
    }
    ~DesktopDriver() { game.reset(); } // before the store's folder goes
    DesktopDriver(const DesktopDriver&) = delete;
    DesktopDriver& operator=(const DesktopDriver&) = delete;

    // Opens the window; the splash comes first, or the race when one was asked for.
    bool open() {
        desktop::DesktopResult r;
        const bool ok = game->open(r);
        EXPECT_TRUE(ok) << r.message;
        windowEvents.attach();
        return ok;
    }
    // A new game on the same store, straight into level `level` (0-based) as `horserace --level`
    // does, in a plain window of the same size, opened.
    bool openAtLevel(int level) {
        game.reset();
        make({}, level);
        return open();
    }

    const std::filesystem::path& store() const { return store_; }
    Engine& engine() { return game->engine(); }
    Prefs& prefs() { return engine().prefs(); }
    std::string scene() { return engine().scene().name(); }
    SDL_Window* window() { return SDL_GL_GetCurrentWindow(); }
    uint32_t windowId() { return SDL_GetWindowID(window()); }

    void frames(int n) {
        for (int i = 0; i < n; ++i)
            game->frame(1.0 / 60.0);
    }
    // Runs frames until `done` holds or `seconds` of game frames have passed.
    bool until(const std::function<bool()>& done, double seconds) {
        for (int i = 0; i < int(seconds * 60.0); ++i) {
            if (done()) return true;
            game->frame(1.0 / 60.0);
        }
        return done();
    }

    const desktop::UiElement* element(const std::string& path) {
        for (const desktop::UiElement& e : game->layout().elements())
            if (pathOf(e.object) == path) return &e;
        return nullptr;
    }
    bool shown(const std::string& path) { return element(path) != nullptr; }

    // Raw events onto SDL's queue, read by the next frame.
    void mouse(Uint32 type, glm::vec2 p) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = windowId();
            e.motion.x = int(std::lround(p.x));
            e.motion.y = int(std::lround(p.y));
        } else {
            e.button.windowID = windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = int(std::lround(p.x));
            e.button.y = int(std::lround(p.y));
        }
        SDL_PushEvent(&e);
    }
    void finger(Uint32 type, SDL_FingerID id, glm::vec2 p) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        // SDL gives a finger's place as a fraction of the window as it is, which need not be
        // the size asked for (a window fitted to the screen).
        glm::vec2 size(game->windowSize());
        e.tfinger.x = p.x / size.x;
        e.tfinger.y = p.y / size.y;
        e.tfinger.pressure = 1.0f;
        e.tfinger.windowID = windowId();
        SDL_PushEvent(&e);
    }
    void down(glm::vec2 p, bool touch, SDL_FingerID id = 1) {
        if (touch)
            finger(SDL_FINGERDOWN, id, p);
        else
            mouse(SDL_MOUSEBUTTONDOWN, p);
    }
    void up(glm::vec2 p, bool touch, SDL_FingerID id = 1) {
        if (touch)
            finger(SDL_FINGERUP, id, p);
        else
            mouse(SDL_MOUSEBUTTONUP, p);
    }
    // A press and a release at one place of the window, a frame each.
    void tap(glm::vec2 p, bool touch) {
        down(p, touch);
        frames(1);
        up(p, touch);
        frames(1);
    }
    // The X pointer itself moves there first (for what reads where the pointer is, such as the
    // replay's bar), then a click.
    void pointAndClick(glm::vec2 at) {
        SDL_WarpMouseInWindow(window(), int(std::lround(at.x)), int(std::lround(at.y)));
        frames(2);
        tap(at, false);
    }
    // A key goes down and up, and a frame reads it.
    void key(SDL_Keycode k) {
        for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
            SDL_Event e{};
            e.type = type;
            e.key.windowID = windowId();
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = k;
            SDL_PushEvent(&e);
        }
        frames(1);
    }

    // Presses the control at `path` at `at` (its centre when not given) and holds it; true when
    // the press landed on it, else one failure saying where it went.
    bool pressDown(const std::string& path, bool touch, SDL_FingerID id = 1,
                   std::optional<glm::vec2> at = {}) {
        const desktop::UiElement* e = element(path);
        EXPECT_NE(e, nullptr) << path << " is not on the " << scene() << " screen";
        if (!e) return false;
        const SceneObject* target = e->object;
        const Button* button = e->button;
        const glm::vec2 p = at ? *at : e->rect.centre(); // the layout is rebuilt by the frame
        const size_t eventsBefore = windowEvents.seen.size();
        down(p, touch, id);
        frames(1);
        if (game->pressedObject() == target) return true;
        const glm::ivec2 size = game->windowSize();
        const desktop::UiLayout& now = game->layout();
        const desktop::UiHit hit = now.hitTest(p);
        ADD_FAILURE() << "the " << (touch ? "touch" : "click") << " on " << path << " at (" << p.x << ", "
                      << p.y << ") landed on "
                      << (game->pressedObject() ? pathOf(game->pressedObject()) : "nothing") << "; window "
                      << size.x << "x" << size.y << " (asked " << shape.w << "x" << shape.h
                      << "), laid out for " << now.windowSize().x << "x" << now.windowSize().y
                      << ", the layout now has there "
                      << (hit.element >= 0 ? pathOf(now.elements()[size_t(hit.element)].object) : "nothing")
                      << (target->activeInHierarchy() ? "" : "; the control is no longer active")
                      << (button && !button->interactable ? "; the button is not interactable" : "")
                      << (game->ads().showing() ? "; an advertising card is showing" : "")
                      << "; SDL window events in that frame (SDL_WindowEventID and data): "
                      << windowEvents.since(eventsBefore);
        return false;
    }
    void release(const std::string& path, bool touch, SDL_FingerID id = 1) {
        const desktop::UiElement* e = element(path);
        up(e ? e->rect.centre() : glm::vec2(1, 1), touch, id);
        frames(1);
    }
    // A press and release on the control at `path`; true when the press landed on it.
    bool click(const std::string& path, bool touch = false, std::optional<glm::vec2> at = {}) {
        const desktop::UiElement* e = element(path);
        if (!e) {
            ADD_FAILURE() << path << " is not on the " << scene() << " screen";
            return false;
        }
        const glm::vec2 p = at ? *at : e->rect.centre();
        if (!pressDown(path, touch, 1, p)) return false;
        up(p, touch);
        frames(1);
        return true;
    }

    // From the splash, through the first-run notice if it shows, to the main menu.
    bool toMainMenu() {
        if (!until([&] { return shown("Canvas/Notice/OkButton") || shown("Canvas/MainPanel/PlayButton"); },
                   10.0)) {
            ADD_FAILURE() << "neither the first-run notice nor the main menu showed";
            return false;
        }
        if (shown("Canvas/Notice/OkButton") && !click("Canvas/Notice/OkButton")) return false;
        const bool ok =
            until([&] { return scene() == "MainMenu" && shown("Canvas/MainPanel/StableButton"); }, 10.0);
        EXPECT_TRUE(ok) << "the main menu never showed";
        return ok;
    }
    // Until the gates are open and the race's controls shown.
    bool untilRacing() {
        const bool ok = until(
            [&] {
                return scene() == "GamePlay" && shown("Canvas/Controls/RunButton") && playerHorseStarted();
            },
            20.0);
        frames(2);
        return ok;
    }

    // Every control a player can see under `roots` (the screen's panels) lies inside the window
    // and takes a press at its centre: nothing drawn over it swallows it. At least `fewest` are.
    void expectNoControlCovered(const char* screen, std::initializer_list<const char*> roots,
                                int fewest = 1) {
        SCOPED_TRACE(screen);
        const auto& all = game->layout().elements();
        int controls = 0;
        for (const desktop::UiElement& e : all) {
            const std::string path = pathOf(e.object);
            bool mine = false;
            for (const char* r : roots)
                mine = mine || path.rfind(std::string(r) + "/", 0) == 0;
            if (!mine || !isControl(e)) continue;
            ++controls;
            EXPECT_GE(e.rect.x, 0.0f) << path << " runs off the left edge";
            EXPECT_GE(e.rect.y, 0.0f) << path << " runs off the top edge";
            EXPECT_LE(e.rect.x + e.rect.w, float(shape.w) + 0.5f) << path << " runs off the right edge";
            EXPECT_LE(e.rect.y + e.rect.h, float(shape.h) + 0.5f) << path << " runs off the bottom edge";
            const desktop::UiHit hit = game->layout().hitTest(e.rect.centre());
            const SceneObject* got = hit.element >= 0 ? all[size_t(hit.element)].object : nullptr;
            std::string cover = got ? pathOf(got) : "nothing";
            for (size_t i = all.size(); !got && hit.blocked && i-- > 0;)
                if (all[i].rect.contains(e.rect.centre()) && desktop::UiLayout::catchesPresses(all[i])) {
                    cover = pathOf(all[i].object);
                    break;
                }
            EXPECT_EQ(got, e.object) << path << " is covered at its centre by " << cover;
        }
        EXPECT_GE(controls, fewest) << "too few controls to press on this screen";
    }

private:
    void make(desktop::DesktopFlags flags, int level) {
        Options o;
        o.prefs = store_.string();
        if (level >= 0) o.level = level;
        flags.windowSize = {shape.w, shape.h};
        flags.unpaced = true;
        game = std::make_unique<desktop::DesktopGame>(o, flags);
    }

    std::unique_ptr<TempDir> ownDir_;
    std::filesystem::path store_;
};

} // namespace hr::test
