#pragma once
// What the fuzzers of the game's other readers of outside bytes do with one input: the preference
// store file, keybindings.json, animator graphs, baked navigation meshes, sound clips, replays and the
// baked content pack. Each
// returns what went wrong (empty when the reader behaved), so the fuzzer aborts on it and the
// regression tests in tests/fuzzregress/ replay a saved input exactly as the fuzzer ran it.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "Harness.h"
#include "desktop/InputBindings.h"
#include "platform/Animator.h"
#include "platform/AudioClip.h"
#include "platform/BakedContent.h"
#include "platform/NavAgent.h"
#include "platform/NavMesh.h"
#include "platform/NavSurface.h"
#include "platform/Replay.h"
#include "platform/SqlitePrefs.h"
#include "race/GhostRider.h"

namespace hr::fuzz {

inline const std::string kBindingsFile = "keybindings.json";
inline const std::string kGraphFile = "animators/Fuzz.json";
inline const std::string kClipFile = "sounds/fuzz.wav";
inline const std::string kReplayFile = "replays/fuzz.hrreplay";

// A report or error that must stay one line of text.
inline bool oneLineOfText(const std::string& s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

inline std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes as the store file: it opens (or is moved aside byte for byte), says at most one line,
// serves and takes values, and reopens.
inline std::string readPrefsStore(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("hr-fuzz-prefs-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const fs::path file = dir / "prefs.sqlite";
    const std::string original(reinterpret_cast<const char*>(data), size);
    { std::ofstream(file, std::ios::binary) << original; }
    std::string problem;
    {
        std::vector<std::string> reports;
        auto opened = SqlitePrefs::open(file, [&](const std::string& l) { reports.push_back(l); });
        if (reports.size() > 1) problem = "more than one line: " + reports[0] + " / " + reports[1];
        for (auto& r : reports)
            if (!oneLineOfText(r)) problem = "a report that is not one line: " + r;
        if (opened.status == PrefsOpenStatus::Recovered && fileBytes(opened.movedTo) != original)
            problem = "the file moved aside is not the file that was there";
        const bool writable =
            opened.status == PrefsOpenStatus::Opened || opened.status == PrefsOpenStatus::Recovered;
        (void)opened.prefs->all();
        opened.prefs->setInt("coin", 123);
        if (opened.prefs->getInt("coin") != 123) problem = "a value set is not served";
        opened.prefs.reset();
        if (problem.empty() && writable) {
            reports.clear();
            auto again = SqlitePrefs::open(file, [&](const std::string& l) { reports.push_back(l); });
            if (again.prefs->getInt("coin") != 123) problem = "a saved value is gone after reopening";
            if (reports.size() > 1) problem = "more than one line on reopening: " + reports[0];
        }
    }
    fs::remove_all(dir, ec);
    return problem;
}

// The bytes as keybindings.json: parsed, or refused with one line naming the file and the place.
inline std::string readKeyBindings(const uint8_t* data, size_t size) {
    static const std::set<std::string> keys = {"Left", "Right", "Up",     "Down",       "A",  "D",   "W",
                                               "S",    "Space", "Escape", "Left Shift", "F3", "F11", "P"};
    static const std::set<std::string> pad = {"a",       "b",      "start",  "dpleft",
                                              "dpright", "leftx-", "leftx+", "righttrigger+"};
    desktop::BindingsCheck check{[](const std::string& k) { return keys.count(k) != 0; },
                                 [](const std::string& c) { return pad.count(c) != 0; }};
    try {
        desktop::Bindings b = desktop::parseBindings(std::string(reinterpret_cast<const char*>(data), size),
                                                     kBindingsFile, check);
        (void)b.toJson();
    } catch (const std::runtime_error& e) {
        const std::string m = e.what();
        if (m.rfind(kBindingsFile + ": ", 0) != 0 || !oneLineOfText(m)) return "error without the file: " + m;
    }
    return {};
}

// The bytes as an animator graph: refused at its place, or played on an animator for a while with
// its parameters pushed about.
inline std::string readAnimatorGraph(const uint8_t* data, size_t size) {
    if (jsonNesting(data, size) > kMaxJsonNesting) return {}; // refused before parsing, as content is
    const nlohmann::json j = nlohmann::json::parse(data, data + size, nullptr, false);
    if (j.is_discarded()) return {};
    std::shared_ptr<AnimatorGraph> graph;
    try {
        graph = AnimatorGraph::parse(j, kGraphFile);
    } catch (const LoadError& e) {
        return namesFileAndPath(e.what(), kGraphFile) ? std::string()
                                                      : "error without the place: " + std::string(e.what());
    }
    World w;
    Scene& scene = w.engine->newScene("Fuzz");
    Animator* a = scene.createObject("Animated").addComponent<Animator>();
    a->setController(graph);
    for (int frame = 0; frame < 30; ++frame) {
        for (const auto& p : graph->parameters) {
            if (p.type == AnimatorGraph::ParamType::Float) a->setFloat(p.id, frame % 2 ? 1e6f : 0.5f);
            if (p.type == AnimatorGraph::ParamType::Int) a->setInteger(p.id, frame);
            if (p.type == AnimatorGraph::ParamType::Bool) a->setBool(p.id, frame % 3 == 0);
            if (p.type == AnimatorGraph::ParamType::Trigger && frame % 5 == 0) a->setTrigger(p.name);
        }
        if (frame == 10 && !graph->states.empty()) a->play(graph->states.back().name, 0, 1e7f);
        w.engine->frameSeconds(frame == 20 ? 1000.0 : 1.0 / 60.0);
    }
    return {};
}

// The navigation file's checksum and key are recomputed for the scene below, so the input reaches
// the checks of the tiles themselves: whatever passes them goes to Detour and is walked on.
inline std::string readNavFile(const uint8_t* data, size_t size) {
    World w;
    Scene& scene = w.engine->newScene("Fuzz");
    SceneObject& track = scene.createObject("Track");
    track.transform().setPosition({0, -0.5f, 0});
    track.addComponent<NavSurface>()->setBox({10, 1, 60});
    auto& nav = scene.system<NavigationSystem>();
    nav.setBakedFilesEnabled(false);
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 24) {
        const uint64_t key = nav.contentKey();
        std::memcpy(bytes.data() + 8, &key, 8);
        uint64_t hash = 1469598103934665603ull; // FNV-1a over everything after the file header
        for (size_t i = 24; i < bytes.size(); ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
        std::memcpy(bytes.data() + 16, &hash, 8);
    }
    uint64_t key = 0;
    std::string error;
    if (!NavigationSystem::checkBakedData(bytes, key, error))
        return oneLineOfText(error) ? "" : "error: " + error;
    if (!nav.loadData(bytes)) return {};
    SceneObject& horse = scene.createObject("Horse");
    horse.transform().setPosition({0, 0, -20});
    NavAgent* agent = horse.addComponent<NavAgent>();
    agent->setDestination({0, 0, 20});
    glm::vec3 onMesh;
    nav.samplePosition({1, 0, 5}, onMesh);
    for (int i = 0; i < 20; ++i)
        w.engine->frameSeconds(1.0 / 30.0);
    return {};
}

// The bytes as a WAV clip: a clip whose samples match its frames, or one error naming the file.
inline std::string readWavClip(const uint8_t* data, size_t size) {
    try {
        auto clip = AudioClip::parseWav(std::span<const uint8_t>(data, size), kClipFile);
        if (clip->channels() < 1 || clip->sampleRate() <= 0 ||
            clip->frameCount() * size_t(clip->channels()) != clip->samples().size())
            return "a clip whose samples do not fill its frames";
        int64_t sum = 0;
        for (int16_t s : clip->samples())
            sum += s;
        (void)sum;
        (void)clip->length();
    } catch (const LoadError& e) {
        const std::string m = e.what();
        if (m.rfind(kClipFile + ": ", 0) != 0 || !oneLineOfText(m)) return "error without the file: " + m;
    }
    return {};
}

// The bytes as a replay file, with its length and checksum sealed again so mutations reach the
// payload's own checks: refused with one line naming the file, or a replay that writes back to
// itself and that a ghost rides.
inline std::string readReplayFile(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (bytes.size() >= 20 && std::memcmp(bytes.data(), "HRREPLAY", 8) == 0) {
        const auto length = static_cast<uint32_t>(bytes.size() - 20);
        const uint32_t crc = Replay::checksum(bytes.data() + 16, length);
        std::memcpy(bytes.data() + 12, &length, 4);
        std::memcpy(bytes.data() + bytes.size() - 4, &crc, 4);
    }
    Replay replay;
    try {
        replay = Replay::decode(bytes, kReplayFile);
    } catch (const ReplayError& e) {
        const std::string m = e.what();
        if (m.rfind(kReplayFile + ": ", 0) != 0 || !oneLineOfText(m)) return "error without the file: " + m;
        return {};
    }
    // What it reads, it writes the same way again (a kept best run is rewritten from what was read).
    const std::vector<uint8_t> once = replay.encode();
    if (Replay::decode(once, kReplayFile).encode() != once)
        return "a replay that does not read back as written";
    World w;
    Scene& scene = w.engine->newScene("Fuzz");
    auto* ghost = scene.createObject("Ghost").addComponent<GhostRider>();
    const float last = replay.poses.empty() ? 0.0f : replay.poses.back().time;
    ghost->ride(std::move(replay.poses));
    for (float t : {-1.0f, 0.0f, 0.5f, last * 0.5f, last, last + 1.0f, 1e30f, std::nanf("")})
        (void)ghost->poseAt(t);
    return {};
}

// A decode error must be one line starting "byte N: " with N inside the bytes given.
inline bool namesAByteWithin(const std::string& m, size_t size) {
    if (m.rfind("byte ", 0) != 0 || !oneLineOfText(m)) return false;
    size_t i = 5, n = 0, digits = 0;
    for (; i < m.size() && m[i] >= '0' && m[i] <= '9' && digits < 20; ++i, ++digits)
        n = n * 10 + size_t(m[i] - '0');
    return digits > 0 && i + 1 < m.size() && m[i] == ':' && m[i + 1] == ' ' && n <= size;
}

// A decoded tree bakes again to bytes that decode to the same bytes once more.
inline std::string bakesBackTheSame(const nlohmann::json& tree) {
    std::vector<uint8_t> once;
    encodeBakedValue(tree, once);
    std::vector<uint8_t> twice;
    encodeBakedValue(decodeBakedValue(once.data(), once.size()), twice);
    return once == twice ? std::string() : "a tree that does not bake back as it decoded";
}

// The pack's index and payload hashes sealed again, and each entry's source hash set to that of its
// own name (the lookups below pass the name as the source bytes), so mutations reach the index
// entries and the payloads rather than stopping at a hash. Returns the names in the index.
inline std::vector<std::string> resealBakedPack(std::vector<uint8_t>& b) {
    std::vector<std::string> names;
    if (b.size() < 24 || std::memcmp(b.data(), "HRBC", 4) != 0) return names;
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    auto u64 = [&](size_t at) {
        uint64_t v;
        std::memcpy(&v, b.data() + at, 8);
        return v;
    };
    auto put64 = [&](size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); };
    const size_t indexEnd = 24 + std::min<size_t>(u32(12), b.size() - 24);
    size_t at = 24;
    for (uint32_t i = 0, count = u32(8); i < count && indexEnd - at >= 4; ++i) {
        const uint32_t n = u32(at);
        if (indexEnd - at - 4 < uint64_t(n) + 32) break;
        const std::string name(reinterpret_cast<const char*>(b.data() + at + 4), n);
        const size_t e = at + 4 + n;
        put64(e, bytesHash(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
        const uint64_t offset = u64(e + 8), length = u64(e + 16);
        if (offset <= b.size() && length <= b.size() - offset)
            put64(e + 24, bytesHash(b.data() + offset, size_t(length)));
        names.push_back(name);
        at = e + 32;
    }
    put64(16, bytesHash(b.data() + 24, indexEnd - 24));
    return names;
}

// The bytes as one baked value: a tree, or one line naming the byte. Then as a whole pack on disk:
// usable, or refused with one line naming the file and the byte; and each lookup a tree, a miss,
// or one line naming the file and the byte.
inline std::string readBakedContent(const uint8_t* data, size_t size) {
    try {
        const nlohmann::json tree = decodeBakedValue(data, size);
        if (std::string p = bakesBackTheSame(tree); !p.empty()) return p;
    } catch (const std::runtime_error& e) {
        if (!namesAByteWithin(e.what(), size))
            return "a value error without its byte: " + std::string(e.what());
    }

    namespace fs = std::filesystem;
    const fs::path file =
        fs::temp_directory_path() / ("hr-fuzz-baked-" + std::to_string(::getpid()) + ".bin");
    std::vector<uint8_t> bytes(data, data + size);
    const std::vector<std::string> names = resealBakedPack(bytes);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::string problem;
    {
        BakedContent pack(file);
        const std::string& err = pack.error();
        if (!pack.usable()) {
            if (err.rfind(file.string() + ": ", 0) != 0 || !oneLineOfText(err) ||
                (err.find(" at byte ") == std::string::npos &&
                 err.find(": format version ") == std::string::npos))
                problem = "a pack refused without the file and the byte: " + err;
        } else if (!err.empty()) {
            problem = "a usable pack with an error: " + err;
        }
        BakedContent::Miss miss = BakedContent::Miss::None;
        std::string why;
        const std::vector<uint8_t> other = {'{', '}'};
        if (problem.empty() && pack.find("\x01 not in any pack", other, miss, why))
            problem = "a file found that the pack does not hold";
        for (size_t i = 0; i < names.size() && i < 8 && problem.empty(); ++i) {
            const std::vector<uint8_t> source(names[i].begin(), names[i].end());
            const std::optional<nlohmann::json> tree = pack.find(names[i], source, miss, why);
            if (tree) {
                problem = bakesBackTheSame(*tree);
            } else if (pack.usable() && miss != BakedContent::Miss::Damaged) {
                problem = "an entry of the index missed as not baked or changed";
            } else if (miss == BakedContent::Miss::Damaged &&
                       (why.rfind(file.string() + ": ", 0) != 0 || !oneLineOfText(why) ||
                        why.find(" at byte ") == std::string::npos)) {
                problem = "a damaged entry without the file and the byte: " + why;
            }
        }
    }
    std::error_code ec;
    fs::remove(file, ec);
    return problem;
}

} // namespace hr::fuzz
