/*
 * Rides the race through the input layer alone. beforeFrame, run ahead of each frame, starts over
 * when the scene changes, waits for the race controls to show, then sets Run, clicks a turn button
 * toward a point ahead on the track and holds Jump before a hurdle. lookUp fills the track,
 * buttons and obstacle list that the later steps read, and lineAt turns that list into a sideways
 * offset to aim for. A skill below 1 adds delay, slack and random lapses, all scaled by one
 * factor.
 */
#include "session/Autopilot.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "locomotion/MyBaseController.h"
#include "platform/Collider.h"
#include "platform/Engine.h"
#include "platform/LoadError.h"
#include "platform/RigidBody.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "race/GameManager.h"
#include "race/TrackPath.h"

namespace hr {

// A full-skill rider returns before the file is read, so autopilot.json is needed only below 1. A
// skill of 1.7 clamps to 1 and takes that path too.
Autopilot::Settings Autopilot::withSkill(Engine& engine, float skill) {
    Settings s;
    s.skill = std::clamp(skill, 0.0f, 1.0f);
    if (s.skill >= 1.0f) return s;
    auto j = engine.resources().loadJson("autopilot.json"); // names the file when it fails
    auto number = [&j](const char* key) {
        const nlohmann::json* v = j->is_object() && j->contains("sloppy") ? &(*j)["sloppy"] : nullptr;
        // A missing section, a missing key and a value that is not a number all end in the same
        // error, so no sloppy figure silently falls back to its default.
        if (!v || !v->is_object() || !v->contains(key) || !(*v)[key].is_number())
            throw LoadError(std::string("autopilot.json: /sloppy/") + key + ": a number is needed");
        return (*v)[key].get<float>();
    };
    s.steerDelay = number("steerDelay");
    s.steerSlack = number("steerSlack");
    s.missJumps = number("missJumps");
    s.runPeriod = number("runPeriod");
    s.runReleases = number("runReleases");
    return s;
}

// Lets go of both buttons, or one held in the old scene would stay down in the new one. Clearing
// lookedUp_ makes beforeFrame look everything up again.
void Autopilot::reset() {
    nextHurdle_ = 0;
    jumpUntil_ = -1.0f;
    nextSteer_ = 0.0f;
    nextRunDraw_ = 0.0f;
    runHeld_ = true;
    engine_.input().setButton("Run", false);
    engine_.input().setButton("Jump", false);
    lookedUp_ = false;
}

void Autopilot::lookUp(Scene& scene) {
    track_.reset(scene.findComponent<TrackPath>());
    segment_ = TrackPath::kNoSegment;
    auto button = [&scene](const char* path) {
        SceneObject* o = scene.find(path);
        return o ? o->getComponent<Button>() : nullptr;
    };
    obstacles_.clear();
    if (TrackPath* track = track_.get()) {
        for (SceneObject* o : scene.findAllWithTag("hit")) {
            auto* c = o->getComponent<Collider>();
            // Triggers don't block the horse, so only solid colliders become obstacles to dodge.
            if (!c || c->isTrigger()) continue;
            glm::vec3 p = o->transform().position();
            float along = track->distanceAlong(p);
            obstacles_.push_back({along, track->sideOf(p, along)});
        }
        // lineAt stops at the first obstacle out of reach, which is right only with the list in
        // track order.
        std::sort(obstacles_.begin(), obstacles_.end(),
                  [](const Obstacle& a, const Obstacle& b) { return a.along < b.along; });
    }
    left_.reset(button("Canvas/Controls/LeftButton"));
    right_.reset(button("Canvas/Controls/RightButton"));
    lookedUp_ = true;
}

// The nearest obstacle in the way decides. With the default clearance of 2.6 and the horse at side
// 0, an obstacle at side 2 gives 2 - 2.6 = -0.6, and one at 0.3 counts as central and gives 0.3 +
// 2.6 = 2.9.
float Autopilot::lineAt(float along, float side) const {
    if (!settings_.dodges) return 0.0f;
    for (const Obstacle& o : obstacles_) {
        // An obstacle up to 2 metres behind still counts, so the horse doesn't cut back in while
        // alongside it.
        if (o.along < along - 2.0f) continue;
        if (o.along > along + settings_.dodgeReach) break;
        // Clear of where the horse runs; the extra metre keeps a swerve going once it is under way.
        if (std::fabs(o.side - side) >= settings_.dodgeClearance + 1.0f) continue;
        // Round an obstacle off the centre on the centre's side (never toward the fence); round
        // one on the centreline on the side the horse is already on.
        float pass = std::fabs(o.side) > 0.5f ? -o.side : side;
        return o.side + (pass >= 0.0f ? settings_.dodgeClearance : -settings_.dodgeClearance);
    }
    return 0.0f;
}

void Autopilot::beforeFrame() {
    if (!engine_.hasScene()) return;
    Scene& scene = engine_.scene();
    if (engine_.sceneSerial() != scene_) {
        scene_ = engine_.sceneSerial();
        reset();
    }
    GameManager* gm = GameManager::inst.get();
    MyBaseController* horse = gm ? gm->horseController.get() : nullptr;
    if (!horse || horse->dead) return;
    Input& in = engine_.input();
    float now = engine_.clock().unscaledTime();
    // Stands before the check on the controls, so a held Jump is let go on time even if they are
    // hidden.
    if (jumpUntil_ >= 0.0f && now >= jumpUntil_) {
        in.setButton("Jump", false);
        jumpUntil_ = -1.0f;
    }
    if (!gm->controls || !gm->controls->activeInHierarchy()) return; // the race has not started
    // Once the controls show, the buttons can be found (look-ups see active objects only).
    if (!lookedUp_ || !track_) lookUp(scene);
    TrackPath* track = track_.get();
    if (!track) return;
    // Zero for a perfect rider. Each random draw below is guarded by u > 0, so such a rider takes
    // nothing from the shared generator.
    const float u = 1.0f - settings_.skill;
    if (u > 0.0f && now >= nextRunDraw_) {
        // With skill 0.5 and runReleases 0.4 the chance is 0.5 × 0.4 = 0.2, so Run is let go in
        // about one period in five.
        runHeld_ = engine_.random().value() >= u * settings_.runReleases;
        nextRunDraw_ = now + std::max(settings_.runPeriod, 0.1f);
    }
    in.setButton("Run", runHeld_);

    glm::vec3 pos = horse->transform().position();
    float along = track->distanceAlong(pos, segment_);
    if (now >= nextSteer_) {
        nextSteer_ = now + u * settings_.steerDelay;
        float aimAlong = along + settings_.lookAhead;
        glm::vec3 aim = track->pointAt(aimAlong, lineAt(along, track->sideOf(pos, along)));
        // The angle is measured from +z toward +x: an aim point 14 metres along z and 1 along x
        // gives about 4.1 degrees.
        float wanted = std::atan2(aim.x - pos.x, aim.z - pos.z) * math::kRad2Deg;
        float diff = math::deltaAngle(horse->targetHeading(), wanted);
        float threshold = settings_.turnThreshold + u * settings_.steerSlack;
        Button* press = diff > threshold ? right_.get() : diff < -threshold ? left_.get() : nullptr;
        if (press && press->sceneObject().activeInHierarchy()) press->click();
    }

    const auto& hurdles = track->hurdleDistances;
    // Passes over hurdles more than a metre behind. The index only moves forward within a scene,
    // so hurdleDistances must be in ascending order.
    while (nextHurdle_ < hurdles.size() && hurdles[nextHurdle_] < along - 1.0f)
        ++nextHurdle_;
    if (settings_.jumps && nextHurdle_ < hurdles.size() && jumpUntil_ < 0.0f) {
        float speed = 0.0f;
        if (auto* rb = horse->getComponent<RigidBody>()) {
            glm::vec3 v = rb->velocity();
            speed = std::sqrt(v.x * v.x + v.z * v.z);
        }
        // At 10 metres a second the default lead is 4.2 metres. Below about 6 the floor of 2.5
        // applies, as it does for a horse without a RigidBody.
        float lead = std::max(2.5f, speed * settings_.jumpLeadSeconds);
        float gap = hurdles[nextHurdle_] - along;
        if (gap > 0.0f && gap <= lead) {
            bool miss = u > 0.0f && engine_.random().value() < u * settings_.missJumps;
            if (!miss) {
                in.setButton("Jump", true);
                jumpUntil_ = now + settings_.jumpHoldSeconds;
            }
            // Moves on after a miss as well, so each hurdle gets one draw and not a fresh one
            // every frame within the lead.
            ++nextHurdle_;
        }
    }
}

} // namespace hr
