#pragma once
// The ghost: a translucent horse that rides the best run kept for the level, beside the player.
// It is drawn only: its template has no body, collider, controller or sound, it is in no rival list,
// and it is placed from the poses stored in the replay file (no second world is simulated), so the
// race runs exactly as it would without it. Shown from the first race after a win on the level,
// unless the player has turned ghosts off (store key "ghost_horse", 1 by default, 0: off). Also
// writes the gap to the ghost on the HUD: how much earlier or later the ghost passed the point of
// the track where the player is now.
#include <string>
#include <vector>

#include "platform/Prefab.h"
#include "platform/Registry.h"
#include "platform/Replay.h"
#include "platform/Text.h"

namespace hr {

class Animator;
class TrackPath;

class GhostRider : public Component {
public:
    static constexpr const char* kSettingKey = "ghost_horse";

    Prefab ghost;             // the ghost's look ("Horse/Ghost")
    Ref<Text> gapText;        // HUD line with the gap; hidden while there is none to show
    float gallopSpeed = 7.0f; // ground speed at which the ghost's legs reach a full gallop

    static bool enabledIn(Prefs& prefs) { return prefs.getInt(kSettingKey, 1) != 0; }

    void onCreate() override;
    void onStart() override;
    void onLateFrame() override;

    // The poses it rides, or none (no best run, ghosts off, a file that cannot be used).
    void ride(std::vector<GhostPose> poses);
    bool riding() const { return ghostObject_ && !poses_.empty(); }
    SceneObject* ghostObject() const { return ghostObject_.get(); }
    // Where the ghost is at `time` (seconds of game time since the scene came in).
    GhostPose poseAt(float time) const;
    // Seconds the player is behind the ghost at the player's place on the track (negative: ahead);
    // false when there is nothing to compare.
    bool gap(float& seconds) const;

    static void reflect(TypeBuilder<GhostRider>& t) {
        t.field("ghost", &GhostRider::ghost)
            .field("gapText", &GhostRider::gapText)
            .field("gallopSpeed", &GhostRider::gallopSpeed);
    }

private:
    float sceneTime() const;
    void place(const GhostPose& p);
    void showGap();

    int level_ = 0;
    std::vector<GhostPose> poses_;
    std::vector<float> along_; // distance along the track of each pose, never falling
    Ref<SceneObject> ghostObject_;
    Ref<Animator> animator_;
    Ref<TrackPath> track_;
    mutable size_t cursor_ = 0;
};

} // namespace hr
