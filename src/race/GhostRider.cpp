/*
 * Replays the stored best run of the level as a horse that is only drawn, and shows the time gap
 * to it. `onStart` loads and checks the replay and hands its poses to `ride`, which stores them,
 * measures each one's distance along the track and creates the horse hidden. Each late frame then
 * looks up the pose for the current scene time, places the horse and refreshes the gap text. Pose
 * times and `sceneTime` must share one clock, since both the look-up and the gap compare them
 * directly.
 */
#include "race/GhostRider.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "locomotion/MyBaseController.h"
#include "platform/Animator.h"
#include "platform/AppServices.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/TrackPath.h"

namespace hr {

void GhostRider::onCreate() {
    level_ = PlayerPrefsManager::CurrentLevel();
}

float GhostRider::sceneTime() const {
    return engine().scenePhysicsTime();
}

void GhostRider::onStart() {
    // Hidden before the early returns below, so a race without a ghost shows no gap line.
    if (gapText) gapText->sceneObject().setActive(false);
    const std::string& dir = engine().saveDirectory();
    if (dir.empty() || !enabledIn(prefs())) return;
    std::string path = bestReplayPath(dir, level_);
    std::error_code ec;
    // The overload taking an error code does not throw when the check fails; a failure counts as
    // no replay.
    if (!std::filesystem::exists(path, ec)) return;
    try {
        Replay best = Replay::load(path);
        best.checkPlayable(path, AppServices::version(), engine().contentHash());
        // Thrown so that a replay of another level ends in the same handler as a file that fails
        // to load.
        if (best.level != level_)
            throw ReplayError(path + ": a replay of level index " + std::to_string(best.level));
        ride(std::move(best.poses));
    } catch (const ReplayError& e) {
        // No ghost this race; the file stays until a better run replaces it.
        engine().log().write("replay", e.what());
        std::fprintf(stderr, "%s\n", e.what());
    }
}

// Can be called again: old poses and distances are dropped, and an existing ghost object is
// reused. An empty list leaves `riding()` false, which stops the per-frame work.
void GhostRider::ride(std::vector<GhostPose> poses) {
    poses_ = std::move(poses);
    cursor_ = 0;
    along_.clear();
    if (poses_.empty()) return;
    track_.reset(scene().findComponent<TrackPath>());
    if (TrackPath* track = track_.get()) {
        // `along_` holds the furthest distance reached so far, one entry per pose: 10, 14, 13, 17
        // is stored as 10, 14, 14, 17. `gap` runs a binary search on it, which needs this order.
        float furthest = -1e30f;
        for (const GhostPose& p : poses_)
            along_.push_back(furthest = std::max(furthest, track->distanceAlong(p.position)));
    }
    if (!ghostObject_ && ghost) {
        const GhostPose& first = poses_.front();
        ghostObject_.reset(
            scene().instantiate(ghost, first.position, math::fromEuler({0.0f, first.heading, 0.0f})));
        if (ghostObject_) {
            animator_.reset(ghostObject_->getComponent<Animator>());
            ghostObject_->setActive(false); // until its run reaches the spawn
        }
    }
}

// Times before the first pose give the first pose and times after the last give the last; between
// two poses the result is blended.
GhostPose GhostRider::poseAt(float time) const {
    if (poses_.empty()) return {};
    // Frames move forward in time: walk from where the last look-up ended, search after a jump.
    if (cursor_ >= poses_.size() || poses_[cursor_].time > time) cursor_ = 0;
    // If the pose eight places ahead is already due, a binary search replaces the step-by-step
    // walk.
    if (cursor_ + 8 < poses_.size() && poses_[cursor_ + 8].time <= time) {
        auto it = std::upper_bound(poses_.begin(), poses_.end(), time,
                                   [](float t, const GhostPose& p) { return t < p.time; });
        // The search finds the first pose later than `time`, so the one before it is current. For
        // pose times 0, 1, 2 and time 1.5 it finds index 2 and the cursor becomes 1.
        cursor_ = it == poses_.begin() ? 0 : size_t(it - poses_.begin()) - 1;
    }
    while (cursor_ + 1 < poses_.size() && poses_[cursor_ + 1].time <= time)
        ++cursor_;
    const GhostPose& a = poses_[cursor_];
    if (cursor_ + 1 >= poses_.size() || time <= a.time) return a;
    const GhostPose& b = poses_[cursor_ + 1];
    // Between poses at 2.0 and 2.5, time 2.2 gives 0.4: position and speed move 40% of the way,
    // and `grounded`, which cannot be blended, comes from the nearer pose.
    float f = (time - a.time) / std::max(b.time - a.time, 1e-6f);
    GhostPose p;
    p.time = time;
    p.position = a.position + (b.position - a.position) * f;
    p.heading = math::lerpAngle(a.heading, b.heading, f);
    p.speed = a.speed + (b.speed - a.speed) * f;
    p.grounded = f < 0.5f ? a.grounded : b.grounded;
    return p;
}

void GhostRider::place(const GhostPose& p) {
    SceneObject* g = ghostObject_.get();
    if (!g) return;
    g->transform().setPosition(p.position);
    g->transform().setRotation(math::fromEuler({0.0f, p.heading, 0.0f}));
    if (Animator* a = animator_.get()) {
        // At the default gallop speed of 7, a pose speed of 3.5 gives 0.5; anything faster than 7
        // stays at 1.
        a->setFloat("Forward", math::clamp01(p.speed / std::max(gallopSpeed, 0.01f)));
        a->setBool("OnGround", p.grounded);
        a->setBool("Jump", !p.grounded);
    }
}

void GhostRider::onLateFrame() {
    // `riding()` guarantees both the object and at least one pose, which the lines below use
    // unchecked.
    if (!riding()) return;
    float t = sceneTime();
    SceneObject* g = ghostObject_.get();
    bool due = t >= poses_.front().time;
    if (g->activeSelf() != due) g->setActive(due);
    if (due) place(poseAt(t));
    showGap();
}

// When it returns false, `seconds` is left untouched.
bool GhostRider::gap(float& seconds) const {
    GameManager* gm = GameManager::inst.get();
    MyBaseController* horse = gm ? gm->horseController.get() : nullptr;
    TrackPath* track = track_.get();
    if (!horse || !track || along_.empty()) return false;
    float d = track->distanceAlong(horse->transform().position());
    // Finds the first pose that got at least as far as the player, so the ghost's earliest arrival
    // counts where it stood still or turned back.
    auto it = std::lower_bound(along_.begin(), along_.end(), d);
    float ghostTime;
    if (it == along_.end()) {
        ghostTime = poses_.back().time; // past anywhere the ghost went: at least this far ahead
    } else {
        size_t i = size_t(it - along_.begin());
        if (i == 0) {
            ghostTime = poses_.front().time;
        } else {
            float span = along_[i] - along_[i - 1];
            // If the ghost was at 100 after 8 s and at 110 after 9 s, a player at 105 gets a ghost
            // time of 8.5; at scene time 10 the gap is 1.5 s behind.
            float f = span > 0.0f ? (d - along_[i - 1]) / span : 1.0f;
            ghostTime = poses_[i - 1].time + (poses_[i].time - poses_[i - 1].time) * f;
        }
    }
    seconds = sceneTime() - ghostTime;
    return true;
}

void GhostRider::showGap() {
    Text* text = gapText.get();
    if (!text) return;
    GameManager* gm = GameManager::inst.get();
    bool racing = gm && gm->controls && gm->controls->activeSelf();
    float seconds = 0.0f;
    // The gap is worked out only while the race controls are active, so the line disappears when
    // they are hidden.
    bool show = racing && gap(seconds);
    if (text->sceneObject().activeSelf() != show) text->sceneObject().setActive(show);
    if (!show) return;
    char buf[64];
    if (seconds >= 0.0f)
        std::snprintf(buf, sizeof buf, "%.2f s behind the ghost", double(seconds));
    else
        std::snprintf(buf, sizeof buf, "%.2f s ahead of the ghost", double(-seconds));
    text->text = buf;
}

} // namespace hr
