/*
 * Each button handler reads the current choice through its PlayerSettings or GhostRider reader,
 * stores the next value and calls showAll, which reads everything back from the store into the
 * labels. No choice is cached here, so the store is the single source. Rebinding is the exception:
 * Rebind only notes the action, and the callbacks registered in onCreate let the application
 * collect it and refresh the key prompts.
 */
#include "frontend/GameSettings.h"

#include <cmath>
#include <cstdio>
#include <string_view>
#include <utility>

#include "frontend/PlayerSettings.h"
#include "platform/Engine.h"
#include "platform/Input.h"
#include "race/GhostRider.h"

namespace hr {

namespace {
void show(Ref<Text>& label, const std::string& text) {
    if (label) label->text = text;
}
} // namespace

void GameSettings::onCreate() {
    // The first callback reports the action waiting for a key: with take false it only looks, with
    // take true it also clears the request so one press serves it once. Both hold a Ref and test
    // it, because the application may call them after this component has gone.
    app().setBindingRows({[self = Ref<GameSettings>(this)](bool take) {
                              if (!self || !self->isActiveAndEnabled()) return std::string();
                              return take ? std::exchange(self->rebinding, std::string()) : self->rebinding;
                          },
                          [self = Ref<GameSettings>(this)](const AppServices::BindingPrompt& prompt) {
                              if (self) self->showPrompts(prompt);
                          }});
}

void GameSettings::showPrompts(const AppServices::BindingPrompt& prompt) {
    Transform* page = transform().find("KeysPage");
    if (!page || !page->sceneObject().activeInHierarchy()) return;
    const std::string_view suffix = "Row";
    for (Transform* row : page->children()) {
        const std::string& name = row->sceneObject().name();
        // "JumpRow" yields the action "Jump"; a child named just "Row" is skipped, as it would
        // yield an empty action.
        if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
        const std::string action = name.substr(0, name.size() - suffix.size());
        Transform* labelAt = row->find("Label");
        Text* label = labelAt ? labelAt->sceneObject().getComponent<Text>() : nullptr;
        // The second argument tells the prompt whether this row is the one waiting. An empty
        // answer leaves the label's text alone.
        const std::string text = label ? prompt(action, rebinding == action) : "";
        if (!text.empty()) label->text = text;
    }
}

void GameSettings::onEnable() {
    if (sensitivity_slider)
        sensitivity_slider->onValueChanged.addListener([this](float) {
            if (sensitivity_slider)
                prefs().setFloat(PlayerSettings::kTiltSensitivity, sensitivity_slider->value());
        });
}

void GameSettings::onDisable() {
    // Closing the panel drops a pending request, so it is not still waiting when the panel opens
    // again. Removing the listeners pairs with onEnable, which adds a new one each time.
    rebinding.clear();
    if (sensitivity_slider) sensitivity_slider->onValueChanged.removeAllListeners();
}

void GameSettings::onStart() {
    if (sensitivity_slider) {
        // The slider's range is the content's; the stored value is held inside the game's range first.
        float stored = PlayerSettings::sensitivity(prefs());
        // With nothing stored yet, the slider keeps the position the scene gave it.
        if (prefs().hasKey(PlayerSettings::kTiltSensitivity)) sensitivity_slider->setValue(stored);
    }
    showAll();
}

void GameSettings::showAll() {
    Prefs& p = prefs();
    show(steeringLabel, PlayerSettings::steering(p) == PlayerSettings::Steering::Tilt ? "STEERING: TILT"
                                                                                      : "STEERING: BUTTONS");
    show(runLabel,
         PlayerSettings::runMode(p) == PlayerSettings::RunMode::Toggle ? "RUN: TOGGLE" : "RUN: HOLD");
    show(cameraLabel,
         PlayerSettings::view(p) == PlayerSettings::View::Follow ? "CAMERA: FOLLOW" : "CAMERA: CHASE");
    show(ghostLabel, GhostRider::enabledIn(p) ? "GHOST: ON" : "GHOST: OFF");
    int a = PlayerSettings::anisotropy(p);
    // 0 and 1 are special values; anything else is printed as the factor, so 4 reads "4X".
    show(filteringLabel, a == 0   ? "FILTERING: AUTO"
                         : a == 1 ? "FILTERING: OFF"
                                  : "FILTERING: " + std::to_string(a) + "X");
    show(windowLabel, PlayerSettings::fullscreen(p) ? "FULLSCREEN" : "WINDOW");
    int r = PlayerSettings::renderScale(p);
    show(resolutionLabel, r == 0 ? "RESOLUTION: AUTO" : "RESOLUTION: " + std::to_string(r) + "%");
    char centre[48];
    // The sign is always printed: 0.1 shows as "+0.10".
    std::snprintf(centre, sizeof centre, "RECENTRE (%+.2f)", double(PlayerSettings::tiltCentre(p)));
    show(recentreLabel, centre);
}

void GameSettings::ToggleSteering() {
    // Flips what the reader reports, which is also what the label shows, rather than the raw
    // stored number.
    bool tilt = PlayerSettings::steering(prefs()) == PlayerSettings::Steering::Tilt;
    prefs().setInt(PlayerSettings::kSteering, tilt ? 0 : 1);
    showAll();
}

void GameSettings::ToggleRunMode() {
    bool toggle = PlayerSettings::runMode(prefs()) == PlayerSettings::RunMode::Toggle;
    prefs().setInt(PlayerSettings::kRunMode, toggle ? 0 : 1);
    showAll();
}

void GameSettings::ToggleCamera() {
    bool follow = PlayerSettings::view(prefs()) == PlayerSettings::View::Follow;
    prefs().setInt(PlayerSettings::kCamera, follow ? 0 : 1);
    showAll();
}

void GameSettings::ToggleGhost() {
    prefs().setInt(GhostRider::kSettingKey, GhostRider::enabledIn(prefs()) ? 0 : 1);
    showAll();
}

void GameSettings::NextFiltering() {
    prefs().setInt(PlayerSettings::kAnisotropy,
                   PlayerSettings::nextAnisotropy(PlayerSettings::anisotropy(prefs())));
    showAll();
}

void GameSettings::ToggleWindow() {
    prefs().setInt(PlayerSettings::kFullscreen, PlayerSettings::fullscreen(prefs()) ? 0 : 1);
    showAll();
}

void GameSettings::NextResolution() {
    prefs().setInt(PlayerSettings::kRenderScale,
                   PlayerSettings::nextRenderScale(PlayerSettings::renderScale(prefs())));
    showAll();
}

void GameSettings::Rebind(std::string action) {
    // A second request before any key press replaces the first.
    rebinding = std::move(action);
}

void GameSettings::Recentre() {
    // The engine's reading is already levelled and scaled; undo both to get the device's own.
    Prefs& p = prefs();
    // With sensitivity 1.5 and centre 0.1, a reading of 0.3 gives 0.3 / 1.5 + 0.1 = 0.3 as the new
    // centre.
    float raw = input().acceleration().x / PlayerSettings::sensitivity(p) + PlayerSettings::tiltCentre(p);
    // A NaN or infinity must not reach the store, since this formula adds the stored centre again
    // next time.
    if (!std::isfinite(raw)) raw = 0.0f;
    p.setFloat(PlayerSettings::kTiltCentre, raw);
    showAll();
}

} // namespace hr
