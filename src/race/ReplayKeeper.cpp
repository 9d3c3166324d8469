#include "race/ReplayKeeper.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "locomotion/MyBaseController.h"
#include "platform/AppServices.h"
#include "platform/CharacterMotor.h"
#include "platform/Engine.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/RaceStandings.h"

namespace hr {

// A file the player keeps that could not be used or written: one line, in the log and on stderr,
// as the preference store does; the race goes on.
void ReplayKeeper::tell(const std::string& line) {
    engine().log().write("replay", line);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void ReplayKeeper::onCreate() {
    instance.reset(this);
    level_ = PlayerPrefsManager::CurrentLevel();
    horse_ = prefs().getInt(PrefKeys::kCurrentPlayerSelect, 0);
}

float ReplayKeeper::sceneTime() const {
    return engine().scenePhysicsTime();
}

// Each physics tick sees the horse where the step before left it; the frame's end sees its last
// step. So poses follow the steps however few frames a slow machine draws.
void ReplayKeeper::samplePoseIfDue() {
    float t = sceneTime();
    if (t < nextPose_) return;
    samplePose();
    nextPose_ = t + poseInterval - 1e-4f; // steps land on the interval, give or take rounding
}

void ReplayKeeper::onLateFrame() {
    GameManager* gm = GameManager::inst.get();
    if (!gm) return;
    samplePoseIfDue();
    if (finishTime_ < 0.0f) {
        if (!standings_) standings_.reset(scene().findComponent<RaceStandings>());
        if (standings_ && standings_->playerFinished()) finishTime_ = standings_->finishTime();
    }
    if (!decided_ && gm->levelCompletePanel && gm->levelCompletePanel->activeSelf()) {
        decided_ = true;
        if (saveBest) keepIfBest();
    }
}

void ReplayKeeper::samplePose() {
    GameManager* gm = GameManager::inst.get();
    MyBaseController* horse = gm ? gm->horseController.get() : nullptr;
    if (!horse) return;
    GhostPose p;
    p.time = sceneTime();
    const Transform& tr = horse->transform();
    p.position = tr.position();
    p.heading = tr.heading();
    if (auto* rb = horse->getComponent<RigidBody>()) {
        glm::vec3 v = rb->velocity();
        p.speed = std::sqrt(v.x * v.x + v.z * v.z);
    }
    if (auto* m = horse->motor()) p.grounded = m->isGrounded();
    poses_.push_back(p);
}

Replay ReplayKeeper::makeReplay(const std::string& outcome) {
    if (poses_.empty() || poses_.back().time < sceneTime()) samplePose();
    Replay r;
    r.gameVersion = AppServices::version();
    r.contentHash = engine().contentHash();
    r.level = level_;
    r.horse = horse_;
    r.seed = engine().seed();
    r.outcome = outcome;
    r.finishTime = finishTime_;
    r.run = engine().recording();
    r.poses = poses_;
    return r;
}

void ReplayKeeper::keepIfBest() {
    const std::string& dir = engine().saveDirectory();
    if (dir.empty() || finishTime_ < 0.0f || engine().recording().truncated) return;
    std::string path = bestReplayPath(dir, level_);
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) {
        try {
            Replay old = Replay::load(path);
            old.checkPlayable(path, AppServices::version(), engine().contentHash());
            if (old.finishTime >= 0.0f && old.finishTime <= finishTime_) return;
        } catch (const ReplayError& e) {
            // One that cannot be raced against any more (the ghost has said so): this run takes its place.
            engine().log().write("replay", std::string(e.what()) + ": replaced by this run");
        }
    }
    std::string error;
    if (makeReplay("win").save(path, error)) {
        savedBest_ = true;
        engine().log().write("replay",
                             "best run of level index " + std::to_string(level_) + " kept in " + path);
    } else {
        tell(error);
    }
}

} // namespace hr
