/*
 * Runs at most one advertising card at a time. The show calls lead to open(), which stops and
 * mutes the game, and every close goes through finish(), which undoes that. A rewarded card ends
 * by its clock in update() or early by pressButton(). In a scripted run no card opens at all and
 * the outcome is settled inside the show call.
 */
#include "desktop/DesktopAds.h"

#include <algorithm>

namespace hr::desktop {

void DesktopAds::setHooks(Hooks h) {
    hooks_ = std::move(h);
    if (hooks_.now) pacer_.setTimeSource(hooks_.now);
}

double DesktopAds::elapsed() const {
    if (card_ == Card::None || !hooks_.now) return 0.0;
    return hooks_.now() - shownAt_;
}

double DesktopAds::remaining() const {
    if (card_ != Card::Rewarded) return 0.0;
    return std::max(0.0, kRewardedLength - elapsed());
}

// Must not run while a card is up: the time scale is 0 by then, and saving it would leave the game
// stopped after finish(). Both callers check showing() first.
void DesktopAds::open(Card c) {
    card_ = c;
    shownAt_ = hooks_.now ? hooks_.now() : 0.0;
    savedTimeScale_ = hooks_.timeScale ? hooks_.timeScale() : 1.0f;
    if (hooks_.setTimeScale) hooks_.setTimeScale(0.0f);
    if (hooks_.setMuted) hooks_.setMuted(true);
}

void DesktopAds::finish(bool rewardEarned) {
    Card was = card_;
    card_ = Card::None;
    if (hooks_.setTimeScale) hooks_.setTimeScale(savedTimeScale_);
    if (hooks_.setMuted) hooks_.setMuted(false);
    // The callback is moved out and the card cleared beforehand, so the callback may itself show
    // another rewarded card without losing its new callback.
    auto done = std::move(onComplete_);
    onComplete_ = nullptr;
    // The game hears of the reward after it runs again, so it may change the time scale itself.
    if (was == Card::Rewarded && rewardEarned) {
        ++rewardedCompleted_;
        if (done) done();
    }
}

void DesktopAds::showInterstitial() {
    // Requests count even when the pacer refuses them or a card is already up.
    ++interstitials_;
    if (!pacer_.admit()) return;
    if (showing()) return; // one card at a time
    pacer_.noteShown();
    ++interstitialsShown_;
    if (scripted_) return; // a scripted run sees it shown and closed at once
    open(Card::Interstitial);
}

void DesktopAds::showRewarded(std::function<void()> onComplete) {
    ++rewarded_;
    if (showing()) return;
    if (scripted_) {
        std::string outcome = *scripted_;
        if (outcome == "complete") {
            ++rewardedCompleted_;
            if (onComplete) onComplete();
        }
        return;
    }
    onComplete_ = std::move(onComplete);
    open(Card::Rewarded);
}

void DesktopAds::update() {
    if (card_ == Card::Rewarded && elapsed() >= kRewardedLength) finish(true);
}

bool DesktopAds::pressButton() {
    if (card_ == Card::Interstitial && closeAvailable()) {
        finish(false);
        return true;
    }
    if (card_ == Card::Rewarded && elapsed() < kRewardedLength) {
        finish(false);
        return true;
    }
    return false;
}

// Scale is the tighter of the two window ratios: 1920 x 1080 gives 1.5, so the button is 375 x 96
// at x = 1920 - 375 - 42 = 1503. A square window counts as landscape.
DesktopAds::Layout DesktopAds::layout(glm::vec2 w) {
    Layout l;
    l.card = {0, 0, w.x, w.y};
    const bool upright = w.y > w.x;
    float s = upright ? std::min(w.x / 720.0f, w.y / 1280.0f) : std::min(w.x / 1280.0f, w.y / 720.0f);
    l.scale = s;
    l.panel = upright ? PixelRect{w.x * 0.06f, w.y * 0.14f, w.x * 0.88f, w.y * 0.54f}
                      : PixelRect{w.x * 0.18f, w.y * 0.14f, w.x * 0.64f, w.y * 0.54f};
    float bw = 250 * s, bh = 64 * s, m = 28 * s;
    l.button = {w.x - bw - m, m, bw, bh};
    l.progress = {w.x * 0.2f, w.y * 0.78f, w.x * 0.6f, 22 * s};
    return l;
}

bool DesktopAds::pointerPress(glm::vec2 p, glm::vec2 window) {
    if (!showing()) return false;
    if (layout(window).button.contains(p)) pressButton();
    return true;
}

} // namespace hr::desktop
