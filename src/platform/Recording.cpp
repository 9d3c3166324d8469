/*
 * Stores frames run-length encoded; the totals multiply the repeats back in.
 */
#include "platform/Recording.h"

namespace hr {

void SceneRecording::add(int64_t ticks, const InputRecord& input) {
    if (truncated) return;
    if (!frames.empty()) {
        RecordedFrame& last = frames.back();
        // A frame with clicks always gets its own entry, even when it equals the last one.
        if (last.ticks == ticks && last.input == input && input.clicks.empty() && last.repeat < UINT32_MAX) {
            ++last.repeat;
            return;
        }
    }
    // Checked after merging, so a full recording can still lengthen its last entry.
    if (frames.size() >= kMaxEntries) {
        truncated = true;
        return;
    }
    frames.push_back({ticks, input, 1});
}

uint64_t SceneRecording::frameCount() const {
    uint64_t n = 0;
    for (const auto& f : frames)
        n += f.repeat;
    return n;
}

int64_t SceneRecording::totalTicks() const {
    int64_t n = 0;
    for (const auto& f : frames)
        n += f.ticks * int64_t(f.repeat);
    return n;
}

} // namespace hr
