#pragma once
// The settings panel's choices beyond the two volume sliders: steering (buttons or tilt, with the
// tilt's sensitivity and recentring), Run held or toggled, the race camera, the ghost horse, the
// texture filtering, the 3D scene's resolution and the window. Each button flips its choice,
// stores it at once and rewrites its own label, so what the panel shows is what is stored (also
// when a choice is stored from outside it, as F11 does). A row of the keys page asks for the next
// key or controller button for its action; the desktop's input takes that press, stores it and
// writes the rows' prompts (headless there is no key to press).
#include <string>

#include "platform/AppServices.h"
#include "platform/Registry.h"
#include "platform/Slider.h"
#include "platform/Text.h"

namespace hr {

class GameSettings : public Component {
public:
    Ref<Text> steeringLabel;
    Ref<Text> runLabel;
    Ref<Text> cameraLabel;
    Ref<Text> ghostLabel;
    Ref<Text> filteringLabel;
    Ref<Text> windowLabel;
    Ref<Text> resolutionLabel;
    Ref<Text> recentreLabel;
    Ref<Slider> sensitivity_slider;
    std::string rebinding; // the action waiting for its new key or button, or empty

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onStart() override;
    // The labels follow the store while the panel shows: F11 stores the window's state too.
    void onFrame() override { showAll(); }

    void ToggleSteering();
    void ToggleRunMode();
    void ToggleCamera();
    void ToggleGhost();
    void NextFiltering();
    void ToggleWindow();
    void NextResolution();
    // Takes the device's present reading as level.
    void Recentre();
    // The next key or controller button pressed becomes `action`'s (Escape cancels).
    void Rebind(std::string action);

    static void reflect(TypeBuilder<GameSettings>& t) {
        t.field("steeringLabel", &GameSettings::steeringLabel)
            .field("runLabel", &GameSettings::runLabel)
            .field("cameraLabel", &GameSettings::cameraLabel)
            .field("ghostLabel", &GameSettings::ghostLabel)
            .field("filteringLabel", &GameSettings::filteringLabel)
            .field("windowLabel", &GameSettings::windowLabel)
            .field("resolutionLabel", &GameSettings::resolutionLabel)
            .field("recentreLabel", &GameSettings::recentreLabel)
            .field("sensitivity_slider", &GameSettings::sensitivity_slider)
            .method("ToggleSteering", &GameSettings::ToggleSteering)
            .method("ToggleRunMode", &GameSettings::ToggleRunMode)
            .method("ToggleCamera", &GameSettings::ToggleCamera)
            .method("ToggleGhost", &GameSettings::ToggleGhost)
            .method("NextFiltering", &GameSettings::NextFiltering)
            .method("ToggleWindow", &GameSettings::ToggleWindow)
            .method("NextResolution", &GameSettings::NextResolution)
            .method("Recentre", &GameSettings::Recentre)
            .method("Rebind", &GameSettings::Rebind);
    }

private:
    void showAll();
    // The keys page's rows ("<Action>Row/Label"), while it is shown, in the front end's words.
    void showPrompts(const AppServices::BindingPrompt& prompt);
};

} // namespace hr
