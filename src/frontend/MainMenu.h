#pragma once
// The main menu's button handlers: panels on and off, outside web pages, quitting.
#include <string>

#include "platform/Registry.h"

namespace hr {

class MainMenu : public Component {
public:
    // Unlike the race's handler of the same name, opening a panel leaves the time scale alone.
    void ObjectOn(SceneObject* obj);
    void ObjectOff(SceneObject* obj);
    // The addresses are arguments of the buttons in the scene data.
    void RateUs(std::string rateUs);
    void PrivacyPolicy(std::string privacy);
    void MoreGames(std::string moreGames);
    void GameQuit();

    static void reflect(TypeBuilder<MainMenu>& t) {
        t.method("ObjectOn", &MainMenu::ObjectOn)
            .method("ObjectOff", &MainMenu::ObjectOff)
            .method("RateUs", &MainMenu::RateUs)
            .method("PrivacyPolicy", &MainMenu::PrivacyPolicy)
            .method("MoreGames", &MainMenu::MoreGames)
            .method("GameQuit", &MainMenu::GameQuit);
    }
};

} // namespace hr
