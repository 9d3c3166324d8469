#include "desktop/DesktopGameImpl.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "race/ReplayKeeper.h"

namespace hr::desktop {

using Game = DesktopGame::Game;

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
    // One row where the window is wide enough for all of it (about 830 px), else a row per group:
    // on a narrow window the speeds and Back would run off its right edge.
    const bool oneRow = io.DisplaySize.x >= 880.0f;
    auto group = [&] {
        if (oneRow) {
            ImGui::Text("  ");
            ImGui::SameLine();
        } else {
            ImGui::NewLine();
        }
    };
    // Where the buttons are drawn, together (the window itself is kept on screen even when its
    // buttons are not).
    ImVec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
    auto grow = [&] {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        lo = ImVec2(std::min(lo.x, a.x), std::min(lo.y, a.y));
        hi = ImVec2(std::max(hi.x, b.x), std::max(hi.y, b.y));
    };
    ImGui::Text("REPLAY");
    ImGui::SameLine();
    auto choice = [&](const char* label, bool on) {
        if (on) ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0.85f, 0.55f, 0.15f, 1.0f));
        bool pressed = ImGui::Button(label, ImVec2(72, 34));
        grow();
        if (on) ImGui::PopStyleColor();
        ImGui::SameLine();
        return pressed;
    };
    if (choice("Chase", v.view == ReplayViewer::View::Chase)) v.view = ReplayViewer::View::Chase;
    if (choice("Side", v.view == ReplayViewer::View::Side)) v.view = ReplayViewer::View::Side;
    if (choice("Finish", v.view == ReplayViewer::View::Finish)) v.view = ReplayViewer::View::Finish;
    group();
    if (choice(v.paused ? "Play" : "Pause", v.paused)) v.paused = !v.paused;
    if (choice("0.5x", v.speed == 0.5f)) v.speed = 0.5f;
    if (choice("1x", v.speed == 1.0f)) v.speed = 1.0f;
    if (choice("2x", v.speed == 2.0f)) v.speed = 2.0f;
    group();
    if (ImGui::Button("Back to results", ImVec2(150, 34))) leaveViewer_ = true; // once the frame is drawn
    grow();
    replayBar_ = {lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
    ImGui::End();
}

} // namespace hr::desktop
