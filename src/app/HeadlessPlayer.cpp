#include "app/HeadlessPlayer.h"

#include <cstdio>

#include "session/GameSession.h"

namespace hr {

HeadlessPlayer::HeadlessPlayer(GameSession& session, const InputScript* script, bool autopilot, float skill)
    : autopilotOn_(autopilot), autopilot_(session.engine(), Autopilot::withSkill(session.engine(), skill)) {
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
        std::fprintf(stderr, "error: %s\n", player_->error().c_str());
        return false;
    }
    if (autopilotOn_) autopilot_.beforeFrame();
    return true;
}

} // namespace hr
