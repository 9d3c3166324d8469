#pragma once
// The advertising service of the desktop game: a full-screen card instead of a network. An
// interstitial offers its close button after 3 s; a rewarded video counts down 5 s and grants its
// reward only if it is watched to the end (its skip button grants nothing). While a card shows,
// the game is paused (time scale 0, restored afterwards) and muted. Time is the engine's real
// (unscaled) time, so a paused race still lets the card run and a scripted run stays repeatable.
// No drawing here: the UI renderer draws the card from layout() and the state below.
#include <functional>
#include <optional>
#include <string>

#include "desktop/UiLayout.h"
#include "platform/AdService.h"

namespace hr::desktop {

class DesktopAds : public AdService {
public:
    static constexpr double kCloseAfter = 3.0;
    static constexpr double kRewardedLength = 5.0;

    struct Hooks {
        std::function<double()> now; // real seconds
        std::function<float()> timeScale;
        std::function<void(float)> setTimeScale;
        std::function<void(bool)> setMuted;
    };

    explicit DesktopAds(AdPacing pacing = AdPacing()) : pacer_(pacing) {}
    void setHooks(Hooks h);
    AdPacer& pacer() { return pacer_; }

    bool exists() const override { return true; }
    void showInterstitial() override;
    void showRewarded(std::function<void()> onComplete) override;
    int interstitialsRequested() const override { return interstitials_; }
    int interstitialsShown() const override { return interstitialsShown_; }
    int rewardedRequested() const override { return rewarded_; }
    int rewardedCompleted() const override { return rewardedCompleted_; }

    enum class Card { None, Interstitial, Rewarded };
    Card card() const { return card_; }
    bool showing() const { return card_ != Card::None; }
    double elapsed() const;
    bool closeAvailable() const { return card_ == Card::Interstitial && elapsed() >= kCloseAfter; }
    // Seconds until the rewarded video is complete.
    double remaining() const;

    // Finishes a rewarded video whose time is up. Call once per frame.
    void update();
    // The card's button: closes an interstitial once allowed; skips a rewarded video. Returns
    // whether it did anything.
    bool pressButton();

    // The card is designed for 1280 x 720 and scaled to fit; a portrait window fits that design
    // turned upright, so its words and button stay readable and large enough for a thumb.
    struct Layout {
        PixelRect card;
        PixelRect panel; // the advert itself, on the card
        PixelRect button;
        PixelRect progress; // the rewarded video's countdown bar
        float scale = 1.0f;
    };
    static Layout layout(glm::vec2 window);
    // Text sizes in the card's design (times Layout::scale) and the button's words.
    static constexpr float kTitleSize = 44, kBodySize = 26, kLineSize = 28, kButtonSize = 24;
    static constexpr const char* kSkipLabel = "SKIP (NO REWARD)";
    static constexpr const char* kCloseLabel = "CLOSE  X";
    // A press while a card shows: the button acts, everything else is swallowed. False when no
    // card shows (the press belongs to the game).
    bool pointerPress(glm::vec2 pixel, glm::vec2 window);

    // Scripted runs: the next rewarded video ends at once with this outcome ("complete", "skip",
    // "fail"), and interstitials close themselves, so screenshots never wait on a card.
    void setScripted(std::optional<std::string> rewardedOutcome) { scripted_ = std::move(rewardedOutcome); }

private:
    void open(Card c);
    void finish(bool rewardEarned);

    AdPacer pacer_;
    Hooks hooks_;
    Card card_ = Card::None;
    double shownAt_ = 0.0;
    float savedTimeScale_ = 1.0f;
    std::function<void()> onComplete_;
    std::optional<std::string> scripted_;
    int interstitials_ = 0, interstitialsShown_ = 0, rewarded_ = 0, rewardedCompleted_ = 0;
};

} // namespace hr::desktop
