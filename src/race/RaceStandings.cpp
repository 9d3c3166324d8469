#include "race/RaceStandings.h"

#include <algorithm>

#include "locomotion/MyBaseController.h"
#include "platform/Scene.h"
#include "race/EnemySpwaner.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/ProgressStrip.h"
#include "race/TrackPath.h"
#include "rivals/RacingLine.h"

namespace hr {

std::string RaceStandings::ordinal(int n) {
    const char* suffix = "th";
    int tens = n % 100;
    if (tens < 11 || tens > 13) {
        if (n % 10 == 1)
            suffix = "st";
        else if (n % 10 == 2)
            suffix = "nd";
        else if (n % 10 == 3)
            suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

int RaceStandings::placing() const {
    if (finishPlacing_ > 0) return finishPlacing_;
    for (size_t i = 0; i < order_.size(); ++i)
        if (horses_[order_[i]].runner.player) return static_cast<int>(i) + 1;
    return 0;
}

std::vector<RaceStandings::Runner> RaceStandings::runners() const {
    std::vector<Runner> out;
    out.reserve(order_.size());
    for (size_t i : order_)
        out.push_back(horses_[i].runner);
    return out;
}

void RaceStandings::collect() {
    GameManager* gm = GameManager::inst.get();
    MyBaseController* horse = gm ? gm->horseController.get() : nullptr;
    // The player's horse comes first once it is spawned; rivals keep their spawn order after it.
    if (horse && (horses_.empty() || !horses_.front().runner.player)) {
        Tracked t;
        t.object.reset(&horse->sceneObject());
        t.runner.name = horse->sceneObject().name();
        t.runner.player = true;
        horses_.insert(horses_.begin(), t);
    }
    if (EnemySpwaner* sp = EnemySpwaner::inst.get()) {
        for (; rivalsSeen_ < sp->enemyClone.size(); ++rivalsSeen_) {
            SceneObject* r = sp->enemyClone[rivalsSeen_].get();
            if (!r) continue;
            Tracked t;
            t.object.reset(r);
            t.line.reset(r->getComponent<RacingLine>());
            t.runner.name = r->name();
            horses_.push_back(t);
        }
    }
}

void RaceStandings::onLateFrame() {
    if (!track_) track_.reset(scene().findComponent<TrackPath>());
    TrackPath* track = track_.get();
    if (!track) return;
    collect();
    GameManager* gm = GameManager::inst.get();
    int level = PlayerPrefsManager::CurrentLevel();
    float raceTime = 0.0f;
    if (gm && level >= 0 && level < static_cast<int>(gm->leveltime.size()))
        raceTime = gm->leveltime[level] - gm->timeleft;

    std::vector<Tracked*> crossing;
    for (Tracked& t : horses_) {
        if (SceneObject* o = t.object.get()) {
            glm::vec3 at = o->transform().position();
            RacingLine* line = t.line.get();
            t.runner.progress = line ? track->distanceAlong(at, t.segment, line->trackReading())
                                     : track->distanceAlong(at, t.segment);
        }
        if (!t.runner.finished && t.runner.progress >= track->finishDistance) crossing.push_back(&t);
    }
    // Horses across the line in the same frame: the one further on crossed first.
    std::stable_sort(crossing.begin(), crossing.end(), [](const Tracked* a, const Tracked* b) {
        return a->runner.progress > b->runner.progress;
    });
    for (Tracked* t : crossing) {
        t->runner.finished = true;
        t->runner.finishOrder = ++crossed_;
        t->runner.finishTime = raceTime;
        if (t->runner.player) {
            finishPlacing_ = crossed_;
            finishTime_ = raceTime;
        }
    }
    rank();
    show();
}

void RaceStandings::rank() {
    // A horse joining the field (the player goes first in horses_ even when it spawns after the
    // rivals) starts the order afresh.
    if (order_.size() != horses_.size()) {
        order_.resize(horses_.size());
        for (size_t i = 0; i < order_.size(); ++i)
            order_[i] = i;
    }
    // Level horses keep their spawn order, so the order is total and the same whatever it is put
    // right from; an insertion pass over last frame's order is all a frame's overtakes need.
    auto ahead = [this](size_t ia, size_t ib) {
        const Runner& a = horses_[ia].runner;
        const Runner& b = horses_[ib].runner;
        if (a.finished != b.finished) return a.finished;
        if (a.finished) return a.finishOrder < b.finishOrder;
        if (a.progress != b.progress) return a.progress > b.progress;
        return ia < ib;
    };
    for (size_t i = 1; i < order_.size(); ++i) {
        size_t moving = order_[i];
        size_t j = i;
        for (; j > 0 && ahead(moving, order_[j - 1]); --j)
            order_[j] = order_[j - 1];
        order_[j] = moving;
    }
}

void RaceStandings::show() {
    int p = placing();
    if (placingText && p > 0 && (p != shownPlacing_ || field() != shownField_)) {
        placingText->text = ordinal(p) + " / " + std::to_string(field());
        shownPlacing_ = p;
        shownField_ = field();
    }
    if (ProgressStrip* s = strip.get()) {
        float finish = track_ ? track_->finishDistance : 0.0f;
        // The player's marker last, so it is drawn on top of a rival's at the same place; the
        // rivals' in field order before it. Written in place: the field rarely changes size.
        size_t players = 0;
        for (const Tracked& t : horses_)
            players += t.runner.player ? 1 : 0;
        s->markers.resize(horses_.size());
        size_t rival = 0, player = horses_.size() - players;
        for (const Tracked& t : horses_) {
            float at = finish > 0.0f ? std::clamp(t.runner.progress / finish, 0.0f, 1.0f) : 0.0f;
            s->markers[t.runner.player ? player++ : rival++] = {at, t.runner.player};
        }
    }
}

} // namespace hr
