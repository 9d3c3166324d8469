#pragma once
// "Watch replay": the race just run, played again in a second engine of its own (a store in memory
// seeded with what the race found, no replays kept, no ghost), while the race's own scene waits
// untouched at its results panel. The player picks the camera (the race's chase camera, one beside
// the horse, one at the finish line), pauses, and plays at half, normal or double speed; at the end
// of the recording, or on Back, the results panel is there again as it was.
#include <memory>
#include <string>

#include "platform/Replay.h"
#include "session/Options.h"

namespace hr {
class Engine;
class GameSession;
class ReplayDriver;
} // namespace hr

namespace hr::desktop {

class ReplayViewer {
public:
    enum class View { Chase, Side, Finish };

    ReplayViewer(const Options& options, Replay replay);
    ~ReplayViewer();

    // False with a line in `error` when the replay cannot be played.
    bool start(std::string& error);
    // Plays `realSeconds` of the viewer's time at the chosen speed (nothing while paused).
    void advance(double realSeconds);
    bool finished() const { return finished_; }
    Engine& engine();

    View view = View::Chase;
    float speed = 1.0f;
    bool paused = false;

private:
    // The side and finish cameras move the replay scene's main camera after each frame; the chase
    // view leaves it to the race's own camera components.
    void placeCamera();

    Replay replay_;
    std::unique_ptr<GameSession> session_;
    std::unique_ptr<ReplayDriver> driver_;
    struct Statics;
    std::unique_ptr<Statics> saved_;
    double owedTicks_ = 0.0;
    int64_t pending_ = -1; // length of the frame set up and not yet run
    bool finished_ = false;
};

} // namespace hr::desktop
