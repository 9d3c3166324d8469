// The coin label and the standalone countdown display.
#include <gtest/gtest.h>

#include "platform/Scene.h"
#include "platform/SceneLoader.h"
#include "race/CoinManager.h"
#include "race/PlayerPrefsManager.h"
#include "race/timer.h"
#include "support/TestWorld.h"

namespace hr {
namespace {

TEST(Counters, CoinLabelShowsTheBalanceAndAddCoinStores) {
    test::TestWorld w;
    w.prefs.setInt(PrefKeys::kCoin, 100);
    const char* scene = R"({"objects": [{"name": "Coins", "components": [
        {"type": "Text"}, {"type": "CoinManager", "coinText": {"ref": "Coins"}}]}]})";
    Scene& s = w.scene();
    auto roots = SceneLoader::buildScene(s, nlohmann::json::parse(scene), "inline");
    s.finishBuild(roots);
    auto* label = s.find("Coins")->getComponent<Text>();
    EXPECT_EQ(label->text, "100");
    s.find("Coins")->getComponent<CoinManager>()->AddCoin(25);
    EXPECT_EQ(label->text, "125");
    EXPECT_EQ(PlayerPrefsManager::CoinPrefGet(w.prefs), 125);
}

TEST(Counters, StandaloneTimerShowsItsFailPanelWhenTheDisplayReadsZero) {
    test::TestWorld w;
    const char* scene = R"({"objects": [
        {"name": "Clock", "components": [{"type": "Text"}, {"type": "timer", "timerText": {"ref": "Clock"},
            "timeleft": 0.4, "failpanel": {"ref": "Fail"}}]},
        {"name": "Fail", "active": false}]})";
    Scene& s = w.scene();
    s.finishBuild(SceneLoader::buildScene(s, nlohmann::json::parse(scene), "inline"));
    w.frames(1);
    EXPECT_EQ(s.find("Clock")->getComponent<Text>()->text, "00:00");
    EXPECT_NE(s.find("Fail"), nullptr);
}

} // namespace
} // namespace hr
