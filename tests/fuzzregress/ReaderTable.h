#pragma once
// The fuzzed readers by name: a saved finding "<target>_<anything>" replays through its reader.
#include <string>

#include "../../fuzz/Readers.h"

namespace hr::fuzz {

struct Reader {
    const char* target; // the fuzzer's name, fuzz/corpus/<target>/
    std::string (*read)(const uint8_t*, size_t);
};

inline const Reader kReaders[] = {
    {"prefs_store", readPrefsStore},
    {"keybindings", readKeyBindings},
    {"animator_graph", readAnimatorGraph},
    {"nav_file", readNavFile},
    {"wav_clip", readWavClip},
    {"replay_file", readReplayFile},
    {"baked_content", readBakedContent},
};

inline const Reader* readerFor(const std::string& fileName) {
    for (const Reader& r : kReaders)
        if (fileName.rfind(std::string(r.target) + "_", 0) == 0) return &r;
    return nullptr;
}

} // namespace hr::fuzz
