// The stable and shop on the real main menu: opening state, paging bounds, buying, selecting,
// the rewarded grant, the not-enough-coins dialog and the way back.
#include "frontend/HorseScript.h"
#include "frontend/HorseSelection.h"

#include <algorithm>
#include <cctype>

#include "platform/Material.h"
#include "platform/Text.h"
#include "race/PlayerSpecification.h"

#include "MenuWorld.h"

namespace hr {
namespace {

const std::string kStable = "Canvas/StablePanel/";

struct Stable : test::MenuWorld {
    HorseSelection* shop = nullptr;

    void openStable(int coins = 100) {
        w.prefs.setInt("firsttime", 1);
        w.prefs.setInt("coin", coins);
        open("MainMenu");
        ASSERT_TRUE(click("Canvas/MainPanel/StableButton"));
        w.frames(1); // the shop's first-frame hook
        shop = component<HorseSelection>("Canvas/StablePanel");
        ASSERT_NE(shop, nullptr);
    }
    bool on(const char* name) { return shown(kStable + name); }
    // What the screen offers for the horse on display.
    void expectOwnedControls(bool owned) {
        EXPECT_EQ(on("SelectButton"), owned);
        EXPECT_EQ(on("BuyButton"), !owned);
        EXPECT_EQ(on("RewardButton"), !owned);
        EXPECT_EQ(on("LockImage"), !owned);
        EXPECT_EQ(on("PriceTag"), !owned);
    }
    void expectBarsOf(int horse) {
        auto* h = component<HorseScript>(kStable + "Horses/Horse" + std::to_string(horse));
        EXPECT_FLOAT_EQ(component<Image>(kStable + "SpeedBar")->fillAmount(), h->speed);
        EXPECT_FLOAT_EQ(component<Image>(kStable + "PowerBar")->fillAmount(), h->power);
        EXPECT_FLOAT_EQ(component<Image>(kStable + "StaminaBar")->fillAmount(), h->stemina);
    }
    int displayedHorses() {
        int n = 0;
        for (int i = 0; i < 5; ++i)
            n += shown(kStable + "Horses/Horse" + std::to_string(i));
        return n;
    }
    bool next() { return click(kStable + "NextButton"); }
    bool prev() { return click(kStable + "PrevButton"); }
};

TEST_F(Stable, AFreshStoreOpensOnTheFirstHorseOwned) {
    w.prefs.setInt("current_horse0", 0); // the first horse is owned whatever its key says
    openStable();
    EXPECT_EQ(shop->current_horseIndex, 0);
    EXPECT_TRUE(on("Horses/Horse0"));
    EXPECT_EQ(displayedHorses(), 1);
    expectOwnedControls(true);
    expectBarsOf(0);
}

// The stable pictures and names each horse in the coat the race dresses it in: a player who buys
// the black horse rides a black horse (the pictures and names used to be of another order).
TEST_F(Stable, EachHorseIsPicturedAndNamedInTheCoatItRaces) {
    openStable();
    for (int i = 0; i < 5; ++i) {
        const std::string horse = "Horse/MyHorse" + std::to_string(i);
        SCOPED_TRACE(horse);
        SceneObject* raced = w.scene().instantiate(w.engine->resources().loadTemplate(horse));
        ASSERT_NE(raced, nullptr);
        auto* dress = raced->getComponentInChildren<PlayerSpecification>();
        ASSERT_TRUE(dress && size_t(i) < dress->player_specifcation.size());
        const Material& coat = *dress->player_specifcation[size_t(i)].hors_material;
        std::string name = coat.resourcePath().substr(coat.resourcePath().find("Coat") + 4);
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        const std::string pictured = kStable + "Horses/Horse" + std::to_string(i);
        const glm::vec4 colour = component<Image>(pictured)->color;
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(colour[c], coat.color[c], 0.02f)
                << "colour channel " << c << " of " << coat.resourcePath();
        EXPECT_EQ(component<Text>(pictured + "/Name")->text, name);
    }
}

TEST_F(Stable, OpensOnTheSelectedHorse) {
    w.prefs.setInt("CurrentPlayerSelect", 2);
    w.prefs.setInt("current_horse2", 1);
    openStable();
    EXPECT_EQ(shop->current_horseIndex, 2);
    EXPECT_TRUE(on("Horses/Horse2"));
    EXPECT_EQ(displayedHorses(), 1);
    expectOwnedControls(true);
    expectBarsOf(2);
}

TEST_F(Stable, PagingStopsAtBothEnds) {
    openStable();
    EXPECT_FALSE(prev()); // not pressable on the first horse
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(next());
        EXPECT_EQ(shop->current_horseIndex, i);
        EXPECT_TRUE(on(("Horses/Horse" + std::to_string(i)).c_str()));
        EXPECT_EQ(displayedHorses(), 1);
        EXPECT_EQ(component<Text>(kStable + "PriceTag/PriceText")->text,
                  std::to_string(shop->horse_Price[i]));
        expectOwnedControls(false);
        expectBarsOf(i);
    }
    EXPECT_FALSE(component<Button>(kStable + "NextButton")->interactable);
    EXPECT_FALSE(next());

    // Called past the end all the same: the index stays on the last horse, nothing else moves.
    shop->NextHorse();
    EXPECT_EQ(shop->current_horseIndex, 4);
    EXPECT_TRUE(on("Horses/Horse4"));
    EXPECT_EQ(displayedHorses(), 1);

    for (int i = 3; i >= 0; --i)
        ASSERT_TRUE(prev());
    EXPECT_EQ(shop->current_horseIndex, 0);
    EXPECT_FALSE(component<Button>(kStable + "PrevButton")->interactable);
    EXPECT_TRUE(component<Button>(kStable + "NextButton")->interactable);
    expectOwnedControls(true);

    // Before the first horse the unsigned index must not wrap round to 255.
    shop->PreviousHorse();
    EXPECT_EQ(shop->current_horseIndex, 0);
    EXPECT_TRUE(on("Horses/Horse0"));
    EXPECT_EQ(displayedHorses(), 1);
    ASSERT_TRUE(next());
    EXPECT_EQ(shop->current_horseIndex, 1);
}

// Whatever horse the stable opens on, the paging buttons answer exactly where there is a horse in
// that direction, from the first frame, and the player can page to both ends and back.
TEST_F(Stable, PagesBothWaysFromEveryOpeningHorse) {
    for (int start = 0; start < 5; ++start) {
        SCOPED_TRACE(start);
        w.prefs.deleteAll();
        for (int h = 1; h < 5; ++h)
            w.prefs.setInt("current_horse" + std::to_string(h), 1);
        w.prefs.setInt("CurrentPlayerSelect", start);
        openStable();
        ASSERT_EQ(shop->current_horseIndex, start);
        EXPECT_EQ(component<Button>(kStable + "PrevButton")->interactable, start > 0);
        EXPECT_EQ(component<Button>(kStable + "NextButton")->interactable, start < 4);
        for (int i = 0; i < 8 && prev(); ++i) {
        }
        EXPECT_EQ(shop->current_horseIndex, 0);
        EXPECT_FALSE(component<Button>(kStable + "PrevButton")->interactable);
        for (int i = 0; i < 8 && next(); ++i) {
        }
        EXPECT_EQ(shop->current_horseIndex, 4);
        EXPECT_FALSE(component<Button>(kStable + "NextButton")->interactable);
        expectBarsOf(4);
    }
}

// The bars are drawn as fills, so each horse's values show rather than three full bars.
TEST_F(Stable, BarsAreFillsThatDifferPerHorse) {
    openStable();
    for (const char* bar : {"SpeedBar", "PowerBar", "StaminaBar"})
        EXPECT_EQ(component<Image>(kStable + bar)->type, "filled") << bar;
    float first = component<Image>(kStable + "SpeedBar")->fillAmount();
    ASSERT_TRUE(next());
    EXPECT_NE(component<Image>(kStable + "SpeedBar")->fillAmount(), first);
}

// SELECT shows that the horse on display is now the one the races use; paging away hides it.
TEST_F(Stable, SelectingShowsTheMark) {
    w.prefs.setInt("current_horse1", 1);
    openStable();
    EXPECT_TRUE(on("SelectedMark")) << "horse 0 is the selected one of a fresh store";
    ASSERT_TRUE(next());
    EXPECT_FALSE(on("SelectedMark"));
    ASSERT_TRUE(click(kStable + "SelectButton"));
    EXPECT_TRUE(on("SelectedMark"));
    ASSERT_TRUE(prev());
    EXPECT_FALSE(on("SelectedMark"));
    ASSERT_TRUE(next());
    EXPECT_TRUE(on("SelectedMark"));
    ASSERT_TRUE(next()); // horse 2, not owned
    EXPECT_FALSE(on("SelectedMark"));
}

TEST_F(Stable, BuyingNeedsAtLeastThePrice) {
    struct Case {
        int coins;
        bool sold;
    } cases[] = {{500, true}, {499, false}, {750, true}, {0, false}};
    for (auto c : cases) {
        SCOPED_TRACE(c.coins);
        w.prefs.deleteAll();
        openStable(c.coins);
        ASSERT_TRUE(next()); // horse 1, 500 coins
        ASSERT_EQ(shop->horse_Price[1], 500);
        auto before = w.prefs.all();
        ASSERT_TRUE(click(kStable + "BuyButton"));
        if (c.sold) {
            EXPECT_EQ(coins(), c.coins - 500);
            EXPECT_EQ(w.prefs.getInt("current_horse1", 0), 1);
            EXPECT_EQ(component<Text>("Canvas/Wallet/CoinText")->text, std::to_string(c.coins - 500));
            expectOwnedControls(true);
            EXPECT_FALSE(shown("Canvas/NotEnoughMoney"));
            EXPECT_EQ(w.prefs.getInt("CurrentPlayerSelect", 0), 0); // bought, not yet selected
        } else {
            EXPECT_EQ(w.prefs.all(), before);
            EXPECT_TRUE(shown("Canvas/NotEnoughMoney"));
            expectOwnedControls(false);
            ASSERT_TRUE(click("Canvas/NotEnoughMoney/OkButton"));
            EXPECT_FALSE(shown("Canvas/NotEnoughMoney"));
        }
    }
}

// The not-enough-coins dialog leaves the stable's own buttons pressable around it; whichever the
// player presses, the dialog goes with the horse it was about (it used to stay over the next one).
TEST_F(Stable, ThePlayerMovingOnClosesTheNotEnoughCoinsDialog) {
    for (const char* button : {"PrevButton", "NextButton", "RewardButton"}) {
        SCOPED_TRACE(button);
        w.prefs.deleteAll();
        openStable(100);
        ASSERT_TRUE(next());
        ASSERT_TRUE(next()); // horse 2, dearer than 100 coins, with a horse on either side
        ASSERT_TRUE(click(kStable + "BuyButton"));
        ASSERT_TRUE(shown("Canvas/NotEnoughMoney"));
        ASSERT_TRUE(click(kStable + button));
        EXPECT_FALSE(shown("Canvas/NotEnoughMoney"));
    }
}

TEST_F(Stable, ABoughtHorseStaysOwnedAndCanBeSelected) {
    openStable(1200);
    ASSERT_TRUE(next());
    ASSERT_TRUE(next()); // horse 2, 1200 coins
    ASSERT_TRUE(click(kStable + "BuyButton"));
    EXPECT_EQ(coins(), 0);
    ASSERT_TRUE(next());
    expectOwnedControls(false);
    ASSERT_TRUE(prev());
    expectOwnedControls(true);
    ASSERT_TRUE(click(kStable + "SelectButton"));
    EXPECT_EQ(w.prefs.getInt("CurrentPlayerSelect", -1), 2);
}

TEST_F(Stable, ARewardedGrantOwnsTheHorseOnDisplayForNothing) {
    openStable(40);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(next());
    ASSERT_TRUE(click(kStable + "RewardButton")); // the scripted service completes the video
    EXPECT_EQ(w.prefs.getInt("current_horse3", 0), 1);
    EXPECT_EQ(coins(), 40);
    expectOwnedControls(true);
    for (int h : {1, 2, 4})
        EXPECT_FALSE(w.prefs.hasKey("current_horse" + std::to_string(h)));
}

TEST_F(Stable, BackLoadsTheMenuAfresh) {
    openStable();
    ASSERT_TRUE(next());
    ASSERT_TRUE(click(kStable + "BackButton"));
    EXPECT_TRUE(shown("Canvas/StableLoading"));
    EXPECT_TRUE(shop->is_loading);
    w.frames(1);
    EXPECT_EQ(sceneName(), "MainMenu");
    EXPECT_TRUE(shown("Canvas/MainPanel"));
    EXPECT_FALSE(shown("Canvas/StablePanel"));
}

} // namespace
} // namespace hr
