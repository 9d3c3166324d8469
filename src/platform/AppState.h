#pragma once
// What the game keeps for the life of the app process, whatever scene is loaded: the current
// level index (`PlayerPrefsManager::myVar`) and the sound settings' first-start flag
// (`GlobelScript::first_timeLoad`). One object: an engine starting is the app starting, so it
// resets it, and a test that needs a fresh start resets this one object.
namespace hr {

struct AppState {
    int currentLevel = 0;
    bool firstTimeLoad = true;

    static AppState& process();
    void reset() { *this = AppState{}; }
};

} // namespace hr
