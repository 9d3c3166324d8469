// The coin wallet and the outcomes of rewarded videos, on the real main menu and gameplay scenes.
#include "frontend/RewardManager.h"
#include "frontend/TotalCurrency.h"

#include "MenuWorld.h"
#include "platform/AdService.h"
#include "race/GameManager.h"
#include "race/RaceResults.h"

namespace hr {
namespace {

using Outcome = ScriptedAdService::Outcome;

struct Wallet : test::MenuWorld {
    std::string label() { return component<Text>("Canvas/Wallet/CoinText")->text; }
};

TEST_F(Wallet, StartingCoinsArePaidOncePerStore) {
    open("MainMenu");
    EXPECT_EQ(coins(), 100);
    EXPECT_EQ(w.prefs.getInt("firsttime", 0), 1);
    EXPECT_EQ(label(), "100");
    // Back in the menu later, or in a second wallet: nothing more.
    open("MainMenu");
    EXPECT_EQ(coins(), 100);
    SceneObject& second = w.scene().createObject("SecondWallet");
    second.addComponent<TotalCurrency>();
    w.frames(1);
    EXPECT_EQ(coins(), 100);
    EXPECT_EQ(TotalCurrency::Static.get(), second.getComponent<TotalCurrency>());
}

TEST_F(Wallet, StartsAPausedGameAgainAndSubtractsWithoutAFloor) {
    w.clock().setTimeScale(0.0f); // as a paused race leaves it
    w.prefs.setInt("firsttime", 1);
    w.prefs.setInt("coin", 20);
    open("MainMenu");
    EXPECT_EQ(w.clock().timeScale(), 1.0f);
    auto* wallet = TotalCurrency::Static.get();
    ASSERT_NE(wallet, nullptr);
    wallet->SubtractCurrency(50);
    EXPECT_EQ(coins(), -30);
    EXPECT_EQ(label(), "-30");
    EXPECT_EQ(wallet->getCurrencyCount(), -30);
}

TEST_F(Wallet, ClearingErasesTheWholeStoreSoTheGrantComesAgain) {
    w.prefs.setInt("UnlockedLevel", 7);
    w.prefs.setInt("current_horse2", 1);
    w.prefs.setInt("privacy", 1);
    open("MainMenu");
    TotalCurrency::Static->ClearCurrency();
    EXPECT_TRUE(w.prefs.all().empty());
    open("MainMenu");
    EXPECT_EQ(coins(), 100);
}

TEST_F(Wallet, DeveloperKeysOnlyInDeveloperMode) {
    w.prefs.setInt("UnlockedLevel", 3);
    open("MainMenu");
    w.input().pressKey(Key::P);
    w.input().pressKey(Key::Q);
    w.frames(1);
    EXPECT_EQ(coins(), 100);
    EXPECT_EQ(w.prefs.getInt("UnlockedLevel", 0), 3);

    w.engine->setDevKeys(true);
    w.input().pressKey(Key::P);
    w.frames(1);
    EXPECT_EQ(coins(), 100100);
    w.input().pressKey(Key::Q);
    w.frames(1);
    EXPECT_TRUE(w.prefs.all().empty());
}

// Each reward button of the menu: its id is written, the video asked for, and only a video
// watched to the end grants anything.
struct RewardCase {
    const char* openButton; // opens the panel holding the reward button ("" when on the main panel)
    const char* rewardButton;
    int id;
};

// How a case shows in test listings (the default dumps its bytes, pointers included).
void PrintTo(const RewardCase& c, std::ostream* os) {
    *os << c.rewardButton;
}

struct MenuRewards : test::MenuWorld, ::testing::WithParamInterface<std::tuple<RewardCase, Outcome>> {};

TEST_P(MenuRewards, CompletedVideosGrantTheirOutcomeSkippedOrFailedOnesNothing) {
    auto [c, outcome] = GetParam();
    w.prefs.setInt("firsttime", 1);
    w.prefs.setInt("coin", 40);
    w.prefs.setInt("CurrentPlayerSelect", 3);
    open("MainMenu");
    if (*c.openButton) {
        ASSERT_TRUE(click(c.openButton));
    }
    w.frames(1);
    w.ads.setOutcome(outcome);
    auto before = w.prefs.all();

    ASSERT_TRUE(click(c.rewardButton));
    EXPECT_EQ(RewardManager::Instance->_ID, c.id);
    EXPECT_EQ(w.ads.rewardedRequested(), 1);

    auto after = w.prefs.all();
    if (outcome != Outcome::Complete) {
        EXPECT_EQ(after, before);
        return;
    }
    switch (c.id) {
    case 0:
        EXPECT_EQ(coins(), 540);
        EXPECT_EQ(component<Text>("Canvas/Wallet/CoinText")->text, "540");
        break;
    case 1: // the stable opens on the selected horse, 3; the coins stay
        EXPECT_EQ(w.prefs.getInt("current_horse3", 0), 1);
        EXPECT_EQ(coins(), 40);
        EXPECT_TRUE(shown("Canvas/StablePanel/SelectButton"));
        EXPECT_FALSE(shown("Canvas/StablePanel/RewardButton"));
        break;
    case 2:
        EXPECT_EQ(w.prefs.getInt("UnlockedLevel", 0), 1);
        EXPECT_TRUE(component<Button>("Canvas/LevelPanel/Levels/Level2")->interactable);
        break;
    }
    // Only the grant changed the store.
    after.erase("coin");
    after.erase("current_horse3");
    after.erase("UnlockedLevel");
    before.erase("coin");
    EXPECT_EQ(after, before);
}

// Named by reward id and outcome: the default name prints the case's pointers, which change from
// run to run.
std::string rewardCaseName(const ::testing::TestParamInfo<MenuRewards::ParamType>& info) {
    static const char* const kOutcome[] = {"Complete", "Skip", "Fail", "Absent"};
    return "Id" + std::to_string(std::get<0>(info.param).id) + "_" +
           kOutcome[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(
    Ids, MenuRewards,
    ::testing::Combine(
        ::testing::Values(RewardCase{"", "Canvas/MainPanel/FreeCoinsButton", 0},
                          RewardCase{"Canvas/MainPanel/StableButton", "Canvas/StablePanel/RewardButton", 1},
                          RewardCase{"Canvas/MainPanel/PlayButton", "Canvas/LevelPanel/UnlockButton", 2}),
        ::testing::Values(Outcome::Complete, Outcome::Skip, Outcome::Fail)),
    rewardCaseName);

TEST_F(Wallet, TheIdStaysAfterAGrantAndUnknownIdsGrantNothing) {
    open("MainMenu");
    ASSERT_TRUE(click("Canvas/MainPanel/FreeCoinsButton"));
    EXPECT_EQ(coins(), 600);
    // A second completed video without a new request pays the same again.
    RewardManager::Instance->ShowRewardedVideo();
    EXPECT_EQ(coins(), 1100);
    RewardManager::Instance->_ID = 7;
    RewardManager::Instance->ShowRewardedVideo();
    EXPECT_EQ(coins(), 1100);
}

TEST_F(Wallet, AnAbsentServiceIsNotAskedAndAMissingTargetDropsTheOutcome) {
    open("MainMenu");
    w.ads.setOutcome(Outcome::Absent);
    ASSERT_TRUE(click("Canvas/MainPanel/FreeCoinsButton"));
    EXPECT_EQ(w.ads.rewardedRequested(), 0);
    EXPECT_EQ(coins(), 100);
    // Id 1 with the stable closed: there is no shop among the active objects to grant in.
    w.ads.setOutcome(Outcome::Complete);
    RewardManager::Instance->_ID = 1;
    RewardManager::Instance->ShowRewardedVideo();
    EXPECT_EQ(w.ads.rewardedRequested(), 1);
    for (int h = 0; h < 5; ++h)
        EXPECT_FALSE(w.prefs.hasKey("current_horse" + std::to_string(h)));
}

// Id 3 lives in the race: the doubled reward, after which the offer goes away.
TEST_F(Wallet, DoubleRewardInTheRacePaysOnceAndHidesTheOffer) {
    w.prefs.setInt("firsttime", 1);
    w.prefs.setInt("coin", 300);
    w.engine->scenes().loadNow("GamePlay");
    w.scene().find("Opening")->setActive(false); // no horse needed
    SceneObject& walletObj = w.scene().createObject("Wallet");
    walletObj.addComponent<TotalCurrency>();
    SceneObject& rewards = w.scene().createObject("Rewards");
    rewards.addComponent<RewardManager>();
    SceneObject& offer = w.scene().createObject("DoubleReward");
    SceneObject& panel = w.scene().createObject("Results"); // shown as a won race shows it
    panel.setActive(false);
    auto* coinsLabel = panel.addComponent<Text>();
    auto* results = panel.addComponent<RaceResults>();
    results->coinsText.reset(coinsLabel);
    panel.setActive(true);
    w.frames(1);
    ASSERT_TRUE(GameManager::inst);
    GameManager::inst->doublereward.reset(&offer);

    for (Outcome o : {Outcome::Skip, Outcome::Fail}) {
        w.ads.setOutcome(o);
        RewardManager::Instance->_ID = 3;
        RewardManager::Instance->ShowRewardedVideo();
    }
    EXPECT_EQ(coins(), 300);
    EXPECT_TRUE(offer.activeSelf());
    const int paid = results->coins;
    EXPECT_EQ(coinsLabel->text, "+" + std::to_string(paid) + " coins");

    w.ads.setOutcome(Outcome::Complete);
    RewardManager::Instance->ShowRewardedVideo();
    EXPECT_EQ(coins(), 1800);
    EXPECT_FALSE(offer.activeSelf());
    // The results panel the player is looking at counts the doubled reward in.
    EXPECT_EQ(coinsLabel->text, "+" + std::to_string(paid + 1500) + " coins");
}

} // namespace
} // namespace hr
