/*
 * Feeds a recorded race back to the engine in a fixed order: prepare(), load(), then next() for
 * each frame until it returns nothing. A ReplayError is thrown once the run is seen to differ from
 * its recording.
 */
#include "session/ReplayDriver.h"

#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

ReplayDriver::ReplayDriver(Engine& engine, Prefs& scratch, const Replay& replay, std::string name)
    : engine_(engine), scratch_(scratch), replay_(replay), name_(std::move(name)) {}

void ReplayDriver::prepare() {
    const SceneStart& start = replay_.run.start;
    // Everything in this store is lost, so it must be one kept for the replay.
    scratch_.deleteAll();
    for (const auto& [key, value] : start.prefs) {
        if (const int* i = std::get_if<int>(&value))
            scratch_.setInt(key, *i);
        else
            scratch_.setFloat(key, std::get<float>(value));
    }
    PlayerPrefsManager::setCurrentLevel(replay_.level);
    engine_.restoreStart(start);
}

void ReplayDriver::load() {
    const SceneStart& start = replay_.run.start;
    engine_.scenes().loadNow("GamePlay");
    if (!(engine_.recording().start == start))
        throw ReplayError(name_ + ": the race does not start as it was recorded");
    entry_ = 0;
    repeat_ = 0;
    played_ = 0;
}

std::optional<int64_t> ReplayDriver::next() {
    const auto& frames = replay_.run.frames;
    // Equal frames are stored once with a count: with repeats 2 and 1, the calls play entries 0, 0
    // and 1, and the fourth returns nullopt.
    if (entry_ < frames.size() && repeat_ >= frames[entry_].repeat) {
        ++entry_;
        repeat_ = 0;
    }
    if (entry_ >= frames.size()) return std::nullopt;
    const RecordedFrame& f = frames[entry_];
    ++repeat_;
    ++played_;
    Input& in = engine_.input();
    in.restore(f.input);
    const auto& objects = engine_.scene().objects();
    // Clicks are indexes into the scene's object list, so a changed list shows up here as a
    // missing button.
    for (uint32_t index : f.input.clicks) {
        Button* b = index < objects.size() ? objects[index]->getComponent<Button>() : nullptr;
        if (!b || !b->click())
            throw ReplayError(name_ + ": the race left its recording at frame " + std::to_string(played_) +
                              " (a recorded press finds no button)");
    }
    return f.ticks;
}

} // namespace hr
