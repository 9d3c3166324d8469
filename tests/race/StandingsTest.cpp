// Race standings: placing by progress along the centreline, frozen at the player's crossing,
// with the race time at the line; and the records and medals a win leaves in the store.
#include <gtest/gtest.h>

#include "locomotion/MyBaseController.h"
#include "platform/Scene.h"
#include "platform/SceneLoader.h"
#include "race/GameManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/ProgressStrip.h"
#include "race/RaceRecords.h"
#include "race/RaceStandings.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

// A straight 100 m centreline along +z with the finish at 80 m, a director with a 100 s limit,
// two rivals in the spawner's list (A with its own racing line, which shares its track readings
// with the standings) and a player horse moved by hand each frame.
const char* kScene = R"({"objects": [
    {"name": "Director", "components": [{"type": "GameManager", "leveltime": [100]}]},
    {"name": "Track", "components": [{"type": "TrackPath", "points": [[0, 0, 0], [0, 0, 50], [0, 0, 100]],
        "finishDistance": 80}]},
    {"name": "Spawner", "components": [{"type": "EnemySpwaner",
        "enemyClone": [{"ref": "RivalA"}, {"ref": "RivalB"}]}]},
    {"name": "RivalA", "components": [{"type": "RacingLine"}]}, {"name": "RivalB"},
    {"name": "Horse", "components": [{"type": "MyBaseController"}]},
    {"name": "Placing", "components": [{"type": "Text"}]},
    {"name": "Strip", "components": [{"type": "ProgressStrip"}]},
    {"name": "Standings", "components": [{"type": "RaceStandings", "placingText": {"ref": "Placing"},
        "strip": {"ref": "Strip"}}]}]})";

struct Standings : ::testing::Test {
    test::TestWorld w;
    GameManager* gm = nullptr;
    RaceStandings* st = nullptr;
    SceneObject *horse = nullptr, *a = nullptr, *b = nullptr;

    void SetUp() override {
        PlayerPrefsManager::setCurrentLevel(0);
        Scene& s = w.scene();
        s.finishBuild(SceneLoader::buildScene(s, nlohmann::json::parse(kScene), "inline"));
        w.frames(1);
        gm = GameManager::inst.get();
        ASSERT_NE(gm, nullptr);
        horse = s.find("Horse");
        a = s.find("RivalA");
        b = s.find("RivalB");
        st = s.find("Standings")->getComponent<RaceStandings>();
        gm->horseController.reset(horse->getComponent<MyBaseController>());
        gm->time = true; // the race clock runs
    }
    static void at(SceneObject* o, float z, float x = 0.0f) { o->transform().setPosition({x, 0.0f, z}); }
    std::string label() { return w.scene().find("Placing")->getComponent<Text>()->text; }
};

// The player runs at 10 m/s from 0.05 m; rival A starts 5.05 m behind the line at 12 m/s
// (level with the player at 2.55 s, across the finish at 7.09 s, before the player at 7.995 s);
// rival B starts 20.1 m ahead at 5 m/s (caught at 4.01 s). Times are kept off frame boundaries.
// Off the centreline sideways counts for nothing.
TEST_F(Standings, PlacingFollowsProgressAndFreezesAtThePlayersCrossing) {
    const float dt = 1.0f / 60.0f;
    std::vector<std::pair<int, std::string>> changes; // frame, label
    float crossingRaceTime = -1.0f;
    for (int f = 1; f <= 10 * 60; ++f) {
        float t = f * dt;
        at(horse, 0.05f + 10.0f * t, 3.0f);
        at(a, -5.05f + 12.0f * t, -4.0f);
        at(b, 20.1f + 5.0f * t);
        w.frames(1);
        if (changes.empty() || changes.back().second != label()) changes.push_back({f, label()});
        if (crossingRaceTime < 0.0f && f == 480) crossingRaceTime = gm->leveltime[0] - gm->timeleft;
    }
    // A passes the player in frame 153 (2.55 s), the player passes B in frame 241 (4.01 s).
    ASSERT_GE(changes.size(), 3u);
    EXPECT_EQ(changes[0], std::make_pair(1, std::string("2nd / 3")));
    EXPECT_EQ(changes[1], std::make_pair(153, std::string("3rd / 3")));
    EXPECT_EQ(changes[2], std::make_pair(241, std::string("2nd / 3")));
    // A crossed first; the player's 2nd at the line stays for the rest of the race.
    EXPECT_EQ(changes.size(), 3u);
    EXPECT_EQ(st->finishPlacing(), 2);
    EXPECT_EQ(st->field(), 3);
    ASSERT_TRUE(st->playerFinished());
    EXPECT_FLOAT_EQ(st->finishTime(), crossingRaceTime);
    EXPECT_NEAR(st->finishTime(), 8.0f, 1.5f * dt); // the first frame at or past 7.995 s
    // Order: A (1st across), the player, then B still running.
    ASSERT_EQ(st->runners().size(), 3u);
    EXPECT_EQ(st->runners()[0].name, "RivalA");
    EXPECT_TRUE(st->runners()[1].player);
    EXPECT_EQ(st->runners()[2].name, "RivalB");
    EXPECT_FALSE(st->runners()[2].finished);
}

TEST_F(Standings, StripMarksEveryHorseAtItsShareOfTheTrackPlayerLast) {
    at(horse, 40.0f);
    at(a, 60.0f);
    at(b, 120.0f); // beyond the finish: held at the end
    w.frames(1);
    auto& m = w.scene().find("Strip")->getComponent<ProgressStrip>()->markers;
    ASSERT_EQ(m.size(), 3u);
    EXPECT_FLOAT_EQ(m[0].at, 0.75f);
    EXPECT_FLOAT_EQ(m[1].at, 1.0f);
    EXPECT_TRUE(m[2].player);
    EXPECT_FLOAT_EQ(m[2].at, 0.5f);
}

TEST(Placings, OrdinalsOfPlacings) {
    std::vector<std::pair<int, const char*>> cases = {
        {1, "1st"},   {2, "2nd"},   {3, "3rd"},   {4, "4th"},     {11, "11th"},  {12, "12th"},
        {13, "13th"}, {21, "21st"}, {22, "22nd"}, {101, "101st"}, {111, "111th"}};
    for (auto& [n, s] : cases)
        EXPECT_EQ(RaceStandings::ordinal(n), s) << n;
}

// Gold 60, silver 66, bronze 72 s.
TEST(Medals, RulesAtTheirEdges) {
    MedalTimes m{60.0f, 66.0f, 72.0f};
    struct Case {
        float time;
        int placing;
        Medal want;
    };
    std::vector<Case> cases = {
        {60.0f, 1, Medal::Gold},                               // exactly the gold time
        {60.0f, 2, Medal::Silver},                             // gold time but second
        {59.0f, 4, Medal::Silver},                             // faster than gold, last
        {60.01f, 1, Medal::Silver},                            // just outside gold
        {66.0f, 1, Medal::Silver},                             // exactly silver
        {66.01f, 1, Medal::Bronze}, {72.0f, 3, Medal::Bronze}, // exactly bronze
        {72.01f, 1, Medal::None},   {-1.0f, 1, Medal::None},   // no crossing
        {50.0f, 0, Medal::None},                               // no placing
    };
    for (const Case& c : cases)
        EXPECT_EQ(RaceRecords::medalFor(c.time, c.placing, m), c.want) << c.time << " s, place " << c.placing;
    // A level without medal times gives none.
    EXPECT_EQ(RaceRecords::medalFor(10.0f, 1, MedalTimes{}), Medal::None);
}

TEST(Records, BestTimeAndMedalAreWrittenOnlyWhenBeaten) {
    MemoryPrefs prefs;
    EXPECT_LT(RaceRecords::bestTime(prefs, 3), 0.0f);
    auto u = RaceRecords::submit(prefs, 3, 70.0f, Medal::Bronze);
    EXPECT_TRUE(u.newTime && u.newMedal);
    u = RaceRecords::submit(prefs, 3, 71.0f, Medal::Silver); // slower, better medal
    EXPECT_FALSE(u.newTime);
    EXPECT_TRUE(u.newMedal);
    EXPECT_FLOAT_EQ(RaceRecords::bestTime(prefs, 3), 70.0f);
    u = RaceRecords::submit(prefs, 3, 70.0f, Medal::Bronze); // equal time, worse medal: nothing
    EXPECT_FALSE(u.newTime || u.newMedal);
    u = RaceRecords::submit(prefs, 3, 65.5f, Medal::None);
    EXPECT_TRUE(u.newTime);
    EXPECT_FALSE(u.newMedal);
    EXPECT_FLOAT_EQ(RaceRecords::bestTime(prefs, 3), 65.5f);
    EXPECT_EQ(RaceRecords::bestMedal(prefs, 3), Medal::Silver);
    // Other levels and the progress keys are untouched.
    EXPECT_LT(RaceRecords::bestTime(prefs, 2), 0.0f);
    auto all = prefs.all();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_TRUE(all.count("BestTime3") && all.count("BestMedal3"));
}

TEST(Records, TimesShowMinutesSecondsAndHundredths) {
    EXPECT_EQ(RaceRecords::formatTime(83.456f), "1:23.46");
    EXPECT_EQ(RaceRecords::formatTime(59.999f), "1:00.00");
    EXPECT_EQ(RaceRecords::formatTime(5.0f), "0:05.00");
    EXPECT_EQ(RaceRecords::formatTime(-1.0f), "--");
}

} // namespace
} // namespace hr
