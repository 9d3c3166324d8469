#pragma once
// Keyboard, mouse, touch and game controllers onto the engine's Input and the scene's UI.
// - Pointers (mouse, each finger): press buttons (a click lands on release over the same button),
//   hold on-screen virtual buttons, drag sliders; an advertisement card takes every press first,
//   then the immediate-mode GUI, then the canvases.
// - Turning asks the game for a turn (AppServices::requestTurn: the race taps its on-screen turn
//   button), repeating while held.
// - Run and Jump hold the virtual inputs of those names; Pause asks the game to pause or resume
//   the race (AppServices::requestPause), and is Back in the menus. With the Run setting on
//   toggle, a press of Run flips it instead.
//   The settings' keys page: a row waiting for a press (AppServices::awaitedBinding) takes the
//   next key or controller button as its action's (stored in the preference store), and the rows
//   show the bindings in the words given to AppServices::showBindingPrompts.
//   Keys the game itself tests (Space, P, Q, Escape, ...) are reported
//   to Input as they go down.
#include <SDL.h>

#include <map>
#include <string>
#include <vector>

#include "desktop/InputBindings.h"
#include "desktop/UiLayout.h"
#include "platform/Object.h"

namespace hr {
class Engine;
class Button;
class VirtualButton;
class Slider;
} // namespace hr

namespace hr::desktop {

class DesktopAds;

class InputMapper {
public:
    static constexpr float kRepeatDelay = 0.25f;  // seconds held before a turn repeats
    static constexpr float kRepeatPeriod = 0.09f; // seconds between repeated turns

    InputMapper(Engine& engine, DesktopAds& ads, Bindings bindings);
    ~InputMapper();

    // `window`: logical window size; `layout`: the UI as drawn last frame.
    void handle(const SDL_Event& e, glm::vec2 window, const UiLayout& layout);
    // Once per frame before the engine runs: repeats, held inputs, controllers.
    void update(float realDt, const UiLayout& layout);
    // The window lost focus: everything held is let go, and a race in progress pauses.
    void focusLost();

    bool takeStatsToggle();
    bool takeFullscreenToggle();
    glm::vec2 mouse() const { return mouse_; }
    // What the pointers hold down and hover, for the pressed and hover looks.
    const SceneObject* pressedObject() const;
    const SceneObject* hoveredObject() const { return hovered_.get(); }

    // Opens the pause panel when the gameplay scene is racing, or resumes when it is open.
    static void pauseOrResume(Engine& engine, bool resumeIfOpen);

private:
    struct Pointer {
        Ref<Button> button;
        Ref<VirtualButton> virtualButton;
        Ref<Slider> slider;
        PixelRect sliderRect;
        Ref<SceneObject> object;
    };
    void pointerDown(int64_t id, glm::vec2 p, glm::vec2 window, const UiLayout& layout);
    void pointerMove(int64_t id, glm::vec2 p, const UiLayout& layout);
    void pointerUp(int64_t id, glm::vec2 p, const UiLayout& layout);
    void action(const std::string& name, bool down);
    bool padActive(const std::string& control) const;
    bool runToggles() const; // the player's Run setting
    void mapKeys();
    void applyStoredRebinds();
    // A key (padButton < 0) or a controller button pressed while a row waits: it becomes that
    // row's action and is stored. False when no row waits.
    bool capture(SDL_Keycode key, int padButton);
    // "RUN: UP / W  |  RIGHTTRIGGER+": an action's keys, and its controller controls by SDL's
    // names when a controller is connected.
    std::string prompt(const std::string& action) const;
    void showPrompts(); // onto the keys page's rows while it is shown

    Engine& engine_;
    DesktopAds& ads_;
    Bindings bindings_;
    std::map<SDL_Keycode, std::vector<std::string>> keyActions_;
    std::map<std::string, int> keyHeld_; // action -> number of its keys down
    std::map<std::string, bool> padHeld_;
    std::map<int64_t, Pointer> pointers_;
    std::vector<SDL_GameController*> pads_;
    bool runHeld_ = false, jumpHeld_ = false;
    bool runInputWas_ = false, runLatched_ = false; // for Run as a toggle
    uint64_t sceneSerial_ = 0;
    float turnTimer_[2] = {0, 0};
    bool turnWasHeld_[2] = {false, false};
    bool statsToggle_ = false, fullscreenToggle_ = false;
    glm::vec2 mouse_{-1.0f};
    Ref<SceneObject> hovered_;
};

} // namespace hr::desktop
