#include "desktop/DesktopGameImpl.h"

#include <SDL_mixer.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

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
    if (!loadScript(r) || !openWindow(r)) return false;
    startup_.mark("window");
    startSession();
    startup_.mark("session");
    if (!startRenderers(r)) return false;
    startInput(loadKeyBindings());
    if (screenshotMode_) {
        if (!makeScreenshotTarget(r)) return false;
    } else {
        showOverlay_ = flags_.stats; // F3 toggles it
    }
    startOverlay();
    return openFirstScene(r);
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

bool Game::openWindow(DesktopResult& r) {
    // Screenshots and tests are silent whatever the machine has.
    if (screenshotMode_) setenv("SDL_AUDIODRIVER", "dummy", 0);
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) != 0) {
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
    if (flags_.stats) std::printf("context %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    return true;
}

void Game::startSession() {
    // The services of a run: the player's store (a fresh one in memory for screenshots, so they
    // never touch a player's progress and always look the same), the ad card, the engine.
    if (flags_.phoneBuild && !options_.prefs && !screenshotMode_) {
        // A phone keeps app data where the system gives it room (SDL_GetPrefPath: the app's
        // internal storage on Android); replays live in the same folder.
        if (char* dir = SDL_GetPrefPath("horserace", "HorseRace")) {
            options_.prefs = std::string(dir) + "prefs.sqlite";
            SDL_free(dir);
        }
    }
    session_ = std::make_unique<GameSession>(options_, !screenshotMode_, &ads_);
    engine_ = &session_->engine();
    prefs_ = &session_->prefs();
    if (!session_->prefsPath().empty()) prefsDir_ = fs::path(session_->prefsPath()).parent_path().string();
    ads_.pacer().setStore(prefs_);
    if (screenshotMode_)
        ads_.setScripted(options_.ads == "skip" || options_.ads == "fail" ? options_.ads : "complete");
    // Content is read through SDL, as the phone build must (its content is packed in the app).
    engine_->resources().setFileSource(std::make_shared<SdlFileSource>());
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

bool Game::startRenderers(DesktopResult& r) {
    if (!font_.loadSystemFont(false))
        std::fprintf(stderr,
                     "DejaVu Sans not found (package fonts-dejavu-core): using the built-in pixel font\n");
    // The font's atlas and the textures come baked with the build; made here only without the file.
    std::string artNote;
    GameArt art = loadGameArt(font_, bakedArtPath(), artNote);
    if (!artNote.empty())
        std::fprintf(stderr, "%s: making the textures at start\n", oneLine(artNote).c_str());
    startup_.mark("font and textures");
    std::string error;
    if (!sceneRenderer_.init(art, error)) {
        r.exitCode = 1;
        r.message = "error: " + error;
        return false;
    }
    startup_.mark("scene renderer");
    if (!ui_.init(font_, art.sprites, error)) {
        r.exitCode = 1;
        r.message = "error: " + error;
        return false;
    }
    startup_.mark("ui renderer");
    if (flags_.anisotropy > 0.0f) sceneRenderer_.setAnisotropy(flags_.anisotropy);
    if (flags_.renderScale > 0.0f) sceneRenderer_.setRenderScale(flags_.renderScale);
    if (flags_.stats)
        std::printf("renderer %s, anisotropic filtering %gx, scene at %g of the window\n",
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                    double(sceneRenderer_.anisotropy()), double(sceneRenderer_.renderScale()));
    return true;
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
    lifecycle_ = std::make_unique<AppLifecycle>(*engine_, *mapper_, [](bool paused) {
        if (paused) {
            Mix_Pause(-1);
            Mix_PauseMusic();
        } else {
            Mix_Resume(-1);
            Mix_ResumeMusic();
        }
    });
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
    if (script_) player_ = std::make_unique<ScriptPlayer>(*script_, *engine_, hooks());
    if (!screenshotMode_) {
        // The first picture is the first scene as it opened (the splash), before its first frame
        // can hand over to the next scene.
        render(window_.drawableSize(), glm::vec2(window_.size()), false);
        window_.swap();
        if (flags_.stats) {
            glFinish(); // presented, not only queued
            startup_.mark("splash presented");
            std::printf("%s\n", startup_.describe().c_str());
        }
    }
    return true;
}

} // namespace hr::desktop
