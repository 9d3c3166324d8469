#include "app/HeadlessPlayer.h"

#include <cstdio>

#include "app/GameSession.h"
#include "platform/TextEscape.h"

namespace hr {

HeadlessPlayer::HeadlessPlayer(GameSession& session, const InputScript* script, bool autopilot)
    : autopilotOn_(autopilot), autopilot_(session.engine()) {
    if (!script) return;
    ScriptPlayer::Hooks h;
    h.setAutopilot = [this](bool on) { autopilotOn_ = on; };
    h.setRewardedOutcome = [&session](const std::string& o) {
        session.ads().setOutcome(adOutcomeFromName(o).value_or(ScriptedAdService::Outcome::Complete));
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
