#pragma once
// A replay file: one recorded race (its scene recording), what it was raced on (level, horse, seed,
// content, game version), how it ended, and the player's horse's poses for a ghost to ride.
//
// The file is ours: "HRREPLAY", a format number, the payload's length, the payload, and a CRC-32
// of the payload. A file that is not one, is damaged, is of a newer format, or was recorded by
// another game version or on other content is refused with one line naming it.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Recording.h"

namespace hr {

class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the player's horse was a number of seconds of physics steps after the scene came in.
struct GhostPose {
    float time = 0.0f;
    glm::vec3 position{0.0f};
    float heading = 0.0f; // yaw in degrees
    float speed = 0.0f;   // ground speed, for the gallop's pace
    bool grounded = true;

    bool operator==(const GhostPose&) const = default;
};

struct Replay {
    static constexpr uint32_t kFormat = 1;
    static constexpr size_t kMaxFileBytes = 64u << 20;
    // What the recorded input may take once read: a few bytes on disk can stand for a frame holding
    // many button names, so the file's size alone does not bound it.
    static constexpr size_t kMaxInputBytes = 128u << 20;

    std::string gameVersion;
    uint64_t contentHash = 0;
    int level = 0;
    int horse = 0;
    uint64_t seed = 0;
    std::string outcome;      // as the race report names it: "win", "time-out", ...
    float finishTime = -1.0f; // race time at the finish line; negative: did not finish
    SceneRecording run;
    std::vector<GhostPose> poses;

    bool operator==(const Replay&) const = default;

    std::vector<uint8_t> encode() const;
    // `name` goes into the error; throws ReplayError.
    static Replay decode(const std::vector<uint8_t>& bytes, const std::string& name);
    // The CRC-32 a file carries after its payload.
    static uint32_t checksum(const uint8_t* data, size_t size);

    // Written whole to a temporary file beside it, synced, then renamed over: a kill at any moment
    // leaves the old file or the new one, never half of one. False with a line in `error`.
    bool save(const std::string& path, std::string& error) const;
    // Throws ReplayError naming the file.
    static Replay load(const std::string& path);
    // Refuses a replay this game cannot play exactly: another version or other content.
    void checkPlayable(const std::string& name, const std::string& version, uint64_t content) const;
};

// A hash of every file under the content folder (paths and bytes): two runs on the same content
// agree, any change to a scene, template, level or sound changes it.
uint64_t contentHash(const std::string& contentRoot);

// Replays kept beside the preference store: the best run of each level.
std::string bestReplayPath(const std::string& saveDirectory, int level);

} // namespace hr
