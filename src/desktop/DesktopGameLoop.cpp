#include "desktop/DesktopGameImpl.h"

#include <imgui_impl_sdl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/TextEscape.h"

namespace hr::desktop {

using Game = DesktopGame::Game;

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
    // Presses are found in the layout the last picture was drawn with; a window that changed size
    // since (fitted to the screen, resized) gets one for its new size first, or a press would be
    // looked up where the controls were (a finger's place comes as a fraction of the new size).
    auto relayout = [&] {
        logical = glm::vec2(window_.size());
        if (logical == layout_.windowSize() || !shown().hasScene()) return;
        layout_.build(shown().scene(), logical);
        if (viewer_) layout_.dropControls();
    };
    relayout();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) running = false;
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) relayout();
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

} // namespace hr::desktop
