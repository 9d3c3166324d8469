/*
 * Polls the race scene after each frame and turns what it saw into a progress line, a JSON report
 * and a text summary. afterFrame() refreshes the stored snapshot until an outcome is known, and
 * from then on both stay frozen. The report takes the race figures from that snapshot but reads
 * coins, levels and engine counters at the moment it is called. The summary formats the report's
 * JSON alone, so the two outputs cannot disagree. Construction has to come before the race can
 * change the level or the coins.
 */
#include "app/RaceObserver.h"

#include <cstdio>

#include "frontend/FailureReason.h"
#include "locomotion/MyBaseController.h"
#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/HealthManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/RaceStandings.h"
#include "race/TimeDisplay.h"
#include "race/TrackPath.h"
#include "rivals/HorseContacts.h"
#include "rivals/RivalBrain.h"

namespace hr {

// Level and coins are read once, here. The level later indexes the director's time table, and the
// coins become the "before" half of the report.
RaceObserver::RaceObserver(Engine& engine, Prefs& prefs)
    : engine_(engine), prefs_(prefs), level_(PlayerPrefsManager::CurrentLevel()),
      coinsBefore_(PlayerPrefsManager::CoinPrefGet(prefs)) {}

// Sets only the director's flag, and does nothing while there is no director. The state then reads
// "counting down" until the controls are active.
void RaceObserver::startClockWithoutHorse() {
    if (GameManager::inst) GameManager::inst->time = true;
}

void RaceObserver::afterFrame() {
    GameManager* gm = GameManager::inst.get();
    // The snapshot comes before the outcome is decided, so the frame in which an end panel opens
    // is still recorded. Once finished() holds, no later frame overwrites it.
    if (!gm || !finished()) snapshot();
    if (!gm || finished()) return;
    bool won = gm->levelCompletePanel && gm->levelCompletePanel->activeSelf();
    bool failed = gm->levelFailedPanel && gm->levelFailedPanel->activeSelf();
    // A win is tested first, so it stands if both panels are active.
    if (won) {
        outcome_ = "win";
    } else if (failed) {
        // The reason is worked out in the first frame that shows the failed panel, from the
        // director and health manager as they are then.
        outcome_ = FailureReason::reportName(FailureReason::of(gm, HealthManager::instance.get()));
    }
}

// Binds the cached look-ups to the current scene. The segment and the contacts are dropped with
// the old scene, because a position on another track or a component of another horse would mean
// nothing here.
void RaceObserver::lookUp(Scene& scene) {
    scene_ = engine_.sceneSerial();
    track_.reset(scene.findComponent<TrackPath>());
    segment_ = TrackPath::kNoSegment;
    contacts_.reset();
    standings_.reset(scene.findComponent<RaceStandings>());
}

void RaceObserver::snapshot() {
    GameManager* gm = GameManager::inst.get();
    if (!gm) return;
    // Runs on a scene change, and again on each snapshot as long as no track has been found, so a
    // track that appears late is still picked up.
    if (engine_.sceneSerial() != scene_ || !track_) lookUp(engine_.scene());
    Snapshot& s = last_;
    s.taken = true;
    s.timeLimit =
        level_ >= 0 && level_ < static_cast<int>(gm->leveltime.size()) ? gm->leveltime[level_] : 0.0f;
    // The end panels outrank the clock, which may still be on when one opens. With the clock on,
    // active controls tell "racing" from "counting down".
    s.state = "waiting";
    if (gm->levelCompletePanel && gm->levelCompletePanel->activeSelf())
        s.state = "won";
    else if (gm->levelFailedPanel && gm->levelFailedPanel->activeSelf())
        s.state = "failed";
    else if (gm->time)
        s.state = gm->controls && gm->controls->activeSelf() ? "racing" : "counting down";
    s.timeLeft = gm->timeleft;
    // Prefers the text shown on screen, and formats the remaining time itself only if there is no
    // text object.
    s.timeDisplay = gm->timerText ? gm->timerText->text : formatRaceTime(gm->timeleft);
    s.healthBar = gm->CurrentHealth;
    HealthManager* hm = HealthManager::instance.get();
    s.healthCounter = hm ? hm->currentHealth : 0;
    TrackPath* track = track_.get();
    MyBaseController* horse = gm->horseController.get();
    // Without both a track and a horse, the old position and distance stay in the snapshot; this
    // flag keeps progressLine() from showing them.
    s.hasHorse = track && horse;
    if (s.hasHorse) {
        s.horsePosition = horse->transform().position();
        // A finish at 1000 m and a horse 940 m along leave 60 m. Nothing clamps the result here,
        // so a distance along beyond the finish gives a negative figure.
        s.distanceToFinish = track->finishDistance - track->distanceAlong(s.horsePosition, segment_);
    }
    if (horse && (!contacts_ || &contacts_->sceneObject() != &horse->sceneObject()))
        contacts_.reset(horse->getComponent<HorseContacts>());
    // Guards the count the same way: with no contacts the report writes 0 rather than a count left
    // from an earlier frame.
    s.hasHurdles = horse && contacts_;
    if (s.hasHurdles) s.hurdlesBroken = contacts_->hurdlesBroken();
    if (RaceStandings* st = standings_.get()) {
        // -1 marks a race without a crossing, and the report turns it into null.
        s.finishTime = st->playerFinished() ? st->finishTime() : -1.0f;
        s.placing = st->finishPlacing();
        s.field = st->field();
    }
    s.rivals.clear();
    if (EnemySpwaner* sp = EnemySpwaner::inst.get())
        for (size_t i = 0; i < sp->enemyClone.size(); ++i) {
            SceneObject* r = sp->enemyClone[i].get();
            if (!r) continue;
            glm::vec3 p = r->transform().position();
            if (rivalRuns_.size() <= i) rivalRuns_.push_back({p, 0.0f, {}});
            RivalRun& run = rivalRuns_[i];
            // Height is left out: a step of 3 in x and 4 in z adds 5, whatever y does.
            run.distance += glm::length(glm::vec2(p.x - run.last.x, p.z - run.last.z));
            run.last = p;
            // A slot can come to hold a different object, so the brain is fetched again when its
            // owner no longer matches.
            if (!run.brain || &run.brain->sceneObject() != r) run.brain.reset(r->getComponent<RivalBrain>());
            RivalBrain* brain = run.brain.get();
            // -1 stays when there is no brain or no target. Unlike the distance run, the distance
            // to the target includes height.
            float d = -1.0f;
            if (brain && brain->currentTarget) d = glm::length(brain->currentTarget->position() - p);
            s.rivals.push_back({r->name(), d, run.distance});
        }
}

// Works from the last snapshot plus the engine's unscaled clock, so it can be called at any time,
// even before a director exists.
std::string RaceObserver::progressLine() const {
    if (!last_.taken) return "waiting for the race director";
    char buf[200];
    std::snprintf(buf, sizeof buf, "t=%7.2fs  %-13s clock %s  to finish %7.1f m  bar %.2f  counter %d",
                  engine_.clock().unscaledTime(), last_.state, last_.timeDisplay.c_str(),
                  last_.hasHorse ? last_.distanceToFinish : 0.0f, last_.healthBar, last_.healthCounter);
    // Copied out before buf is used again for the position.
    std::string line = buf;
    if (last_.hasHorse) {
        const glm::vec3& p = last_.horsePosition;
        std::snprintf(buf, sizeof buf, "  at (%.1f, %.1f, %.1f)", p.x, p.y, p.z);
        line += buf;
    }
    return line;
}

// Before the first snapshot the race figures fall back to zeros, empty text or null, and the state
// reads "no director", which differs from the "waiting" of a director whose clock is off.
nlohmann::ordered_json RaceObserver::report(double simulatedSeconds, double wallSeconds) const {
    const bool taken = last_.taken;
    nlohmann::ordered_json r;
    r["outcome"] = outcome_.empty() ? "unfinished" : outcome_;
    r["level"] = level_;
    r["horse"] = prefs_.getInt(PrefKeys::kCurrentPlayerSelect, 0);
    r["state"] = taken ? last_.state : "no director";
    r["time_limit"] = taken ? last_.timeLimit : 0.0f;
    // A limit of 90 s with 30.5 s left gives 59.5 s.
    r["race_time"] = taken ? last_.timeLimit - last_.timeLeft : 0.0f;
    r["time_left"] = taken ? last_.timeLeft : 0.0f;
    // At the finish line (the clock runs on through the slow-motion finish); null without a crossing.
    r["finish_time"] = taken && last_.finishTime >= 0.0f ? nlohmann::ordered_json(last_.finishTime) : nullptr;
    r["placing"] = taken && last_.placing > 0 ? nlohmann::ordered_json(last_.placing) : nullptr;
    r["field"] = taken ? last_.field : 0;
    r["time_display"] = taken ? last_.timeDisplay : "";
    r["time_scale"] = engine_.clock().timeScale();
    r["coins_before"] = coinsBefore_;
    // Read now rather than from the snapshot, so coins paid after the outcome froze it still
    // count.
    r["coins_after"] = PlayerPrefsManager::CoinPrefGet(prefs_);
    r["current_level"] = PlayerPrefsManager::CurrentLevel();
    r["unlocked_level"] = PlayerPrefsManager::UnlockedLevel(prefs_);
    r["health_bar"] = taken ? last_.healthBar : 0.0f;
    r["health_counter"] = taken ? last_.healthCounter : 0;
    r["hurdles_broken"] = taken && last_.hasHurdles ? last_.hurdlesBroken : 0;
    r["interstitials"] = engine_.ads().interstitialsRequested();
    nlohmann::ordered_json rivals = nlohmann::ordered_json::array();
    for (const RivalSnapshot& e : last_.rivals) {
        nlohmann::ordered_json j;
        j["name"] = e.name;
        j["distance_to_target"] = e.distanceToTarget;
        j["distance_run"] = e.distanceRun;
        rivals.push_back(j);
    }
    r["rivals"] = rivals;
    r["simulated_seconds"] = simulatedSeconds;
    r["wall_seconds"] = wallSeconds;
    // 120 simulated seconds in half a wall second give 240; a wall time of zero gives 0 instead of
    // a division by zero.
    r["simulated_per_wall"] = wallSeconds > 0 ? simulatedSeconds / wallSeconds : 0.0;
    return r;
}

// Expects an object made by report(): each key read here must exist with a matching type, so a key
// renamed or retyped there has to change here too.
std::string RaceObserver::summary(const nlohmann::ordered_json& r) const {
    std::string out;
    out += "outcome        " + r["outcome"].get<std::string>() + "\n";
    out += "level          " + std::to_string(r["level"].get<int>()) + "\n";
    out += "time limit     " + std::to_string(r["time_limit"].get<float>()) + " s\n";
    out += "clock          " + r["time_display"].get<std::string>() + "\n";
    out += "director       " + r["state"].get<std::string>() + "\n";
    // Null without a crossing, and then the finish line is left out.
    if (r["finish_time"].is_number()) {
        char line[96];
        std::snprintf(line, sizeof line, "finish         %.2f s, placing %d of %d\n",
                      r["finish_time"].get<double>(), r["placing"].get<int>(), r["field"].get<int>());
        out += line;
    }
    out += "health bar     " + std::to_string(r["health_bar"].get<float>()) + "\n";
    out += "health counter " + std::to_string(r["health_counter"].get<int>()) + "\n";
    out += "coins          " + std::to_string(r["coins_before"].get<int>()) + " -> " +
           std::to_string(r["coins_after"].get<int>()) + "\n";
    out += "current level  " + std::to_string(r["current_level"].get<int>()) + ", unlocked " +
           std::to_string(r["unlocked_level"].get<int>()) + "\n";
    out += "interstitials  " + std::to_string(r["interstitials"].get<int>()) + "\n";
    char buf[96];
    std::snprintf(buf, sizeof buf, "speed          %.0f simulated s per wall s\n",
                  r["simulated_per_wall"].get<double>());
    out += buf;
    return out;
}

} // namespace hr
