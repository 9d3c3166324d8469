#pragma once
// Application services: version string, opening a web address, quitting.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppState.h"

namespace hr {

class Log;

class AppServices {
public:
    explicit AppServices(Log& log) : log_(log) {}
    virtual ~AppServices();

    static std::string version();
    // Only http and https addresses with a host, in printable ASCII, are accepted.
    static bool isOpenableUrl(std::string_view url);
    // Hands an accepted address to the system's opener (no shell); refuses others with a log line.
    bool openUrl(std::string_view url);
    void quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    // The front end's pause key (Escape, Start, a lost focus): the game installs what it means, so
    // a front end asks without knowing the game's objects. `resumeIfOpen`: a second press resumes.
    // The handler answers whether the game took the key (false where no race is on: the menus
    // use it as Back).
    void setPauseHandler(std::function<bool(bool resumeIfOpen)> handler) {
        pauseHandler_ = std::move(handler);
    }
    bool requestPause(bool resumeIfOpen) { return pauseHandler_ && pauseHandler_(resumeIfOpen); }
    // The front end's turn keys and buttons, one step to a side each call, as the game has it.
    void setTurnHandler(std::function<void(bool left)> handler) { turnHandler_ = std::move(handler); }
    void requestTurn(bool left) {
        if (turnHandler_) turnHandler_(left);
    }
    // Rebinding a control from the game's settings rows. The game installs what its rows do:
    // `waiting` names the action that waits for its next key or controller button (empty: none;
    // `take` ends the wait), `show` writes each row's text as the front end words it
    // (`prompt(action, waiting)`; empty leaves the row as it is).
    using BindingPrompt = std::function<std::string(const std::string& action, bool waiting)>;
    struct BindingRows {
        std::function<std::string(bool take)> waiting;
        std::function<void(const BindingPrompt& prompt)> show;
    };
    void setBindingRows(BindingRows rows) { bindingRows_ = std::move(rows); }
    std::string awaitedBinding(bool take) {
        return bindingRows_.waiting ? bindingRows_.waiting(take) : std::string();
    }
    void showBindingPrompts(const BindingPrompt& prompt) {
        if (bindingRows_.show) bindingRows_.show(prompt);
    }
    // Headless runs and tests replace the system opener.
    void setOpener(std::function<bool(const std::string&)> opener) { opener_ = std::move(opener); }
    // Collects openers that have finished, so none lingers as a zombie process (every frame).
    void reapOpeners();
    size_t runningOpeners() const { return openers_.size(); }

private:
    Log& log_;
    bool quitRequested_ = false;
    std::vector<int> openers_; // process ids of started openers not yet reaped
    std::function<bool(const std::string&)> opener_;
    std::function<bool(bool)> pauseHandler_;
    std::function<void(bool)> turnHandler_;
    BindingRows bindingRows_;
};

} // namespace hr
