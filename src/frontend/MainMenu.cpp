#include "frontend/MainMenu.h"

#include "platform/AppServices.h"

namespace hr {

void MainMenu::ObjectOn(SceneObject* obj) {
    if (obj) obj->setActive(true);
}

void MainMenu::ObjectOff(SceneObject* obj) {
    if (obj) obj->setActive(false);
}

// The application service opens http and https only and logs a refusal of anything else.
void MainMenu::RateUs(std::string rateUs) {
    app().openUrl(rateUs);
}

void MainMenu::PrivacyPolicy(std::string privacy) {
    app().openUrl(privacy);
}

void MainMenu::MoreGames(std::string moreGames) {
    app().openUrl(moreGames);
}

void MainMenu::GameQuit() {
    app().quit();
}

} // namespace hr
