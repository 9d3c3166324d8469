#pragma once
// Keeps the race that runs: samples the player's horse's pose for a ghost to ride later, notes the
// race time at the finish line, and when a won race beats the best replay kept for its level (or
// there is none yet), saves it beside the preference store. The inputs themselves are recorded by
// the engine; this adds what a replay file needs beside them.
#include <string>
#include <utility>
#include <vector>

#include "platform/Registry.h"
#include "platform/Replay.h"

namespace hr {

class RaceStandings;

class ReplayKeeper : public Component {
public:
    static inline Ref<ReplayKeeper> instance;

    float poseInterval = 0.02f; // seconds between two poses: every physics step, so nothing is guessed
    bool saveBest = true;

    void onCreate() override;
    void onPhysicsTick() override { samplePoseIfDue(); }
    void onLateFrame() override;

    // The race so far as a replay file would hold it (the outcome is the caller's word); its poses
    // run up to this moment.
    Replay makeReplay(const std::string& outcome);
    float finishTime() const { return finishTime_; }
    int level() const { return level_; }
    bool savedBest() const { return savedBest_; }
    const std::vector<GhostPose>& poses() const { return poses_; }
    // Seconds of physics steps since this scene came in: the time base of poses, so a pose is
    // exactly where the horse stood after the step it was taken at.
    float sceneTime() const;

    // "Watch replay" on the results panel: the front end that can show a replay takes the request
    // (a headless run has none, and the button does nothing there).
    void WatchReplay() { watchRequested_ = true; }
    bool takeWatchRequest() { return std::exchange(watchRequested_, false); }

    static void reflect(TypeBuilder<ReplayKeeper>& t) {
        t.field("poseInterval", &ReplayKeeper::poseInterval)
            .field("saveBest", &ReplayKeeper::saveBest)
            .method("WatchReplay", &ReplayKeeper::WatchReplay);
    }

private:
    void samplePose();
    void samplePoseIfDue();
    void keepIfBest();
    void tell(const std::string& line);

    int level_ = 0;
    int horse_ = 0;
    float nextPose_ = 0.0f;
    float finishTime_ = -1.0f;
    bool decided_ = false;
    bool savedBest_ = false;
    bool watchRequested_ = false;
    std::vector<GhostPose> poses_;
    Ref<RaceStandings> standings_; // the race time at the line is its
};

} // namespace hr
