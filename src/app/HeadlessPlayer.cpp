#include "app/HeadlessPlayer.h"

#include <cstdio>

#include "platform/TextEscape.h"
#include "session/GameSession.h"

namespace hr {

HeadlessPlayer::HeadlessPlayer(GameSession& session, const InputScript* script, bool autopilot, float skill)
    : autopilotOn_(autopilot), autopilot_(session.engine(), Autopilot::withSkill(session.engine(), skill)) {
    // A headless run is a test or a replay: an address content opens is noted, never handed to the
    // system (on a machine with a browser it would open a page).
    session.engine().app().setOpener([log = &session.engine().log()](const std::string& url) {
        log->write("app", "address not opened in a headless run: " + url);
        return true;
    });
    if (!script) return;
    ScriptPlayer::Hooks h;
    h.setAutopilot = [this](bool on) { autopilotOn_ = on; };
    h.setRewardedOutcome = [&session](const std::string& o) {
        session.scriptedAds().setOutcome(adOutcomeFromName(o).value_or(ScriptedAdService::Outcome::Complete));
    };
    player_ = std::make_unique<ScriptPlayer>(*script, session.engine(), std::move(h));
}

bool HeadlessPlayer::beforeFrame(double now) {
    if (player_ && !player_->step(now)) {
        std::fprintf(stderr, "error: %s\n", oneLine(player_->error()).c_str());
        return false;
    }
    if (autopilotOn_) autopilot_.beforeFrame();
    return true;
}

} // namespace hr
