#pragma once
// Who leads the race: every horse's progress along the track's centreline, the player's placing
// among the rivals (live, and frozen at the finish line), and the race time at the player's
// crossing. It writes the placing label ("2nd / 4") and the progress strip's markers when the
// scene gives it them.
#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "race/ProgressStrip.h"

namespace hr {

class TrackPath;
class RacingLine;

class RaceStandings : public Component {
public:
    // Scene data.
    Ref<Text> placingText;
    Ref<ProgressStrip> strip;

    struct Runner {
        std::string name;
        bool player = false;
        float progress = 0.0f; // metres along the centreline
        bool finished = false;
        int finishOrder = 0;     // 1 = first across the line; 0 = not yet
        float finishTime = 0.0f; // race time at the crossing
    };

    void onLateFrame() override;

    // The horses in race order: those across the line by their crossing, then the rest by progress
    // (level ones in spawn order).
    std::vector<Runner> runners() const;
    // 1-based placing of the player now (0 before the horse is spawned).
    int placing() const;
    // Placing and race time at the player's crossing; 0 and a negative time before it.
    int finishPlacing() const { return finishPlacing_; }
    float finishTime() const { return finishTime_; }
    bool playerFinished() const { return finishPlacing_ > 0; }
    // Horses in the race: the player and every rival.
    int field() const { return static_cast<int>(horses_.size()); }

    // "1st", "2nd", "3rd", "4th", ... "11th", "12th", "13th", "21st".
    static std::string ordinal(int n);

    static void reflect(TypeBuilder<RaceStandings>& t) {
        t.field("placingText", &RaceStandings::placingText).field("strip", &RaceStandings::strip);
    }

private:
    struct Tracked {
        Ref<SceneObject> object;
        Runner runner;
        size_t segment = static_cast<size_t>(-1); // the track segment it was nearest last frame
        Ref<RacingLine> line; // a rival's line, which asks the track about the same place next frame
    };
    void collect();
    void rank();
    void show();

    Ref<TrackPath> track_;
    std::vector<Tracked> horses_; // the player first, then the rivals in spawn order
    size_t rivalsSeen_ = 0;       // entries of the spawner's list looked at so far
    // Indices into horses_ in race order, kept from frame to frame: the order barely changes, so
    // putting it right is a pass over it.
    std::vector<size_t> order_;
    int shownPlacing_ = 0; // what the label says, to write it only when it changes
    int shownField_ = 0;
    int crossed_ = 0;
    int finishPlacing_ = 0;
    float finishTime_ = -1.0f;
};

} // namespace hr
