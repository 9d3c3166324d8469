/*
 * Connects the command line and the test-facing DesktopGame class to Game, which does the work. A
 * normal run goes through runDesktopGame(), where run() sets up and then hands over to one of
 * three modes. DesktopGame instead leaves the loop to its caller, who calls open() once and then
 * frame() repeatedly. Both paths share the same setup() and the same teardown.
 */
#include "desktop/DesktopGameImpl.h"

#include <CLI/CLI.hpp>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

namespace hr::desktop {

using Game = DesktopGame::Game;

Game::~Game() {
    // ImGui's backends shut down before the context they are attached to is destroyed. When ImGui
    // was not started there is nothing to undo.
    if (imgui_) {
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
    }
    // The scene goes before the audio output its sources talk to; both go before SDL.
    session_.reset();
}

DesktopResult Game::run() {
    DesktopResult r;
    if (!setup(r)) return r;
    // Screenshot mode wins over the frame benchmark when both are asked for; without either the
    // game is interactive.
    r.exitCode = screenshotMode_          ? runScreenshot()
                 : flags_.benchFrames > 0 ? runFrameBench()
                                          : runInteractive();
    return r;
}

void addDesktopFlags(CLI::App& app, DesktopFlags& flags) {
    app.add_flag("--stats", flags.stats, "draw calls and triangles per frame (on stdout) and the overlay");
    app.add_flag("--fullscreen", flags.fullscreen, "start in fullscreen");
    app.add_flag("--gles", flags.gles, "draw with OpenGL ES 3.0, as the phone does");
    // The range check rejects an explicit 0, so the field's 0 keeps meaning that the renderer
    // picks the scale.
    app.add_option("--render-scale", flags.renderScale,
                   "the 3D scene's resolution as a fraction of the window's, 0.25..1 (default 1, 0.5 on a "
                   "software renderer); the menus and HUD stay sharp")
        ->check(CLI::Range(0.25f, 1.0f));
    // A CLI11 validator reports success with an empty string and failure with the message to
    // print.
    const CLI::Validator shapes(
        [](std::string& v) {
            return v.empty() || v == "portrait" || v == "landscape" ? "" : "expected portrait or landscape";
        },
        "portrait|landscape");
    // The value is optional, so a bare --phone passes the check and ends up as Portrait, like
    // every accepted value other than landscape.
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
// Defined here because the header only declares Game, and unique_ptr needs the complete type to
// delete it.
DesktopGame::~DesktopGame() = default;
bool DesktopGame::open(DesktopResult& r) {
    return game_->setup(r);
}
// The exit code is dropped; the caller only learns whether to go on.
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
glm::vec4 DesktopGame::replayBar() const {
    return game_->replayBar();
}

} // namespace hr::desktop
