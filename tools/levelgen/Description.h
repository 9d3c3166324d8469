#pragma once
// The committed level description (tools/levelgen/levels.json), read and checked. Every mistake
// throws a DescriptionError naming the file and the JSON path of the value at fault.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

namespace hr::levelgen {

class DescriptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fixed figures of a race that the time limits are worked out from.
struct RaceRules {
    double countdown = 5.71;    // spawn to release, counted inside the limit
    double referenceSpeed = 13; // a little under the run speed: turns, water, jumps
    double cruiseSpeed = 7;     // the horse with no input
    double runSpeed = 15;       // "Run" held
    // Medal times as factors on the reference run of the autopilot on the starter horse.
    double gold = 1.02, silver = 1.1, bronze = 1.2;
};

struct MaterialEntry {
    std::string name;
    glm::dvec4 color{1.0};
    std::string texture;
    glm::dvec2 tiling{1.0};
    std::optional<double> shininess;
    bool unlit = false;
};

struct EnvironmentEntry {
    std::string name;
    int firstLevel = 1, lastLevel = 1; // level numbers, 1-based, inclusive
    uint64_t seed = 1;
    std::string ground, track, fence, trunk, rock, stand, roof, hill;
    std::vector<std::string> crowns;
    int trees = 0, rocks = 0, hills = 0;
};

struct Segment {
    enum class Kind { Straight, Arc } kind = Kind::Straight;
    double length = 0; // straight
    double radius = 0; // arc
    double turn = 0;   // arc, degrees; positive turns right
};

enum class HurdleKind { Single, Double, Instantiate, Plain };
const char* hurdleTag(HurdleKind k);

struct HurdleEntry {
    double at = 0;
    HurdleKind kind = HurdleKind::Single;
    int gapSide = 1; // +1: the opening is on the right of the track, -1: on the left
};

struct WaterEntry {
    double at = 0; // where it begins
    double length = 0;
};

// A ditch of water across the track that the rivals leap: it splits their navigation mesh in two.
struct WaterJumpEntry {
    double at = 0; // where the water begins
    double length = 0;
};

struct HitEntry {
    double at = 0;
    double offset = 0;   // metres right of the centreline (negative: left)
    bool barrel = false; // else a rock
};

struct SaveEntry {
    double at = 0;
    double offset = 0;
};

struct LevelEntry {
    int number = 1;
    std::string name;
    double width = 16;
    std::vector<Segment> track;
    std::optional<double> length; // a closing straight makes the track exactly this long
    std::vector<HurdleEntry> hurdles;
    std::vector<WaterEntry> water;
    std::vector<WaterJumpEntry> waterJumps;
    std::vector<HitEntry> hits;
    std::vector<SaveEntry> saves;
    std::vector<std::string> rivals; // rival templates under content/Rivals, by difficulty
    double timeFactor = 1.3;
    int coins = 100;
};

struct Description {
    std::string file;
    RaceRules race;
    std::vector<MaterialEntry> materials;
    std::vector<EnvironmentEntry> environments;
    std::vector<LevelEntry> levels;
    // Finish times of the reference runs (reference.json beside the description, written by
    // `horserace levels --reference`); empty when there is none yet.
    std::string referenceFile;
    std::vector<double> referenceTimes;

    const MaterialEntry* material(const std::string& name) const;
    const EnvironmentEntry& environmentOf(int levelNumber) const;
};

// Reads and checks the shape and ranges of every value. Checks that need the track geometry
// (distances beyond the finish, crossing tracks) are made by the generator, with the same kind
// of message.
Description parseDescription(const nlohmann::json& j, const std::string& file);
Description loadDescription(const std::string& path);

} // namespace hr::levelgen
