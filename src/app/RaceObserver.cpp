#include "app/RaceObserver.h"

#include <cstdio>

#include "platform/AdService.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/HealthManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/TimeDisplay.h"
#include "race/TrackPath.h"
#include "locomotion/MyBaseController.h"
#include "rivals/HorseContacts.h"
#include "rivals/MyEnemy.h"

namespace hr {

RaceObserver::RaceObserver(Engine& engine, Prefs& prefs)
    : engine_(engine), prefs_(prefs), level_(PlayerPrefsManager::CurrentLevel()),
      coinsBefore_(PlayerPrefsManager::CoinPrefGet(prefs)) {}

void RaceObserver::startClockWithoutHorse() {
    if (GameManager::inst) GameManager::inst->time = true;
}

void RaceObserver::afterFrame() {
    GameManager* gm = GameManager::inst.get();
    if (!gm || !finished()) snapshot();
    if (!gm || finished()) return;
    bool won = gm->levelCompletePanel && gm->levelCompletePanel->activeSelf();
    bool failed = gm->levelFailedPanel && gm->levelFailedPanel->activeSelf();
    if (won) {
        outcome_ = "win";
    } else if (failed) {
        HealthManager* hm = HealthManager::instance.get();
        if (hm && hm->currentHealth <= 0)
            outcome_ = "health-counter";
        else if (static_cast<double>(gm->CurrentHealth) <= 0.1)
            outcome_ = "health-bar";
        else
            outcome_ = "time-out";
    }
}

void RaceObserver::snapshot() {
    GameManager* gm = GameManager::inst.get();
    if (!gm) return;
    nlohmann::ordered_json s;
    float limit = level_ >= 0 && level_ < static_cast<int>(gm->leveltime.size()) ? gm->leveltime[level_] : 0.0f;
    std::string state = "waiting";
    if (gm->levelCompletePanel && gm->levelCompletePanel->activeSelf())
        state = "won";
    else if (gm->levelFailedPanel && gm->levelFailedPanel->activeSelf())
        state = "failed";
    else if (gm->time)
        state = gm->controls && gm->controls->activeSelf() ? "racing" : "counting down";
    s["state"] = state;
    s["time_limit"] = limit;
    s["race_time"] = limit - gm->timeleft;
    s["time_left"] = gm->timeleft;
    s["time_display"] = gm->timerText ? gm->timerText->text : formatRaceTime(gm->timeleft);
    s["health_bar"] = gm->CurrentHealth;
    HealthManager* hm = HealthManager::instance.get();
    s["health_counter"] = hm ? hm->currentHealth : 0;
    s["time_scale"] = engine_.clock().timeScale();
    TrackPath* track = engine_.scene().findComponent<TrackPath>();
    MyBaseController* horse = gm->horseController.get();
    if (track && horse) {
        glm::vec3 p = horse->transform().position();
        s["distance_to_finish"] = track->finishDistance - track->distanceAlong(p);
        s["horse_position"] = {p.x, p.y, p.z};
    }
    if (horse)
        if (auto* contacts = horse->getComponent<HorseContacts>()) s["hurdles_broken"] = contacts->hurdlesBroken();
    nlohmann::ordered_json rivals = nlohmann::ordered_json::array();
    if (EnemySpwaner* sp = EnemySpwaner::inst.get())
        for (size_t i = 0; i < sp->enemyClone.size(); ++i) {
            SceneObject* r = sp->enemyClone[i].get();
            if (!r) continue;
            glm::vec3 p = r->transform().position();
            if (rivalRuns_.size() <= i) rivalRuns_.push_back({p, 0.0f});
            RivalRun& run = rivalRuns_[i];
            run.distance += glm::length(glm::vec2(p.x - run.last.x, p.z - run.last.z));
            run.last = p;
            MyEnemy* brain = r->getComponent<MyEnemy>();
            float d = -1.0f;
            if (brain && brain->currentTarget) d = glm::length(brain->currentTarget->position() - p);
            nlohmann::ordered_json e;
            e["name"] = r->name();
            e["distance_to_target"] = d;
            e["distance_run"] = run.distance;
            rivals.push_back(e);
        }
    s["rivals"] = rivals;
    last_ = s;
}

std::string RaceObserver::progressLine() const {
    if (last_.is_null()) return "waiting for the race director";
    char buf[200];
    std::snprintf(buf, sizeof buf, "t=%7.2fs  %-13s clock %s  to finish %7.1f m  bar %.2f  counter %d",
                  engine_.clock().unscaledTime(), last_["state"].get<std::string>().c_str(),
                  last_["time_display"].get<std::string>().c_str(), last_.value("distance_to_finish", 0.0f),
                  last_["health_bar"].get<float>(), last_["health_counter"].get<int>());
    std::string line = buf;
    if (last_.contains("horse_position")) {
        auto& p = last_["horse_position"];
        std::snprintf(buf, sizeof buf, "  at (%.1f, %.1f, %.1f)", p[0].get<float>(), p[1].get<float>(), p[2].get<float>());
        line += buf;
    }
    return line;
}

nlohmann::ordered_json RaceObserver::report(double simulatedSeconds, double wallSeconds) const {
    nlohmann::ordered_json r;
    r["outcome"] = outcome_.empty() ? "unfinished" : outcome_;
    r["level"] = level_;
    r["horse"] = prefs_.getInt(PrefKeys::kCurrentPlayerSelect, 0);
    r["state"] = last_.is_null() ? "no director" : last_["state"];
    r["time_limit"] = last_.is_null() ? 0.0f : last_["time_limit"].get<float>();
    r["race_time"] = last_.is_null() ? 0.0f : last_["race_time"].get<float>();
    r["time_left"] = last_.is_null() ? 0.0f : last_["time_left"].get<float>();
    r["time_display"] = last_.is_null() ? "" : last_["time_display"];
    r["time_scale"] = engine_.clock().timeScale();
    r["coins_before"] = coinsBefore_;
    r["coins_after"] = PlayerPrefsManager::CoinPrefGet(prefs_);
    r["current_level"] = PlayerPrefsManager::CurrentLevel();
    r["unlocked_level"] = PlayerPrefsManager::UnlockedLevel(prefs_);
    r["health_bar"] = last_.is_null() ? 0.0f : last_["health_bar"].get<float>();
    r["health_counter"] = last_.is_null() ? 0 : last_["health_counter"].get<int>();
    r["hurdles_broken"] = last_.is_null() ? 0 : last_.value("hurdles_broken", 0);
    r["interstitials"] = engine_.ads().interstitialsRequested();
    r["rivals"] = last_.is_null() ? nlohmann::ordered_json::array() : last_["rivals"];
    r["simulated_seconds"] = simulatedSeconds;
    r["wall_seconds"] = wallSeconds;
    r["simulated_per_wall"] = wallSeconds > 0 ? simulatedSeconds / wallSeconds : 0.0;
    return r;
}

std::string RaceObserver::summary(const nlohmann::ordered_json& r) const {
    std::string out;
    out += "outcome        " + r["outcome"].get<std::string>() + "\n";
    out += "level          " + std::to_string(r["level"].get<int>()) + "\n";
    out += "time limit     " + std::to_string(r["time_limit"].get<float>()) + " s\n";
    out += "clock          " + r["time_display"].get<std::string>() + "\n";
    out += "director       " + r["state"].get<std::string>() + "\n";
    out += "health bar     " + std::to_string(r["health_bar"].get<float>()) + "\n";
    out += "health counter " + std::to_string(r["health_counter"].get<int>()) + "\n";
    out += "coins          " + std::to_string(r["coins_before"].get<int>()) + " -> " +
           std::to_string(r["coins_after"].get<int>()) + "\n";
    out += "current level  " + std::to_string(r["current_level"].get<int>()) + ", unlocked " +
           std::to_string(r["unlocked_level"].get<int>()) + "\n";
    out += "interstitials  " + std::to_string(r["interstitials"].get<int>()) + "\n";
    char buf[96];
    std::snprintf(buf, sizeof buf, "speed          %.0f simulated s per wall s\n", r["simulated_per_wall"].get<double>());
    out += buf;
    return out;
}

} // namespace hr
