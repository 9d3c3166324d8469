#include "desktop/DesktopGameImpl.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>

#include "desktop/BakedArt.h"
#include "desktop/SdlFileSource.h"
#include "platform/Engine.h"
#include "platform/LoadError.h"
#include "platform/TextEscape.h"
#include "race/PlayerPrefsManager.h"

namespace hr::desktop {

namespace fs = std::filesystem;

using Game = DesktopGame::Game;

bool Game::setup(DesktopResult& r) {
    startup_.mark("loader and main");
    if (!loadScript(r)) return false;
    beforeSdl();
    glWarmup_.start();
    // The session and the art need no window, so they are made while SDL and the GL context start
    // (the longest part of start-up: the driver's libraries and their set-up).
    auto aside = std::async(std::launch::async, [this] {
        startSession();
        loadArt();
    });
    const bool opened = openWindow(r);
    std::exception_ptr failed;
    try {
        aside.get(); // its failure, if any, is thrown here
    } catch (...) {
        failed = std::current_exception();
    }
    glWarmup_.join();
    // No other thread of the game's runs now: the environment may change.
    if (composeCleared_) unsetenv("XCOMPOSEFILE");
    composeCleared_ = false;
    if (failed) {
        // Without a window the caller runs the headless demo, which opens the store itself and
        // says what is wrong with it: as before, no window comes first.
        if (!opened) return false;
        std::rethrow_exception(failed);
    }
    if (!opened) return false;
    startup_.mark("session and art");
    // The first picture is the first scene as it opened, before its first frame can hand over to the
    // next. The splash is drawn before the surface textures are up (it shows none of them), and
    // before the scene renderer is (it shows no scene); a race (--level) waits for both.
    const bool splashFirst = !screenshotMode_ && !options_.level;
    if (!startUiRenderer(r) || (!splashFirst && !startSceneRenderer(r)) || !openFirstScene(r)) return false;
    if (splashFirst) {
        splashFirst_ = true;
        presentFirstPicture();
        splashFirst_ = false;
        if (!startSceneRenderer(r)) return false;
    }
    // The rest while the splash shows: nothing of it is on the splash.
    glWarmup_.release();
    startAudio();
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    uploadSurfaces();
    if (!screenshotMode_ && !splashFirst) presentFirstPicture();
    startInput(loadKeyBindings());
    if (screenshotMode_) {
        if (!makeScreenshotTarget(r)) return false;
    } else {
        showOverlay_ = flags_.stats; // F3 toggles it
    }
    startOverlay();
    if (script_) player_ = std::make_unique<ScriptPlayer>(*script_, *engine_, hooks());
    if (flags_.stats && !screenshotMode_) {
        startup_.mark("ready");
        std::printf("%s\n", startup_.describe().c_str());
    }
    return true;
}

bool Game::loadScript(DesktopResult& r) {
    if (!options_.script.empty()) {
        try {
            script_ = std::make_unique<InputScript>(InputScript::load(options_.script));
        } catch (const std::exception& e) {
            r.exitCode = 1;
            r.message = std::string("error: ") + e.what();
            return false;
        }
    }
    return true;
}

void Game::beforeSdl() {
    // Screenshots and tests are silent whatever the machine has. Set before the session starts
    // beside the window: the environment is not to be changed while another thread reads it.
    if (screenshotMode_) setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The game takes no typed text, so the X input method's compose table (dead keys, compose
    // sequences) is never used, yet Xlib reads and parses the locale's, some 5,700 lines, and half
    // of SDL's start. An empty one instead while SDL starts; the variable goes again once the
    // window is up, so programs the game starts (a browser) see the player's environment. One the
    // player set is left alone.
    if (!std::getenv("XCOMPOSEFILE")) composeCleared_ = setenv("XCOMPOSEFILE", "/dev/null", 0) == 0;
    if (flags_.phoneBuild && !options_.prefs && !screenshotMode_) {
        // A phone keeps app data where the system gives it room (SDL_GetPrefPath: the app's
        // internal storage on Android); replays live in the same folder.
        if (char* dir = SDL_GetPrefPath("horserace", "HorseRace")) {
            options_.prefs = std::string(dir) + "prefs.sqlite";
            SDL_free(dir);
        }
    }
}

bool Game::openWindow(DesktopResult& r) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // Controllers are started after the first picture: finding them takes a while and it shows none.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        r.noDisplay = true;
        r.message = SDL_GetError();
        return false;
    }
    sdl_.ok = true;
    startup_.mark("SDL");
    fboSize_ = flags_.windowSize;
    Window::Settings ws;
    ws.width = flags_.windowSize.x;
    ws.height = flags_.windowSize.y;
    ws.hidden = screenshotMode_;
    ws.fullscreen = flags_.fullscreen && !screenshotMode_;
    ws.gles = flags_.gles;
    if (flags_.phone != PhoneShape::None) {
        // The phone's shape (the window shrinks it to fit the display); screenshots at its full size.
        const glm::ivec2 size = phoneWindowSize(flags_.phone == PhoneShape::Landscape);
        ws.width = size.x;
        ws.height = size.y;
        fboSize_ = size;
    }
    std::string error;
    if (!window_.open(ws, error)) {
        r.noDisplay = true;
        r.message = error;
        return false;
    }
    startup_.mark("window");
    if (flags_.stats) std::printf("context %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
}

void Game::startSession() {
    // The services of a run: the player's store (a fresh one in memory for screenshots, so they
    // never touch a player's progress and always look the same), the ad card, the engine.
    session_ = std::make_unique<GameSession>(options_, !screenshotMode_, &ads_);
    engine_ = &session_->engine();
    prefs_ = &session_->prefs();
    if (!session_->prefsPath().empty()) prefsDir_ = fs::path(session_->prefsPath()).parent_path().string();
    ads_.pacer().setStore(prefs_);
    if (screenshotMode_)
        ads_.setScripted(options_.ads == "skip" || options_.ads == "fail" ? options_.ads : "complete");
    // Content is read through SDL, as the phone build must (its content is packed in the app).
    engine_->resources().setFileSource(std::make_shared<SdlFileSource>());
}

void Game::loadArt() {
    fontMissing_ = !font_.loadSystemFont(false);
    // The font's atlas and the textures come baked with the build; made here only without the file.
    art_ = loadGameArt(font_, bakedArtPath(), artNote_);
}

bool Game::startUiRenderer(DesktopResult& r) {
    if (fontMissing_)
        std::fprintf(stderr,
                     "DejaVu Sans not found (package fonts-dejavu-core): using the built-in pixel font\n");
    if (!artNote_.empty())
        std::fprintf(stderr, "%s: making the textures at start\n", oneLine(artNote_).c_str());
    std::string error;
    if (!ui_.init(font_, art_.sprites, error)) {
        r.exitCode = 1;
        r.message = "error: " + error;
        return false;
    }
    startup_.mark("ui renderer");
    return true;
}

bool Game::startSceneRenderer(DesktopResult& r) {
    std::string error;
    if (!sceneRenderer_.init(error)) {
        r.exitCode = 1;
        r.message = "error: " + error;
        return false;
    }
    startup_.mark("scene renderer");
    if (flags_.anisotropy > 0.0f) sceneRenderer_.setAnisotropy(flags_.anisotropy);
    if (flags_.renderScale > 0.0f) sceneRenderer_.setRenderScale(flags_.renderScale);
    if (flags_.stats)
        std::printf("renderer %s, anisotropic filtering %gx, scene at %g of the window\n",
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                    double(sceneRenderer_.anisotropy()), double(sceneRenderer_.renderScale()));
    return true;
}

void Game::uploadSurfaces() {
    sceneRenderer_.uploadSurfaces(art_);
    art_ = GameArt(); // uploaded: the pixels are the GL's now
}

void Game::startAudio() {
    Engine* eng = engine_;
    std::string audioMessage;
    auto audio = std::make_unique<DesktopAudio>(audioMessage);
    audio_ = audio.get();
    if (!audioMessage.empty() && !screenshotMode_) std::fprintf(stderr, "%s\n", audioMessage.c_str());
    engine_->setAudioOutput(std::move(audio));
    ads_.setHooks(
        {[eng] { return double(eng->clock().unscaledTime()); }, [eng] { return eng->clock().timeScale(); },
         [eng](float s) { eng->clock().setTimeScale(s); }, [this](bool m) { audio_->setMuted(m); }});
}

Bindings Game::loadKeyBindings() const {
    // Key bindings live beside the preference store; screenshots use the defaults.
    Bindings bindings = Bindings::defaults();
    if (!screenshotMode_ && !flags_.phoneBuild && !prefsDir_.empty()) {
        BindingsCheck check{
            [](const std::string& k) { return SDL_GetKeyFromName(k.c_str()) != SDLK_UNKNOWN; },
            [](const std::string& c) {
                std::string n = c;
                if (!n.empty() && (n.back() == '+' || n.back() == '-')) {
                    n.pop_back();
                    return SDL_GameControllerGetAxisFromString(n.c_str()) != SDL_CONTROLLER_AXIS_INVALID;
                }
                return SDL_GameControllerGetButtonFromString(n.c_str()) != SDL_CONTROLLER_BUTTON_INVALID;
            }};
        BindingsLoad loaded = loadBindings((fs::path(prefsDir_) / "keybindings.json").string(), check);
        if (!loaded.error.empty()) std::fprintf(stderr, "%s\n", oneLine(loaded.error).c_str());
        bindings = loaded.bindings;
    }
    return bindings;
}

void Game::startInput(const Bindings& bindings) {
    mapper_ = std::make_unique<InputMapper>(*engine_, ads_, bindings);
    // Sent to the background (a phone) the mixer stops too; SDL_mixer keeps its voices for Resume.
    lifecycle_ =
        std::make_unique<AppLifecycle>(*engine_, *mapper_, [this](bool paused) { audio_->pauseAll(paused); });
    const bool phone = flags_.phone != PhoneShape::None;
    tilt_ = std::make_unique<TiltSources>(phone);
    // The command line's window mode, a hidden screenshot window and a phone's screen stay as
    // they are until the player changes the setting.
    display_ =
        std::make_unique<DisplaySettings>(flags_.fullscreen || screenshotMode_ || phone || flags_.phoneBuild,
                                          flags_.anisotropy > 0.0f, flags_.renderScale > 0.0f);
    autopilot_ = std::make_unique<Autopilot>(*engine_);
    autopilotOn_ = options_.autopilot;
}

// The screenshot's off-screen frame buffer, at the size of the picture.
bool Game::makeScreenshotTarget(DesktopResult& r) {
    if (!makeColourDepthTarget(fbo_, fboColor_, fboDepth_, fboSize_)) {
        r.exitCode = 1;
        r.message = "error: cannot make an off-screen frame buffer for the screenshot";
        return false;
    }
    return true;
}

void Game::startOverlay() {
    // The stats overlay and the replay's controls (which screenshots show too).
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    imgui_ = ImGui_ImplSDL2_InitForOpenGL(window_.sdl(), SDL_GL_GetCurrentContext()) &&
             ImGui_ImplOpenGL3_Init(window_.flavour() == GlFlavour::Es30 ? "#version 300 es"
                                                                         : "#version 330 core");
}

bool Game::openFirstScene(DesktopResult& r) {
    // --level N (and --horse H) go straight to a race, for trying a level or measuring it.
    if (options_.horse >= 0) prefs_->setInt(PrefKeys::kCurrentPlayerSelect, options_.horse);
    if (options_.level) PlayerPrefsManager::setCurrentLevel(*options_.level);
    try {
        if (options_.level)
            engine_->scenes().loadNow("GamePlay");
        else
            engine_->scenes().loadNow(0);
    } catch (const LoadError& e) {
        r.exitCode = 1;
        r.message = std::string("error: ") + e.what();
        return false;
    }
    startup_.mark("first scene");
    return true;
}

void Game::presentFirstPicture() {
    render(window_.drawableSize(), glm::vec2(window_.size()), false);
    window_.swap();
    if (flags_.stats) {
        glFinish(); // presented, not only queued
        startup_.mark(options_.level ? "first picture presented" : "splash presented");
        std::printf("%s\n", startup_.describe().c_str());
    }
}

} // namespace hr::desktop
