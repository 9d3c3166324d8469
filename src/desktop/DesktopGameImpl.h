#pragma once
// The desktop game's insides, shared by the files that make it up: setting it up, the frame loop
// and its run modes, drawing, and the replay viewer.
#include <SDL.h>

#include <deque>
#include <memory>
#include <string>

#include "desktop/BakedArt.h"
#include "desktop/BodyInterpolation.h"
#include "desktop/DesktopAds.h"
#include "desktop/DesktopAudio.h"
#include "desktop/DesktopGame.h"
#include "desktop/DisplaySettings.h"
#include "desktop/Font.h"
#include "desktop/GlDriverWarmup.h"
#include "desktop/GlUtil.h"
#include "desktop/InputBindings.h"
#include "desktop/InputMapper.h"
#include "desktop/PhoneRun.h"
#include "desktop/ReplayViewer.h"
#include "desktop/SceneBatcher.h"
#include "desktop/SceneCollector.h"
#include "desktop/SceneRenderer.h"
#include "desktop/SceneTarget.h"
#include "desktop/StartupTimeline.h"
#include "desktop/TiltSources.h"
#include "desktop/UiLayout.h"
#include "desktop/UiRenderer.h"
#include "desktop/Window.h"
#include "session/Autopilot.h"
#include "session/GameSession.h"
#include "session/InputScript.h"

namespace hr::desktop {

inline constexpr double kFixedFrame = 1.0 / 60.0;
// Longest real frame the engine is handed: after a stall (a dragged window, a breakpoint) the game
// carries on from where it was instead of leaping ahead.
inline constexpr double kMaxFrame = 0.1;

// SDL is set up first and shut down last, after every window and GL object is gone.
struct SdlSession {
    bool ok = false;
    ~SdlSession() {
        if (ok) SDL_Quit();
    }
};

class DesktopGame::Game {
public:
    Game(const Options& o, const DesktopFlags& f)
        : options_(o), flags_(f), screenshotMode_(!o.screenshot.empty()) {}
    ~Game();
    DesktopResult run();
    bool setup(DesktopResult& r);
    // One frame of the interactive loop on `dt` seconds of real time: events, input, the engine,
    // the picture. False once the game should end (quit, or a script error: exit code in `code`).
    bool frame(double dt, int& code);
    Engine& engine() { return *engine_; }
    const UiLayout& layout() const { return layout_; }
    const InputMapper& mapper() const { return *mapper_; }
    float anisotropy() const { return sceneRenderer_.anisotropy(); }
    float renderScale() const { return sceneRenderer_.renderScale(); }
    glm::ivec2 sceneSize() const { return sceneTarget_.size(); }
    glm::ivec2 windowSize() const { return window_.size(); }
    const BodyInterpolation& bodies() const { return bodies_; }
    Window& window() { return window_; }
    const DesktopAds& ads() const { return ads_; }
    glm::vec4 replayBar() const { return viewer_ ? replayBar_ : glm::vec4(0.0f); }

private:
    int runInteractive();
    int runScreenshot();
    int runFrameBench();
    void render(glm::ivec2 pixels, glm::vec2 logical, bool withOverlay);
    bool saveScreenshot(const std::string& path, glm::ivec2 size);
    void printStats(const char* when);
    ScriptPlayer::Hooks hooks();
    // The stages of setup(); those that can fail fill `r` and return false. The session and the
    // art are made on another thread while SDL and the window start.
    bool loadScript(DesktopResult& r);
    void beforeSdl();
    bool openWindow(DesktopResult& r);
    void startSession();
    void loadArt();
    bool startSceneRenderer(DesktopResult& r);
    bool startUiRenderer(DesktopResult& r);
    bool openFirstScene(DesktopResult& r);
    void presentFirstPicture();
    void startAudio();
    void uploadSurfaces();
    Bindings loadKeyBindings() const;
    void startInput(const Bindings& bindings);
    bool makeScreenshotTarget(DesktopResult& r);
    void startOverlay();
    // The engine whose scene is on screen: a replay being watched, else the game's.
    Engine& shown() { return viewer_ ? viewer_->engine() : *engine_; }
    // After the game's frame: "Watch replay" pressed on the results panel starts the viewer.
    void watchIfAsked();
    // One shown frame of the replay; back to the results at its end.
    void watchFrame(double dt);
    void viewerKey(SDL_Keycode key);
    void viewerControls();

    Options options_;
    DesktopFlags flags_;
    bool screenshotMode_;
    bool composeCleared_ = false; // XCOMPOSEFILE set for SDL's start only
    SdlSession sdl_;
    GlDriverWarmup glWarmup_; // ends before SDL does
    Window window_;
    std::string prefsDir_;
    DesktopAds ads_;
    std::unique_ptr<GameSession> session_;
    Engine* engine_ = nullptr;      // the session's
    Prefs* prefs_ = nullptr;        // the session's
    DesktopAudio* audio_ = nullptr; // owned by the engine
    Font font_;
    bool fontMissing_ = false;
    GameArt art_; // made before the window is up, held until the renderers have uploaded it
    std::string artNote_;
    // The splash's first picture is its menus over the scene's background colour: no scene, so
    // neither the scaled scene's stretch nor the sky, whose shaders a software GL compiles on
    // first use (the stretch five times the rest of that picture, the sky a third of it), for
    // the one-pixel border and the corners the splash shows of the sky. The frames after draw
    // the scene as always.
    bool splashFirst_ = false;
    SceneRenderer sceneRenderer_;
    SceneTarget sceneTarget_;
    UiRenderer ui_;
    SceneCollector collector_;
    BodyInterpolation bodies_;
    SceneBatcher batcher_;
    UiLayout layout_;
    std::unique_ptr<InputMapper> mapper_;
    std::unique_ptr<AppLifecycle> lifecycle_;
    std::unique_ptr<TiltSources> tilt_;
    std::unique_ptr<DisplaySettings> display_;
    std::unique_ptr<InputScript> script_;
    std::unique_ptr<ScriptPlayer> player_;
    std::unique_ptr<Autopilot> autopilot_;
    std::unique_ptr<ReplayViewer> viewer_;
    bool leaveViewer_ = false;
    glm::vec4 replayBar_{0.0f};
    bool autopilotOn_ = false;
    const Scene* lastScene_ = nullptr;
    int lastLoads_ = -1;
    FrameStats stats_;
    bool imgui_ = false;
    bool showOverlay_ = false;
    StartupTimeline startup_;
    std::deque<float> frameTimes_;
    // The screenshot's off-screen frame buffer; deleted before the window (declared after it).
    GlName fbo_{GlName::Kind::Framebuffer}, fboColor_{GlName::Kind::Renderbuffer},
        fboDepth_{GlName::Kind::Renderbuffer};
    glm::ivec2 fboSize_{1280, 720};
    double sinceStart_ = 0.0, sinceReport_ = 0.0, workSeconds_ = 0.0;
    long frame_ = 0, workFrames_ = 0;
};

} // namespace hr::desktop
