#pragma once
// Rides the race the way a player would: holds Run, presses the on-screen turn buttons to follow
// the track's centreline, and presses Jump ahead of each hurdle. It reads what a player sees
// (where the horse is and where it is heading, the track ahead) and touches only the controls.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Object.h"

namespace hr {

class Button;
class Engine;
class Scene;
class TrackPath;

class Autopilot {
public:
    struct Settings {
        float lookAhead = 14.0f;       // metres along the centreline to aim at
        float turnThreshold = 2.5f;    // degrees between aim and heading before a press
        float jumpLeadSeconds = 0.42f; // take off this long before reaching a hurdle
        float jumpHoldSeconds = 0.3f;  // how long Jump stays held (extra lift)
        bool jumps = true;             // false: ride straight into every hurdle
        // Solid "hit" obstacles in the horse's way are passed this far to one side, the swerve
        // starting this many metres before them; false: ride straight through them.
        bool dodges = true;
        float dodgeClearance = 2.6f;
        float dodgeReach = 32.0f;
        // Skill below 1 makes a sloppy rider (all of it drawn from the game's one seeded
        // generator, so a run stays reproducible). With u = 1 - skill:
        float skill = 1.0f;
        float steerDelay = 0.0f;  // steering looked at only every u × this many seconds
        float steerSlack = 0.0f;  // u × this many degrees more before a turn press
        float missJumps = 0.0f;   // each hurdle's jump is left out with chance u × this
        float runPeriod = 2.0f;   // seconds; in each period Run is let go
        float runReleases = 0.0f; // with chance u × this
    };
    // The sloppy-rider figures from content (autopilot.json), at `skill`.
    static Settings withSkill(Engine& engine, float skill);

    explicit Autopilot(Engine& engine) : engine_(engine) {}
    Autopilot(Engine& engine, Settings s) : engine_(engine), settings_(s) {}

    // Call before each frame.
    void beforeFrame();

private:
    void reset();
    // Looked up once per scene: a scan of the scene every frame costs more than the race's rivals.
    void lookUp(Scene& scene);
    Engine& engine_;
    Settings settings_;
    uint64_t scene_ = 0; // Engine::sceneSerial of the scene the state below belongs to
    size_t nextHurdle_ = 0;
    float jumpUntil_ = -1.0f;
    float nextSteer_ = 0.0f;
    float nextRunDraw_ = 0.0f;
    bool runHeld_ = true;
    // Where the horse should be across the track (metres right of the centreline) at `along`.
    float lineAt(float along, float side) const;
    Ref<TrackPath> track_;
    size_t segment_ = static_cast<size_t>(-1); // where on the track the horse was last frame
    struct Obstacle {
        float along, side;
    };
    std::vector<Obstacle> obstacles_; // the level's solid hits, in track order
    Ref<Button> left_, right_;
    bool lookedUp_ = false;
};

} // namespace hr
