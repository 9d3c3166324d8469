#include "desktop/DesktopGame.h"

#include <CLI/CLI.hpp>
#include <SDL.h>
#include <SDL_mixer.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>

#include "desktop/BakedArt.h"
#include "desktop/BodyInterpolation.h"
#include "desktop/DesktopAds.h"
#include "desktop/DesktopAudio.h"
#include "desktop/DisplaySettings.h"
#include "desktop/Font.h"
#include "desktop/GlUtil.h"
#include "desktop/InputMapper.h"
#include "desktop/PhoneRun.h"
#include "desktop/ReplayViewer.h"
#include "desktop/SceneBatcher.h"
#include "desktop/SceneCollector.h"
#include "desktop/SceneRenderer.h"
#include "desktop/SceneTarget.h"
#include "desktop/SdlFileSource.h"
#include "desktop/StartupTimeline.h"
#include "desktop/TiltSources.h"
#include "desktop/UiLayout.h"
#include "desktop/UiRenderer.h"
#include "desktop/Window.h"
#include "platform/Engine.h"
#include "platform/LoadError.h"
#include "platform/Registry.h"
#include "platform/Scene.h"
#include "platform/TextEscape.h"
#include "race/PlayerPrefsManager.h"
#include "race/ReplayKeeper.h"
#include "session/Autopilot.h"
#include "session/GameSession.h"
#include "session/InputScript.h"

namespace hr::desktop {

namespace {

namespace fs = std::filesystem;

constexpr double kFixedFrame = 1.0 / 60.0;
// Longest real frame the engine is handed: after a stall (a dragged window, a breakpoint) the game
// carries on from where it was instead of leaping ahead.
constexpr double kMaxFrame = 0.1;

// SDL is set up first and shut down last, after every window and GL object is gone.
struct SdlSession {
    bool ok = false;
    ~SdlSession() {
        if (ok) SDL_Quit();
    }
};

} // namespace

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

private:
    int runInteractive();
    int runScreenshot();
    int runFrameBench();
    void render(glm::ivec2 pixels, glm::vec2 logical, bool withOverlay);
    bool saveScreenshot(const std::string& path, glm::ivec2 size);
    void printStats(const char* when);
    ScriptPlayer::Hooks hooks();
    // The stages of setup(); those that can fail fill `r` and return false.
    bool loadScript(DesktopResult& r);
    bool openWindow(DesktopResult& r);
    void startSession();
    bool startRenderers(DesktopResult& r);
    Bindings loadKeyBindings() const;
    void startInput(const Bindings& bindings);
    bool makeScreenshotTarget(DesktopResult& r);
    void startOverlay();
    bool openFirstScene(DesktopResult& r);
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
    SdlSession sdl_;
    Window window_;
    std::string prefsDir_;
    DesktopAds ads_;
    std::unique_ptr<GameSession> session_;
    Engine* engine_ = nullptr;      // the session's
    Prefs* prefs_ = nullptr;        // the session's
    DesktopAudio* audio_ = nullptr; // owned by the engine
    Font font_;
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

using Game = DesktopGame::Game;

Game::~Game() {
    if (imgui_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    // The scene goes before the audio output its sources talk to; both go before SDL.
    session_.reset();
}

ScriptPlayer::Hooks Game::hooks() {
    ScriptPlayer::Hooks h;
    h.setAutopilot = [this](bool on) { autopilotOn_ = on; };
    h.setRewardedOutcome = [this](const std::string& o) { ads_.setScripted(o); };
    h.screenshot = [this](const std::string& path) {
        // Off screen in screenshot runs; from the window's back buffer while playing.
        glm::ivec2 size = screenshotMode_ ? fboSize_ : window_.drawableSize();
        render(size, screenshotMode_ ? glm::vec2(fboSize_) : glm::vec2(window_.size()), showOverlay_);
        if (saveScreenshot(path, size)) std::printf("screenshot %s\n", path.c_str());
    };
    return h;
}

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

void Game::watchIfAsked() {
    ReplayKeeper* keeper = ReplayKeeper::instance.get();
    if (viewer_ || !keeper || !keeper->takeWatchRequest()) return;
    viewer_ = std::make_unique<ReplayViewer>(options_, keeper->makeReplay("win"));
    std::string error;
    if (!viewer_->start(error)) {
        std::fprintf(stderr, "cannot show the replay: %s\n", error.c_str());
        viewer_.reset();
    }
}

void Game::watchFrame(double dt) {
    viewer_->advance(dt);
    if (viewer_->finished()) viewer_.reset();
}

// Space pauses, 1 / 2 / 3 play at half, normal and double speed, C changes the camera, Escape or
// Backspace goes back to the results.
void Game::viewerKey(SDL_Keycode key) {
    ReplayViewer& v = *viewer_;
    if (key == SDLK_SPACE) v.paused = !v.paused;
    if (key == SDLK_1) v.speed = 0.5f;
    if (key == SDLK_2) v.speed = 1.0f;
    if (key == SDLK_3) v.speed = 2.0f;
    if (key == SDLK_c) v.view = ReplayViewer::View((int(v.view) + 1) % 3);
    if (key == SDLK_ESCAPE || key == SDLK_BACKSPACE) viewer_.reset();
}

void Game::viewerControls() {
    ReplayViewer& v = *viewer_;
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y - 16.0f), ImGuiCond_Always,
                            ImVec2(0.5f, 1.0f));
    ImGui::SetNextWindowBgAlpha(0.75f);
    ImGui::Begin("Replay", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoNav);
    ImGui::Text("REPLAY");
    ImGui::SameLine();
    auto choice = [](const char* label, bool on) {
        if (on) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.85f, 0.55f, 0.15f, 1.0f));
        bool pressed = ImGui::Button(label, ImVec2(72, 34));
        if (on) ImGui::PopStyleColor();
        ImGui::SameLine();
        return pressed;
    };
    if (choice("Chase", v.view == ReplayViewer::View::Chase)) v.view = ReplayViewer::View::Chase;
    if (choice("Side", v.view == ReplayViewer::View::Side)) v.view = ReplayViewer::View::Side;
    if (choice("Finish", v.view == ReplayViewer::View::Finish)) v.view = ReplayViewer::View::Finish;
    ImGui::Text("  ");
    ImGui::SameLine();
    if (choice(v.paused ? "Play" : "Pause", v.paused)) v.paused = !v.paused;
    if (choice("0.5x", v.speed == 0.5f)) v.speed = 0.5f;
    if (choice("1x", v.speed == 1.0f)) v.speed = 1.0f;
    if (choice("2x", v.speed == 2.0f)) v.speed = 2.0f;
    ImGui::Text("  ");
    ImGui::SameLine();
    if (ImGui::Button("Back to results", ImVec2(150, 34))) leaveViewer_ = true; // once the frame is drawn
    ImGui::End();
}

void Game::render(glm::ivec2 pixels, glm::vec2 logical, bool withOverlay) {
    FrameStats st;
    const bool gui = (withOverlay || viewer_) && imgui_;
    Engine& engine = shown();
    Scene& scene = engine.scene();
    int loads = engine.scenes().loadsCompleted();
    if (&scene != lastScene_ || loads != lastLoads_) {
        collector_.reset();
        batcher_.reset();
        bodies_.reset();
        lastScene_ = &scene;
        lastLoads_ = loads;
    }
    const GLuint out = screenshotMode_ ? fbo_.get() : 0;
    const glm::ivec2 scenePixels = sceneTarget_.begin(pixels, sceneRenderer_.renderScale(), out);
    // A replay's bodies are drawn where its steps leave them: the in-between poses follow the game's.
    collector_.collect(scene, float(pixels.x) / float(std::max(1, pixels.y)), viewer_ ? nullptr : &bodies_);
    batcher_.plan(collector_.items());
    sceneRenderer_.draw(collector_, batcher_, scenePixels, st);
    sceneTarget_.finish(pixels, out);
    layout_.build(scene, logical);
    glViewport(0, 0, pixels.x, pixels.y);
    ui_.begin(logical);
    ui_.canvas(layout_, mapper_->pressedObject(), mapper_->hoveredObject());
    ui_.immediate(engine.gui(), mapper_->mouse());
    ui_.adCard(ads_);
    ui_.flush(st);
    if (gui) {
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGui::NewFrame();
        if (viewer_) viewerControls();
    }
    if (withOverlay && imgui_) {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowBgAlpha(0.7f);
        ImGui::Begin("Stats", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoFocusOnAppearing |
                         ImGuiWindowFlags_NoNav);
        float avg = 0;
        for (float t : frameTimes_)
            avg += t;
        avg = frameTimes_.empty() ? 0 : avg / float(frameTimes_.size());
        std::vector<float> times(frameTimes_.begin(), frameTimes_.end());
        ImGui::Text("%.1f fps  (%.2f ms)", avg > 0 ? 1.0 / avg : 0.0, avg * 1000.0);
        if (!times.empty())
            ImGui::PlotLines("##frames", times.data(), int(times.size()), 0, nullptr, 0.0f, 0.1f,
                             ImVec2(220, 40));
        ImGui::Text("scene %s", scene.name().c_str());
        ImGui::Text("draw calls %d   triangles %lld", stats_.drawCalls, stats_.triangles);
        ImGui::Text("static batches %d (%zu pieces)", stats_.staticBatches, batcher_.staticMembers());
        ImGui::Text("instance groups %d (%d instances)", stats_.instanceGroups, stats_.instances);
        ImGui::Text("horses %d   particles %d", collector_.horses(), stats_.particles);
        ImGui::Text("time scale %.2f   sound voices %zu", engine_->clock().timeScale(),
                    audio_->voicesStarted());
        ImGui::End();
    }
    if (gui) {
        ImGui::Render();
        ImDrawData* d = ImGui::GetDrawData();
        for (int i = 0; i < d->CmdListsCount; ++i)
            st.drawCalls += d->CmdLists[i]->CmdBuffer.Size;
        ImGui_ImplOpenGL3_RenderDrawData(d);
    }
    stats_ = st;
    if (leaveViewer_) {
        leaveViewer_ = false;
        viewer_.reset();
    }
}

bool Game::saveScreenshot(const std::string& path, glm::ivec2 size) {
    std::vector<uint8_t> px(size_t(size.x) * size_t(size.y) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_.get());
    if (!fbo_.get()) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::vector<uint8_t> flipped(px.size());
    size_t row = size_t(size.x) * 4;
    for (int y = 0; y < size.y; ++y) {
        std::copy_n(&px[size_t(size.y - 1 - y) * row], row, &flipped[size_t(y) * row]);
        for (size_t x = 3; x < row; x += 4)
            flipped[size_t(y) * row + x] = 255;
    }
    std::error_code ec;
    fs::path dir = fs::path(path).parent_path();
    if (!dir.empty()) fs::create_directories(dir, ec);
    if (!stbi_write_png(path.c_str(), size.x, size.y, 4, flipped.data(), int(row))) {
        std::fprintf(stderr, "error: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

void Game::printStats(const char* when) {
    std::printf(
        "stats %s: scene %s, %d draw calls, %lld triangles (%d static batches, %d instance groups with %d "
        "instances, %d particles)\n",
        when, engine_->scene().name().c_str(), stats_.drawCalls, stats_.triangles, stats_.staticBatches,
        stats_.instanceGroups, stats_.instances, stats_.particles);
    std::fflush(stdout);
}

int Game::runScreenshot() {
    long frames = std::lround(options_.at / kFixedFrame);
    for (long f = 0; f < frames; ++f) {
        SDL_PumpEvents();
        if (player_ && !player_->step(double(f) * kFixedFrame)) {
            std::fprintf(stderr, "error: %s\n", oneLine(player_->error()).c_str());
            return 1;
        }
        if (autopilotOn_) autopilot_->beforeFrame();
        ads_.update();
        if (viewer_) {
            watchFrame(kFixedFrame);
            continue;
        }
        engine_->frameSeconds(kFixedFrame);
        bodies_.update(*engine_);
        watchIfAsked();
        if (engine_->app().quitRequested()) break;
    }
    // ImGui sizes a new window on its first frame and shows it from the second.
    if (viewer_) render(fboSize_, glm::vec2(fboSize_), false);
    render(fboSize_, glm::vec2(fboSize_), false);
    if (flags_.stats) printStats("at the screenshot");
    if (!saveScreenshot(options_.screenshot, fboSize_)) return 1;
    std::printf("screenshot %s at %.2f s (scene %s)\n", options_.screenshot.c_str(), options_.at,
                engine_->scene().name().c_str());
    return engine_->contentErrors() > 0 ? 1 : 0;
}

// A fixed piece of play drawn as fast as the GL allows: --at seconds played without drawing (the
// countdown), then --bench-frames frames of 1/60 s each drawn into the window. A frame's drawing
// is timed to glFinish, so a software rasterizer's work lands in its own frame; the swap (which
// may wait for the display) is left out.
int Game::runFrameBench() {
    double t = 0.0;
    auto play = [&]() {
        SDL_PumpEvents();
        if (player_ && !player_->step(t)) {
            std::fprintf(stderr, "error: %s\n", player_->error().c_str());
            return false;
        }
        if (autopilotOn_) autopilot_->beforeFrame();
        ads_.update();
        engine_->frameSeconds(kFixedFrame);
        t += kFixedFrame;
        return true;
    };
    for (long f = std::lround(options_.at / kFixedFrame); f > 0; --f)
        if (!play()) return 1;
    Uint64 freq = SDL_GetPerformanceFrequency();
    std::vector<double> drawMs, frameMs;
    for (int f = 0; f < flags_.benchFrames; ++f) {
        Uint64 start = SDL_GetPerformanceCounter();
        if (!play()) return 1;
        Uint64 drawStart = SDL_GetPerformanceCounter();
        render(window_.drawableSize(), glm::vec2(window_.size()), false);
        glFinish();
        Uint64 end = SDL_GetPerformanceCounter();
        window_.swap();
        drawMs.push_back(double(end - drawStart) * 1000.0 / double(freq));
        frameMs.push_back(double(end - start) * 1000.0 / double(freq));
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    auto mean = [](const std::vector<double>& v) {
        double sum = 0.0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    glm::ivec2 px = window_.drawableSize();
    std::printf(
        "bench frames %d at %dx%d (GL %s), scene %s: frame %.2f ms mean, %.2f ms median; drawing %.2f ms "
        "mean, %.2f ms median, %.2f ms slowest\n",
        flags_.benchFrames, px.x, px.y, reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
        engine_->scene().name().c_str(), mean(frameMs), median(frameMs), mean(drawMs), median(drawMs),
        *std::max_element(drawMs.begin(), drawMs.end()));
    if (flags_.stats) printStats("after the timed frames");
    return engine_->contentErrors() > 0 ? 1 : 0;
}

bool Game::frame(double dt, int& code) {
    Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 start = SDL_GetPerformanceCounter();
    bool running = true;
    glm::vec2 logical = glm::vec2(window_.size());
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) running = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) mapper_->focusLost();
        if (lifecycle_->handle(e)) continue;
        tilt_->handle(e);
        if (viewer_) {
            // While a replay shows, the race waits: input goes to the replay's controls.
            if (imgui_) ImGui_ImplSDL2_ProcessEvent(&e);
            if (e.type == SDL_KEYDOWN && !e.key.repeat) viewerKey(e.key.keysym.sym);
            continue;
        }
        SDL_Event finger;
        if (flags_.phone != PhoneShape::None &&
            (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_MOUSEMOTION)) {
            // A phone has one pointer, a finger: the mouse plays it, and never hovers.
            if (mouseAsFinger(e, logical, finger)) mapper_->handle(finger, logical, layout_);
            continue;
        }
        mapper_->handle(e, logical, layout_);
    }
    if (lifecycle_->inBackground()) {
        // The system has taken the surface away: nothing runs or draws until the app is back.
        SDL_WaitEventTimeout(nullptr, 100);
        return running;
    }
    glm::vec3 tilt;
    if (tilt_->reading(*prefs_, mapper_->mouse(), logical, tilt) != TiltSource::None)
        engine_->input().setAcceleration(tilt);
    display_->apply(*prefs_, window_, sceneRenderer_, mapper_->takeFullscreenToggle());
    if (mapper_->takeStatsToggle()) showOverlay_ = !showOverlay_;

    sinceStart_ += dt;
    frameTimes_.push_back(float(dt));
    if (frameTimes_.size() > 120) frameTimes_.pop_front();

    if (player_ && !player_->step(sinceStart_)) {
        std::fprintf(stderr, "error: %s\n", oneLine(player_->error()).c_str());
        code = 1;
        return false;
    }
    if (viewer_) {
        watchFrame(dt);
    } else {
        mapper_->update(float(dt), layout_);
        if (autopilotOn_) autopilot_->beforeFrame();
        ads_.update();
        engine_->frameSeconds(dt);
        bodies_.update(*engine_);
        watchIfAsked();
    }
    if (engine_->app().quitRequested()) running = false;

    render(window_.drawableSize(), glm::vec2(window_.size()), showOverlay_);
    window_.swap();
    ++frame_;
    double spent = double(SDL_GetPerformanceCounter() - start) / double(freq);
    workSeconds_ += spent;
    ++workFrames_;
    sinceReport_ += dt;
    if (flags_.stats && sinceReport_ >= 1.0) {
        sinceReport_ = 0.0;
        char when[96];
        // The work of a frame (input, game, drawing, swap), without the wait for the next one.
        std::snprintf(when, sizeof when, "frame %ld, %.1f ms of work per frame", frame_,
                      1000.0 * workSeconds_ / double(std::max(1L, workFrames_)));
        workSeconds_ = 0.0;
        workFrames_ = 0;
        printStats(when);
    }
    // Without vsync, keep to about 60 frames a second rather than spinning.
    if (!window_.vsync() && !flags_.unpaced && spent < kFixedFrame)
        SDL_Delay(Uint32((kFixedFrame - spent) * 1000.0));
    return running;
}

int Game::runInteractive() {
    Uint64 freq = SDL_GetPerformanceFrequency();
    Uint64 last = SDL_GetPerformanceCounter();
    int code = 0;
    for (;;) {
        Uint64 now = SDL_GetPerformanceCounter();
        double dt = std::clamp(double(now - last) / double(freq), 0.0, kMaxFrame);
        last = now;
        if (!frame(dt, code)) break;
    }
    return code;
}

DesktopResult Game::run() {
    DesktopResult r;
    if (!setup(r)) return r;
    r.exitCode = screenshotMode_          ? runScreenshot()
                 : flags_.benchFrames > 0 ? runFrameBench()
                                          : runInteractive();
    return r;
}

void addDesktopFlags(CLI::App& app, DesktopFlags& flags) {
    app.add_flag("--stats", flags.stats, "draw calls and triangles per frame (on stdout) and the overlay");
    app.add_flag("--fullscreen", flags.fullscreen, "start in fullscreen");
    app.add_flag("--gles", flags.gles, "draw with OpenGL ES 3.0, as the phone does");
    app.add_option("--render-scale", flags.renderScale,
                   "the 3D scene's resolution as a fraction of the window's, 0.25..1 (default 1, 0.5 on a "
                   "software renderer); the menus and HUD stay sharp")
        ->check(CLI::Range(0.25f, 1.0f));
    const CLI::Validator shapes(
        [](std::string& v) {
            return v.empty() || v == "portrait" || v == "landscape" ? "" : "expected portrait or landscape";
        },
        "portrait|landscape");
    app.add_option_function<std::string>(
           "--phone",
           [&flags](const std::string& shape) {
               flags.phone = shape == "landscape" ? PhoneShape::Landscape : PhoneShape::Portrait;
           },
           "run as the phone build does, in its shape (--phone, or --phone=landscape)")
        ->expected(0, 1)
        ->check(shapes);
}

DesktopResult runDesktopGame(const Options& options, const DesktopFlags& flags) {
    auto game = std::make_unique<Game>(options, flags);
    return game->run();
}

DesktopGame::DesktopGame(const Options& options, const DesktopFlags& flags)
    : game_(std::make_unique<Game>(options, flags)) {}
DesktopGame::~DesktopGame() = default;
bool DesktopGame::open(DesktopResult& r) {
    return game_->setup(r);
}
bool DesktopGame::frame(double dt) {
    int code = 0;
    return game_->frame(dt, code);
}
Engine& DesktopGame::engine() {
    return game_->engine();
}
const UiLayout& DesktopGame::layout() const {
    return game_->layout();
}
glm::vec2 DesktopGame::mouse() const {
    return game_->mapper().mouse();
}
const SceneObject* DesktopGame::pressedObject() const {
    return game_->mapper().pressedObject();
}
float DesktopGame::anisotropy() const {
    return game_->anisotropy();
}
float DesktopGame::renderScale() const {
    return game_->renderScale();
}
glm::ivec2 DesktopGame::sceneSize() const {
    return game_->sceneSize();
}
glm::ivec2 DesktopGame::windowSize() const {
    return game_->windowSize();
}
glm::vec3 DesktopGame::drawnPosition(const SceneObject& body) const {
    return game_->bodies().drawnPosition(body);
}
const DesktopAds& DesktopGame::ads() const {
    return game_->ads();
}
bool DesktopGame::fullscreen() {
    return game_->window().fullscreen();
}

} // namespace hr::desktop
