// The main menu's buttons: panels, outside pages, quitting.
#include "frontend/MainMenu.h"

#include <vector>

#include "MenuWorld.h"
#include "effects/Tweening.h"
#include "platform/Engine.h"
#include "platform/RectTransform.h"

namespace hr {
namespace {

struct Menu : test::MenuWorld {
    std::vector<std::string> opened;
    void SetUp() override {
        MenuWorld::SetUp();
        w.engine->app().setOpener([this](const std::string& url) {
            opened.push_back(url);
            return true;
        });
        open("MainMenu");
    }
};

TEST_F(Menu, ButtonsOpenAndClosePanelsWithoutTouchingTheTimeScale) {
    EXPECT_TRUE(shown("Canvas/MainPanel"));
    for (const char* p : {"Canvas/LevelPanel", "Canvas/StablePanel", "Canvas/SettingsPanel"})
        EXPECT_FALSE(shown(p));
    w.clock().setTimeScale(0.5f);

    ASSERT_TRUE(click("Canvas/MainPanel/SettingsButton"));
    EXPECT_TRUE(shown("Canvas/SettingsPanel"));
    EXPECT_TRUE(shown("Canvas/MainPanel")); // settings open over the menu
    ASSERT_TRUE(click("Canvas/SettingsPanel/CloseButton"));
    EXPECT_FALSE(shown("Canvas/SettingsPanel"));

    ASSERT_TRUE(click("Canvas/MainPanel/PlayButton"));
    EXPECT_TRUE(shown("Canvas/LevelPanel"));
    EXPECT_FALSE(shown("Canvas/MainPanel"));
    ASSERT_TRUE(click("Canvas/LevelPanel/BackButton"));
    EXPECT_TRUE(shown("Canvas/MainPanel"));
    EXPECT_FALSE(shown("Canvas/LevelPanel"));
    EXPECT_EQ(w.clock().timeScale(), 0.5f);

    // Opening what is open, closing what is closed: no change.
    auto* menu = component<MainMenu>("Menu");
    menu->ObjectOn(object("Canvas/MainPanel"));
    menu->ObjectOff(object("Canvas/LevelPanel"));
    EXPECT_TRUE(shown("Canvas/MainPanel"));
    EXPECT_FALSE(shown("Canvas/LevelPanel"));
}

// The title's words slide in from the left as the menu opens, in steps at the tween's speed, and
// stop in their slot; the title's place on the screen stays where the layout puts it.
TEST_F(Menu, TitleSlidesInAndComesToRestInItsSlot) {
    auto* words = component<RectTransform>("Canvas/MainPanel/Title/Words");
    auto* tween = component<Tweening>("Canvas/MainPanel/Title/Words");
    ASSERT_TRUE(words && tween);
    std::vector<float> xs{words->anchoredPosition.x};
    for (int i = 0; i < 40 && tween->enabled(); ++i) {
        w.frames(1);
        xs.push_back(words->anchoredPosition.x);
    }
    EXPECT_FALSE(tween->enabled()) << "the slide ends";
    EXPECT_EQ(words->anchoredPosition, glm::vec2(0.0f));
    ASSERT_GE(xs.size(), 10u) << "seen over several frames, not in a jump";
    for (size_t i = 1; i + 1 < xs.size(); ++i)
        EXPECT_NEAR(xs[i] - xs[i - 1], 5000.0f / 60.0f, 0.5f) << "frame " << i;
    EXPECT_EQ(component<RectTransform>("Canvas/MainPanel/Title")->anchoredPosition, glm::vec2(0.0f, 250.0f));
    EXPECT_TRUE(shown("Canvas/MainPanel/Title/Words"));
}

TEST_F(Menu, LinkButtonsOpenWebAddressesOnly) {
    for (const char* b : {"RateUsButton", "PrivacyButton", "MoreGamesButton"})
        ASSERT_TRUE(click(std::string("Canvas/MainPanel/") + b));
    ASSERT_EQ(opened.size(), 3u);
    for (auto& u : opened)
        EXPECT_EQ(u.rfind("https://", 0), 0u) << u;

    // Anything but http and https is refused with a log line and never reaches the system.
    auto* menu = component<MainMenu>("Menu");
    menu->RateUs("file:///etc/passwd");
    menu->MoreGames("javascript:alert(1)");
    menu->PrivacyPolicy("https://example.org/a b");
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_TRUE(w.engine->log().contains(
        "refused to open address 'file:///etc/passwd': only http and https addresses are opened"));
}

TEST_F(Menu, QuitAsksThePlatformToEnd) {
    EXPECT_FALSE(w.engine->app().quitRequested());
    ASSERT_TRUE(click("Canvas/MainPanel/QuitButton"));
    EXPECT_TRUE(w.engine->app().quitRequested());
}

} // namespace
} // namespace hr
