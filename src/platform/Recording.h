#pragma once
// The engine keeps a recording of the scene that runs: where the run stood when the scene came in
// (clock, physics accumulator, random generator, stored preferences) and the input record and real
// length of every frame since. Played back from that start on the same content, the frames give the
// same scene again, tick for tick.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/InputRecord.h"
#include "platform/Prefs.h"

namespace hr {

struct SceneStart {
    int64_t gameTicks = 0;
    int64_t realTicks = 0;
    uint64_t frame = 0;
    float timeScale = 1.0f;
    int64_t physicsAccumulator = 0;
    uint64_t randomState = 0;
    uint64_t randomIncrement = 0;
    std::map<std::string, PrefValue> prefs;

    bool operator==(const SceneStart&) const = default;
};

struct RecordedFrame {
    int64_t ticks = 0; // real length of the frame
    InputRecord input;
    uint32_t repeat = 1; // identical frames in a row (a paused race, a held button) are kept once

    bool operator==(const RecordedFrame&) const = default;
};

class SceneRecording {
public:
    // Beyond this many distinct frames (about an hour of play) the recording stops growing and says
    // so: a menu left open for a day must not eat memory.
    static constexpr size_t kMaxEntries = 250000;

    SceneStart start;
    std::vector<RecordedFrame> frames;
    bool truncated = false;

    void reset(SceneStart s) {
        start = std::move(s);
        frames.clear();
        truncated = false;
    }
    void add(int64_t ticks, const InputRecord& input);
    uint64_t frameCount() const;
    int64_t totalTicks() const;

    bool operator==(const SceneRecording&) const = default;
};

} // namespace hr
