// The soak: a short session through the real binary, and the checks that judge a session, each
// shown to fail on the growth it is there to catch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <sys/wait.h>

#include "app/SoakJudge.h"
#include "race/GameManager.h"
#include "race/HealthManager.h"
#include "race/PlayerPrefsManager.h"
#include "session/Autopilot.h"
#include "session/Options.h"
#include "support/RunGame.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

// 130 races take some 25 s of CPU. 60 warm up: the last of the 20 levels is first met at race 51.
TEST(Soak, ShortSessionThroughTheRealBinaryHoldsEveryCheck) {
    std::string out;
    int status = test::runGame("soak --races 130 --warmup 60 --json", out);
    ASSERT_EQ(status, 0) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    auto j = nlohmann::json::parse(out);
    for (auto& c : j["checks"])
        EXPECT_TRUE(c["ok"].get<bool>()) << c["check"] << ": " << c["detail"];
    auto& races = j["races"];
    ASSERT_EQ(races.size(), 130u);
    EXPECT_EQ(j["summary"]["levels"], 20);

    // It did what it claims: every kind of end, every way out of a race, and the menu in between.
    std::set<std::string> ends, exits;
    int viaMenu = 0;
    for (auto& r : races) {
        ends.insert(r["outcome"].get<std::string>());
        exits.insert(r["exit"].get<std::string>());
        viaMenu += r["via_menu"].get<bool>();
    }
    EXPECT_EQ(ends, (std::set<std::string>{"win", "time-out", "health-counter", "abandoned"}));
    EXPECT_EQ(exits, (std::set<std::string>{"LevelComplete/NextButton", "LevelComplete/ReplayButton",
                                            "LevelComplete/HomeButton", "LevelFailed/ReplayButton",
                                            "LevelFailed/HomeButton", "PausePanel/RestartButton",
                                            "PausePanel/HomeButton"}));
    EXPECT_EQ(viaMenu, 52);
    EXPECT_EQ(j["menus"].size(), 52u);

    // The samples are real readings, not zeros that would pass every comparison.
    auto& last = races.back()["at_start"];
    EXPECT_GT(last["rss_kb"].get<long>(), 10000);
    if (!SoakLimits::kAddressSanitizer) { // its own allocator
        EXPECT_GT(last["heap_kb"].get<long>(), 1000);
    }
    EXPECT_GT(last["scene_objects"].get<long>(), 100);
    EXPECT_GT(last["live_objects"].get<long>(), last["scene_objects"].get<long>());
    EXPECT_GT(last["components"].get<long>(), last["scene_objects"].get<long>());
    EXPECT_GT(last["cached_templates"].get<long>(), 20);
    // The log's ring filled in the warm-up: its bound is part of what is measured.
    EXPECT_EQ(last["log_lines"], races[60]["at_start"]["log_lines"]);
}

TEST(Soak, ArgumentsAreCheckedBeforeAnythingRuns) {
    auto ok = parseOptions({"soak", "--races", "12", "--warmup", "4", "--seed", "3", "--json"});
    ASSERT_EQ(ok.error, "");
    EXPECT_EQ(ok.options.races, 12);
    EXPECT_EQ(*ok.options.warmup, 4);
    EXPECT_EQ(parseOptions({"soak", "--races", "0"}).error, "--races takes a whole number, not '0'");
    EXPECT_EQ(parseOptions({"soak", "--warmup", "x"}).error, "--warmup takes a whole number, not 'x'");
    std::string out;
    int status = test::runGame("soak --races 3 --warmup 5 2>&1", out);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(out, "horserace: soak needs more races (--races 3) than warm-up races (--warmup 5)\n");
}

// A steady session of 300 races over 5 levels, with the noise a real one has: the heap wobbles by
// which meshes and log lines happen to be kept, and resident memory creeps as the allocator
// touches pages it already holds.
struct Session {
    std::vector<SoakRace> races;
    std::vector<SoakMenuVisit> menus;
    static constexpr int kWarmup = 50;
    static constexpr int kLevels = 5;

    Session() {
        const SoakPlan plans[] = {SoakPlan::Win, SoakPlan::NoInput, SoakPlan::Quit, SoakPlan::NoJumps};
        const char* ends[] = {"win", "time-out", "abandoned", "health-counter"};
        for (int i = 0; i < 300; ++i) {
            SoakRace r;
            r.index = i;
            r.level = i % kLevels;
            int kind = i % 4;
            r.plan = plans[kind];
            r.outcome = ends[kind];
            if (r.plan == SoakPlan::NoJumps) r.level = kLevels - 1;
            SoakSample& s = r.atStart;
            s.rssKb = 48000 + i * 2;
            s.heapKb = 30000 + ((i * 37) % 200) - 100;
            s.sceneObjects = 300 + 10 * r.level;
            s.components = 500 + 20 * r.level;
            s.liveObjects = int64_t(s.sceneObjects) + 40;
            s.scheduledCalls = 1;
            s.cachedFiles = 90;
            s.cachedTemplates = 30;
            s.cachedAssets = 80;
            s.parsedFiles = 90;
            s.navMeshes = 5;
            races.push_back(r);
            if (i % 3 == 0) {
                SoakMenuVisit m;
                m.beforeRace = i;
                m.atEntry.liveObjects = 150;
                m.atEntry.sceneObjects = 100;
                m.atEntry.components = 200;
                m.atEntry.routines = 2;
                menus.push_back(m);
            }
        }
    }
    // Memory is judged here whatever the build: these are made-up readings.
    std::vector<SoakCheck> check() const {
        SoakLimits limits;
        limits.judgeMemory = true;
        return checkSoak(races, menus, kWarmup, kLevels, 8, limits);
    }
};

TEST(SoakChecks, ASteadySessionPassesAndEachKindOfGrowthFailsItsCheck) {
    for (auto& c : Session().check())
        EXPECT_TRUE(c.ok) << c.name << ": " << c.detail;

    struct Case {
        const char* fault;
        std::function<void(Session&)> inject;
        const char* failingCheck;
    } cases[] = {
        {"resident memory jumps by 3 MB",
         [](Session& s) {
             for (int i = 200; i < 300; ++i)
                 s.races[i].atStart.rssKb += 3 * 1024;
         },
         "resident memory"},
        {"resident memory cannot be read",
         [](Session& s) {
             for (auto& r : s.races)
                 r.atStart.rssKb = 0;
         },
         "resident memory"},
        {"1 kB leaked per race",
         [](Session& s) {
             for (auto& r : s.races)
                 r.atStart.heapKb += r.index;
         },
         "heap in use"},
        {"one object left behind by every race",
         [](Session& s) {
             for (auto& r : s.races)
                 r.atStart.liveObjects += r.index;
         },
         "objects, components, routines, scheduled calls"},
        {"a routine outlives its scene once",
         [](Session& s) {
             for (int i = 250; i < 300; ++i)
                 s.races[i].atStart.liveRoutineFrames = 1;
         },
         "objects, components, routines, scheduled calls"},
        {"scheduled calls pile up on one level",
         [](Session& s) {
             for (auto& r : s.races)
                 if (r.level == 2) r.atStart.scheduledCalls = 1 + r.index / 100;
         },
         "objects, components, routines, scheduled calls"},
        {"the menu gains components",
         [](Session& s) {
             for (auto& m : s.menus)
                 m.atEntry.components += m.beforeRace / 60;
         },
         "main menu"},
        {"a template cached after the warm-up",
         [](Session& s) {
             for (int i = 280; i < 300; ++i)
                 s.races[i].atStart.cachedTemplates = 31;
         },
         "engine caches"},
        {"more navigation meshes than levels",
         [](Session& s) {
             for (int i = 100; i < 300; ++i)
                 s.races[i].atStart.navMeshes = 6;
         },
         "engine caches"},
        {"a level first met after the warm-up", [](Session& s) { s.races[120].level = 9; },
         "warm-up coverage"},
        {"a planned win that timed out", [](Session& s) { s.races[8].outcome = "time-out"; }, "race ends"},
        {"the ride into the hurdles of the last level finished",
         [](Session& s) { s.races[3].outcome = "win"; }, "race ends"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.fault);
        Session s;
        c.inject(s);
        std::vector<std::string> failed;
        for (auto& check : s.check())
            if (!check.ok) failed.push_back(check.name);
        EXPECT_EQ(failed, std::vector<std::string>{c.failingCheck});
    }
}

TEST(SoakChecks, TheHeapTrendIsNotJudgedOverAShortWindow) {
    Session s;
    s.races.resize(120);
    for (auto& r : s.races)
        r.atStart.heapKb += 2 * r.index;
    auto checks = s.check();
    auto heap = std::find_if(checks.begin(), checks.end(), [](auto& c) { return c.name == "heap in use"; });
    ASSERT_NE(heap, checks.end());
    EXPECT_TRUE(heap->ok);
    EXPECT_NE(heap->detail.find("not judged"), std::string::npos) << heap->detail;
    SoakLimits limits;
    limits.judgeMemory = true;
    auto tooShort = checkSoak(s.races, s.menus, 120, Session::kLevels, 8, limits);
    ASSERT_EQ(tooShort.size(), 1u);
    EXPECT_FALSE(tooShort[0].ok);
}

// Found by the soak: the autopilot told races apart by the scene's address. A race scene built
// where an earlier one had lived, with scenes in between that it was not asked to drive, kept the
// last race's place in the hurdle list, so it never jumped and lost on the health counter. Where
// a scene lands is the allocator's choice; a few scenes in turn make it reuse an address here.
TEST(SoakFindings, TheAutopilotStartsAfreshInARaceBuiltWhereAnEarlierOneLived) {
    test::TestWorld w;
    w.prefs.setInt("firsttime", 1);
    Autopilot pilot(*w.engine);
    auto race = [&](int level) {
        PlayerPrefsManager::setCurrentLevel(level);
        w.engine->scenes().loadNow("GamePlay");
        for (int f = 0; f < 150 * 60; ++f) {
            pilot.beforeFrame();
            w.engine->frameSeconds(1.0 / 60.0);
            GameManager* gm = GameManager::inst.get();
            if (gm->levelCompletePanel->activeSelf()) return std::string("win");
            if (gm->levelFailedPanel->activeSelf())
                return "failed with " + std::to_string(HealthManager::instance->currentHealth) + " health";
        }
        return std::string("unfinished");
    };
    EXPECT_EQ(race(19), "win");
    for (int i = 0; i < 6; ++i) {
        w.engine->scenes().loadNow(i % 2 ? "MainMenu" : "GamePlay");
        w.frames(60 * (i + 1));
        EXPECT_EQ(race(19), "win") << i;
    }
}

} // namespace
} // namespace hr
