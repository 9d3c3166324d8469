/*
 * Draws one frame and reads it back for screenshots. The 3D scene goes first, possibly at a
 * reduced resolution, then the game's UI and the advertising card at full size, and ImGui last on
 * top. The figures gathered on the way become stats_ at the end of render(), which the overlay and
 * printStats() read later. saveScreenshot() reads the framebuffer render() drew into, so it must
 * follow a render of the same size.
 */
#include "desktop/DesktopGameImpl.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/Engine.h"
#include "platform/Scene.h"

namespace hr::desktop {

namespace fs = std::filesystem;

using Game = DesktopGame::Game;

void Game::render(glm::ivec2 pixels, glm::vec2 logical, bool withOverlay) {
    FrameStats st;
    const bool gui = (withOverlay || viewer_) && imgui_;
    Engine& engine = shown();
    Scene& scene = engine.scene();
    int loads = engine.scenes().loadsCompleted();
    // The collector, batcher and body poses carry state from frame to frame that belongs to one
    // loaded scene. The address alone does not prove it is the same one, since a reload may leave
    // it unchanged, so the load count is compared too. Switching between the game and a replay
    // also lands here when their scenes differ.
    if (&scene != lastScene_ || loads != lastLoads_) {
        collector_.reset();
        batcher_.reset();
        bodies_.reset();
        lastScene_ = &scene;
        lastLoads_ = loads;
    }
    const GLuint out = screenshotMode_ ? fbo_.get() : 0;
    if (splashFirst_) {
        SceneRenderer::clear(pixels);
    } else {
        // The scene is drawn at scenePixels, and finish() completes the picture in the output.
        // Planning needs the collected items and drawing needs the plan, so collect, plan and draw
        // must stay in this order. The aspect ratio comes from the full-size output, with the
        // height held to at least 1 against division by zero.
        const glm::ivec2 scenePixels = sceneTarget_.begin(pixels, sceneRenderer_.renderScale(), out);
        // A replay's bodies are drawn where its steps leave them: the in-between poses follow the
        // game's.
        collector_.collect(scene, float(pixels.x) / float(std::max(1, pixels.y)),
                           viewer_ ? nullptr : &bodies_);
        batcher_.plan(collector_.items());
        sceneRenderer_.draw(collector_, batcher_, scenePixels, st);
        sceneTarget_.finish(pixels, out);
    }
    layout_.build(scene, logical);
    // A replay only answers its own bar; the race's steering and pause buttons would lie under it.
    if (viewer_) layout_.dropControls();
    // The UI covers the whole output, whatever viewport the scene pass used.
    glViewport(0, 0, pixels.x, pixels.y);
    ui_.begin(logical);
    // No pointer is read before the input starts (after the splash is up).
    ui_.canvas(layout_, mapper_ ? mapper_->pressedObject() : nullptr,
               mapper_ ? mapper_->hoveredObject() : nullptr);
    ui_.immediate(engine.gui(), mapper_ ? mapper_->mouse() : glm::vec2(-1.0f));
    ui_.adCard(ads_);
    ui_.flush(st);
    // This condition must match the one around ImGui::Render() below, as each NewFrame needs its
    // Render. The overlay's condition implies it, so its window always falls inside a started
    // ImGui frame.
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
        // Frame times are in seconds: an average of 0.02 shows as 50.0 fps and 20.00 ms. With no
        // times yet both read 0.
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
        // These are the previous frame's figures; this frame's are still being counted in st, and
        // ImGui's own draws are added only after this window is built.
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
    // A replay is dropped only now because engine and scene, used throughout this method, may
    // belong to it.
    if (leaveViewer_) {
        leaveViewer_ = false;
        viewer_.reset();
    }
}

bool Game::saveScreenshot(const std::string& path, glm::ivec2 size) {
    std::vector<uint8_t> px(size_t(size.x) * size_t(size.y) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_.get());
    // GL_BACK names a buffer of the window's own framebuffer, so it is selected only when there is
    // no off-screen one.
    if (!fbo_.get()) glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.x, size.y, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    std::vector<uint8_t> flipped(px.size());
    size_t row = size_t(size.x) * 4;
    // OpenGL returns the bottom row first and PNG wants the top row first: at height 720, output
    // row 0 comes from row 719. Alpha is forced to 255 so that blending leaves no see-through
    // spots in the image.
    for (int y = 0; y < size.y; ++y) {
        std::copy_n(&px[size_t(size.y - 1 - y) * row], row, &flipped[size_t(y) * row]);
        for (size_t x = 3; x < row; x += 4)
            flipped[size_t(y) * row + x] = 255;
    }
    std::error_code ec;
    fs::path dir = fs::path(path).parent_path();
    // The error code keeps this call from throwing; a folder that could not be made shows up as a
    // failed write below.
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
    // Flushed at once so the line appears promptly even when stdout is a pipe.
    std::fflush(stdout);
}

} // namespace hr::desktop
