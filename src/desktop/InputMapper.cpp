/*
 * Translates SDL events and polled controller state into engine input, UI presses and requests to
 * the game. Key events reach handle, which counts held keys per action in keyHeld_; update polls
 * the controllers into padHeld_ once a frame. Both report changes to action, which merges the two
 * for Run and Jump and sends the engine the result. A mouse or finger press that lands on the UI
 * lives in pointers_ until its release. keyActions_ is derived from bindings_, so mapKeys has to
 * follow a change to the keyboard bindings.
 */
#include "desktop/InputMapper.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "desktop/DesktopAds.h"
#include "desktop/PhoneRun.h"
#include "frontend/PlayerSettings.h"
#include "platform/Engine.h"
#include "platform/Scene.h"
#include "platform/Slider.h"

namespace hr::desktop {

namespace {

// The mouse shares pointers_ with the fingers under this id, so a finger must not use it.
constexpr int64_t kMouse = -1;

// This table is fixed and ignores the player's bindings. Both Shift keys give one Key, and the
// Android back key counts as Escape. For other keys it returns false and leaves `out` unset, so
// the result must be tested first.
bool engineKey(SDL_Keycode k, Key& out) {
    switch (k) {
    case SDLK_SPACE:
        out = Key::Space;
        return true;
    case SDLK_p:
        out = Key::P;
        return true;
    case SDLK_q:
        out = Key::Q;
        return true;
    case SDLK_ESCAPE:
    case SDLK_AC_BACK:
        out = Key::Escape;
        return true;
    case SDLK_LEFT:
        out = Key::Left;
        return true;
    case SDLK_RIGHT:
        out = Key::Right;
        return true;
    case SDLK_UP:
        out = Key::Up;
        return true;
    case SDLK_DOWN:
        out = Key::Down;
        return true;
    case SDLK_a:
        out = Key::A;
        return true;
    case SDLK_d:
        out = Key::D;
        return true;
    case SDLK_w:
        out = Key::W;
        return true;
    case SDLK_s:
        out = Key::S;
        return true;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        out = Key::Shift;
        return true;
    case SDLK_RETURN:
        out = Key::Return;
        return true;
    case SDLK_F1:
        out = Key::F1;
        return true;
    case SDLK_F3:
        out = Key::F3;
        return true;
    default:
        return false;
    }
}

// SDL's axes run from -32768 to 32767, so a stick pushed fully negative gives slightly less than
// -1; update clamps the sum.
float axisValue(SDL_GameController* pad, SDL_GameControllerAxis a) {
    return float(SDL_GameControllerGetAxis(pad, a)) / 32767.0f;
}

} // namespace

InputMapper::InputMapper(Engine& engine, DesktopAds& ads, Bindings bindings)
    : engine_(engine), ads_(ads), bindings_(std::move(bindings)) {
    // The stored choices change bindings_, so they must go in before mapKeys builds its table from
    // it.
    applyStoredRebinds();
    mapKeys();
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_IsGameController(i))
            if (SDL_GameController* c = SDL_GameControllerOpen(i)) pads_.push_back(c);
}

void InputMapper::mapKeys() {
    // Turns action -> key names into key -> actions, so an event needs one lookup. A key listed
    // under two actions in the file drives both, and a name SDL cannot resolve is passed over.
    // Cleared first because capture calls this again.
    keyActions_.clear();
    for (auto& [action, keys] : bindings_.keyboard)
        for (auto& name : keys) {
            SDL_Keycode k = SDL_GetKeyFromName(name.c_str());
            if (k != SDLK_UNKNOWN) keyActions_[k].push_back(action);
        }
    // The Android back key pauses like Escape.
    keyActions_[SDLK_AC_BACK].push_back("Pause");
}

// The keys and buttons chosen in the game go over the file's bindings.
void InputMapper::applyStoredRebinds() {
    Prefs& p = engine_.prefs();
    // Applied in the order of bindingActions. If two actions have the same control stored, the
    // later one ends up with it, since rebind takes it from the earlier.
    for (const std::string& a : bindingActions()) {
        if (p.hasKey(storedKeyName(a))) {
            const char* name = SDL_GetKeyName(SDL_Keycode(p.getInt(storedKeyName(a))));
            // SDL gives an empty name for a key code it does not know; the file's binding then
            // stands.
            if (name && *name) rebind(bindings_.keyboard, a, name, false);
        }
        if (p.hasKey(storedPadName(a))) {
            // The stored number is checked against SDL's button range before the cast, so an odd
            // value is ignored rather than looked up.
            int b = p.getInt(storedPadName(a));
            const char* name = b >= 0 && b < SDL_CONTROLLER_BUTTON_MAX
                                   ? SDL_GameControllerGetStringForButton(SDL_GameControllerButton(b))
                                   : nullptr;
            if (name) rebind(bindings_.gamepad, a, name, true);
        }
    }
}

// True means the press was used up and must not act as a control as well, even when nothing was
// bound.
bool InputMapper::capture(SDL_Keycode key, int padButton) {
    const std::string action = engine_.app().awaitedBinding(true);
    if (action.empty()) return false;
    // These two keys therefore cannot be bound from the game. A controller button comes with
    // SDLK_UNKNOWN and passes this test.
    if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) return true; // cancelled
    Prefs& p = engine_.prefs();
    const bool pad = padButton >= 0;
    const char* name =
        pad ? SDL_GameControllerGetStringForButton(SDL_GameControllerButton(padButton)) : SDL_GetKeyName(key);
    if (!name || !*name) return true;
    // The number is stored rather than the name; applyStoredRebinds turns it back into a name at
    // start-up.
    const int code = pad ? padButton : int(key);
    // `pad` doubles as keepDirections: a new button leaves the stick and trigger directions in
    // place, while a new key replaces the action's whole list.
    rebind(pad ? bindings_.gamepad : bindings_.keyboard, action, name, pad);
    // Another action's stored choice of the same control is gone with it, or it would win it back
    // at the next start.
    for (const std::string& a : bindingActions()) {
        const std::string k = pad ? storedPadName(a) : storedKeyName(a);
        if (a != action && p.hasKey(k) && p.getInt(k) == code) p.deleteKey(k);
    }
    p.setInt(pad ? storedPadName(action) : storedKeyName(action), code);
    // keyActions_ still holds the old keys until this runs. Controller bindings need no such step,
    // as update reads them from bindings_ directly.
    mapKeys();
    return true;
}

// With the default bindings and a controller connected, "Run" gives "RUN: UP / W  |
// RIGHTTRIGGER+". Shift is left out because list stops after two names; rebind puts a new choice
// first, so that one shows.
std::string InputMapper::prompt(const std::string& action) const {
    auto upper = [](std::string s) {
        // toupper is undefined for negative values, and a key name may hold bytes above 127, hence
        // the unsigned char.
        for (char& c : s)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return s;
    };
    std::string text;
    for (char c : action) // "TurnLeft" -> "TURN LEFT"
        text += std::isupper(static_cast<unsigned char>(c)) && !text.empty() ? std::string(" ") + c
                                                                             : std::string(1, c);
    text = upper(text) + ":";
    auto list = [&](const std::map<std::string, std::vector<std::string>>& section, size_t most) {
        std::string out;
        auto it = section.find(action);
        if (it == section.end()) return out;
        for (size_t i = 0; i < it->second.size() && i < most; ++i)
            out += (i ? " / " : " ") + upper(it->second[i]);
        return out;
    };
    text += list(bindings_.keyboard, 2);
    // A controller's buttons by SDL's names for them, when one is connected.
    if (!pads_.empty()) text += "  |" + list(bindings_.gamepad, 2);
    return text;
}

void InputMapper::showPrompts() {
    engine_.app().showBindingPrompts([this](const std::string& action, bool waiting) {
        const auto& actions = bindingActions();
        // A name that is not an action gets an empty text.
        if (std::find(actions.begin(), actions.end(), action) == actions.end()) return std::string();
        const std::string text = prompt(action);
        // While waiting, the text is cut after its colon: "RUN: UP / W" becomes "RUN: PRESS A
        // KEY".
        return waiting ? text.substr(0, text.find(':') + 1) +
                             (pads_.empty() ? " PRESS A KEY" : " PRESS A KEY OR BUTTON")
                       : text;
    });
}

InputMapper::~InputMapper() {
    // pads_ owns the handles opened in the constructor and in handle.
    for (auto* p : pads_)
        SDL_GameControllerClose(p);
}

// Reading clears the flag, so a press is reported once; several presses between two reads count as
// one.
bool InputMapper::takeStatsToggle() {
    return std::exchange(statsToggle_, false);
}
bool InputMapper::takeFullscreenToggle() {
    return std::exchange(fullscreenToggle_, false);
}

const SceneObject* InputMapper::pressedObject() const {
    // With several pointers down, the lowest id that has an object wins.
    for (auto& [id, p] : pointers_)
        if (p.object) return p.object.get();
    return nullptr;
}

void InputMapper::pauseOrResume(Engine& engine, bool resumeIfOpen) {
    engine.app().requestPause(resumeIfOpen);
}

void InputMapper::action(const std::string& name, bool down) {
    // Callers must update keyHeld_ or padHeld_ first: Run and Jump are worked out from those maps
    // at the end, not from `down`. That also lets an empty name be passed just to bring Run and
    // Jump up to date.
    Input& in = engine_.input();
    if (name == "TurnLeft" || name == "TurnRight") {
        int side = name == "TurnLeft" ? 0 : 1;
        // The first turn goes out at once and update does the repeats. turnWasHeld_ stops a second
        // turn when a controller joins a key already held for the same side.
        if (down && !turnWasHeld_[side]) {
            engine_.app().requestTurn(side == 0);
            turnWasHeld_[side] = true;
            turnTimer_[side] = kRepeatDelay;
        }
    } else if (name == "Pause") {
        // Escape and the phone's Back: pause (or resume) in a race, one panel back in the menus.
        if (down && !engine_.app().requestPause(true)) backInMenus(engine_);
    } else if (name == "Stats") {
        if (down) statsToggle_ = true;
    } else if (name == "Fullscreen") {
        if (down) fullscreenToggle_ = true;
    }
    // Toggled, each press of a Run control flips it; held, it runs while one is down.
    bool runInput = keyHeld_["Run"] > 0 || padHeld_["Run"];
    bool run = runInput;
    if (runToggles()) {
        // Acts on the change from up to down alone. A first press sets the latch, its release
        // leaves it set, and a second press clears it.
        if (runInput && !runInputWas_) runLatched_ = !runLatched_;
        run = runLatched_;
    }
    // Recorded in hold mode too, so switching the setting to toggle while Run is down does not
    // count as a new press.
    runInputWas_ = runInput;
    bool jump = keyHeld_["Jump"] > 0 || padHeld_["Jump"];
    // The engine hears of changes only; the assignment inside the call records the state just
    // sent.
    if (run != runHeld_) in.setButton("Run", runHeld_ = run);
    if (jump != jumpHeld_) in.setButton("Jump", jumpHeld_ = jump);
}

// True when at least one connected controller has the control down. A trailing sign marks an axis
// direction; other names are looked up as buttons.
bool InputMapper::padActive(const std::string& control) const {
    for (SDL_GameController* pad : pads_) {
        if (!control.empty() && (control.back() == '+' || control.back() == '-')) {
            // "leftx-" splits into the axis "leftx" and the direction "-".
            std::string axis = control.substr(0, control.size() - 1);
            SDL_GameControllerAxis a = SDL_GameControllerGetAxisFromString(axis.c_str());
            if (a == SDL_CONTROLLER_AXIS_INVALID) continue;
            float v = axisValue(pad, a);
            bool trigger = a == SDL_CONTROLLER_AXIS_TRIGGERLEFT || a == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
            // A trigger counts from 0.3 of its travel, a stick from half way. For "leftx-", a
            // reading of -0.6 is active and -0.4 is not.
            float threshold = trigger ? 0.3f : 0.5f;
            if (control.back() == '+' ? v > threshold : v < -threshold) return true;
        } else {
            SDL_GameControllerButton b = SDL_GameControllerGetButtonFromString(control.c_str());
            if (b != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(pad, b)) return true;
        }
    }
    return false;
}

void InputMapper::handle(const SDL_Event& e, glm::vec2 window, const UiLayout& layout) {
    switch (e.type) {
    case SDL_KEYDOWN: {
        // The system's auto-repeat has no key-up of its own, so counting it would leave the action
        // held.
        if (e.key.repeat) break;
        // Comes before the lookups, so the key chosen for a row does not also steer or pause.
        if (capture(e.key.keysym.sym, -1)) break;
        Key k;
        // Sent whatever the key is bound to, and also when it is bound to nothing.
        if (engineKey(e.key.keysym.sym, k)) engine_.input().pressKey(k);
        // Counting lets two keys share an action: with Up and W both down, Run is at 2, and
        // letting go of W leaves it running.
        auto it = keyActions_.find(e.key.keysym.sym);
        if (it != keyActions_.end())
            for (auto& a : it->second)
                if (++keyHeld_[a] == 1) action(a, true);
        break;
    }
    case SDL_KEYUP: {
        // The count may already be 0, if capture took the press or focusLost cleared it; the test
        // keeps it from going negative.
        auto it = keyActions_.find(e.key.keysym.sym);
        if (it != keyActions_.end())
            for (auto& a : it->second)
                if (keyHeld_[a] > 0 && --keyHeld_[a] == 0) action(a, false);
        break;
    }
    case SDL_MOUSEBUTTONDOWN:
        // SDL can also report touches as mouse events under this id. Fingers are handled below, so
        // without this test one tap would press twice.
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        mouse_ = {float(e.button.x), float(e.button.y)};
        pointerDown(kMouse, mouse_, window, layout);
        break;
    case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        mouse_ = {float(e.motion.x), float(e.motion.y)};
        pointerMove(kMouse, mouse_, layout);
        break;
    case SDL_MOUSEBUTTONUP:
        if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) break;
        mouse_ = {float(e.button.x), float(e.button.y)};
        pointerUp(kMouse, mouse_, layout);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        // Finger ids are unique per touch device, so the device id is mixed in: touch 1, finger 3
        // gives 1048579.
        int64_t id = (int64_t(e.tfinger.touchId) << 20) ^ int64_t(e.tfinger.fingerId);
        if (id == kMouse) id = -2;
        // SDL reports fingers from 0 to 1 across the window; scaling gives the mouse's units, so
        // 0.5 of a width of 1280 is 640.
        glm::vec2 p(e.tfinger.x * window.x, e.tfinger.y * window.y);
        if (e.type == SDL_FINGERDOWN)
            pointerDown(id, p, window, layout);
        else if (e.type == SDL_FINGERMOTION)
            pointerMove(id, p, layout);
        else
            pointerUp(id, p, layout);
        break;
    }
    case SDL_CONTROLLERBUTTONDOWN:
        // Button events serve rebinding alone. In play, update polls the buttons through
        // padActive.
        capture(SDLK_UNKNOWN, e.cbutton.button);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // SDL also announces the controllers that were there at start-up, which are open already.
        if (SDL_IsGameController(e.cdevice.which)) {
            // In this event `which` is a device index, while in the removed event it is an
            // instance id. Handles are compared by instance id, because indexes shift as devices
            // come and go.
            SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(e.cdevice.which);
            bool open = false;
            for (SDL_GameController* p : pads_)
                open = open || SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(p)) == id;
            if (!open)
                if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) pads_.push_back(c);
        }
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        for (auto it = pads_.begin(); it != pads_.end(); ++it)
            if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(*it)) == e.cdevice.which) {
                SDL_GameControllerClose(*it);
                pads_.erase(it);
                // The erase has invalidated the iterator, so the loop has to stop here.
                break;
            }
        break;
    default:
        break;
    }
}

void InputMapper::pointerDown(int64_t id, glm::vec2 p, glm::vec2 window, const UiLayout& layout) {
    if (ads_.pointerPress(p, window)) return;
    for (const ImmediateGui::Item& it : engine_.gui().items())
        if (it.kind == ImmediateGui::Item::Button && p.x >= it.rect.x && p.x <= it.rect.x + it.rect.w &&
            p.y >= it.rect.y && p.y <= it.rect.y + it.rect.h) {
            // Immediate-mode buttons click on the press. No Pointer is stored, so the release that
            // follows does nothing.
            engine_.gui().clickAt(p.x, p.y);
            return;
        }
    UiHit hit = layout.hitTest(p);
    if (hit.element < 0) return;
    const UiElement& e = layout.elements()[size_t(hit.element)];
    // Remembers what was pressed, so that move and release act on it wherever the pointer has gone
    // since.
    Pointer ptr;
    ptr.object.reset(e.object);
    if (e.virtualButton && e.virtualButton->buttonName == "Run" && runToggles()) {
        // Toggled, the on-screen Run stays as the press left it: nothing to let go on release.
        if (e.virtualButton->held())
            e.virtualButton->release();
        else
            e.virtualButton->press();
    } else if (e.virtualButton) {
        e.virtualButton->press();
        ptr.virtualButton.reset(e.virtualButton);
    } else if (e.slider) {
        // Leaving before the Pointer is stored means a disabled control gets neither a drag nor
        // the pressed look.
        if (!e.slider->interactable) return;
        ptr.slider.reset(e.slider);
        // The drag keeps using the rectangle from the press, also once the pointer has left the
        // slider.
        ptr.sliderRect = e.rect;
        e.slider->setValue(UiLayout::sliderValueAt(*e.slider, e.rect, p));
    } else if (e.button) {
        if (!e.button->interactable) return;
        ptr.button.reset(e.button);
    }
    pointers_[id] = std::move(ptr);
}

void InputMapper::pointerMove(int64_t id, glm::vec2 p, const UiLayout& layout) {
    // Fingers do not hover; they affect just the slider they hold.
    if (id == kMouse) {
        UiHit h = layout.hitTest(p);
        hovered_.reset(h.element >= 0 ? layout.elements()[size_t(h.element)].object : nullptr);
    }
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    if (Slider* s = it->second.slider.get())
        s->setValue(UiLayout::sliderValueAt(*s, it->second.sliderRect, p));
}

void InputMapper::pointerUp(int64_t id, glm::vec2 p, const UiLayout& layout) {
    auto it = pointers_.find(id);
    if (it == pointers_.end()) return;
    // Taken out of the map before release or click runs, so code they set off no longer finds this
    // pointer as pressed.
    Pointer ptr = std::move(it->second);
    pointers_.erase(it);
    if (VirtualButton* v = ptr.virtualButton.get()) v->release();
    if (Button* b = ptr.button.get()) {
        // A click is a press and a release on the same button.
        UiHit h = layout.hitTest(p);
        if (h.element >= 0 && layout.elements()[size_t(h.element)].button == b) b->click();
    }
}

bool InputMapper::runToggles() const {
    // Read from the preferences at each call, so a change of the setting applies straight away.
    return PlayerSettings::runMode(engine_.prefs()) == PlayerSettings::RunMode::Toggle;
}

void InputMapper::update(float dt, const UiLayout& layout) {
    if (engine_.sceneSerial() != sceneSerial_) {
        // A toggled Run does not carry over into the next race.
        sceneSerial_ = engine_.sceneSerial();
        runLatched_ = false;
        // No action is named: with the latch cleared, this recomputes Run and lets it go if the
        // toggle was what held it.
        action("", false);
    }
    for (auto& [actionName, controls] : bindings_.gamepad) {
        bool active = false;
        // An action is active while one of its controls is, so moving from button to stick without
        // a gap gives no new press.
        for (auto& c : controls)
            active = active || padActive(c);
        bool& was = padHeld_[actionName];
        if (active != was) {
            // Must be set before the call, as action reads padHeld_ for Run and Jump.
            was = active;
            action(actionName, active);
        }
    }
    for (int side = 0; side < 2; ++side) {
        const char* name = side == 0 ? "TurnLeft" : "TurnRight";
        bool held = keyHeld_[name] > 0 || padHeld_[name];
        if (!held) {
            // Arms the side again, so the next press turns at once.
            turnWasHeld_[side] = false;
            continue;
        }
        turnTimer_[side] -= dt;
        // Held turns come at 0, 0.25, 0.34 and 0.43 seconds. Adding the period, rather than
        // resetting the timer, keeps that rate through slow frames: a 0.5 second frame after a
        // press leaves -0.25 and gives three turns, ending at 0.02.
        while (turnTimer_[side] <= 0.0f) {
            engine_.app().requestTurn(side == 0);
            turnTimer_[side] += kRepeatPeriod;
        }
    }
    // Raw axes for controllers that steer by stick rather than by the turn buttons.
    float h = float((keyHeld_["TurnRight"] > 0) - (keyHeld_["TurnLeft"] > 0));
    float v = runHeld_ ? 1.0f : 0.0f;
    for (SDL_GameController* pad : pads_) {
        // SDL's stick Y grows downwards, so it is negated to make up positive.
        float x = axisValue(pad, SDL_CONTROLLER_AXIS_LEFTX), y = -axisValue(pad, SDL_CONTROLLER_AXIS_LEFTY);
        // Readings within 0.2 of the centre are dropped, so a stick that rests slightly off does
        // not steer.
        if (std::fabs(x) > 0.2f) h += x;
        if (std::fabs(y) > 0.2f) v += y;
    }
    // Keys and sticks add up, for example 1 + 0.6, so the sum is brought back into range.
    engine_.input().setAxis("Horizontal", std::clamp(h, -1.0f, 1.0f));
    engine_.input().setAxis("Vertical", std::clamp(v, -1.0f, 1.0f));
    showPrompts();
    // mouse_ starts at -1, which means no mouse event yet. The hover is tested again each frame
    // because the UI can change under a mouse that is not moving.
    if (mouse_.x >= 0) {
        UiHit hit = layout.hitTest(mouse_);
        hovered_.reset(hit.element >= 0 ? layout.elements()[size_t(hit.element)].object : nullptr);
    }
}

void InputMapper::focusLost() {
    // Key releases may go to another window, so nothing can be left waiting for them. The maps and
    // the latch must be cleared before action is called, since it recomputes Run and Jump from
    // them. Pressed buttons are dropped without a click.
    keyHeld_.clear();
    padHeld_.clear();
    for (auto& [id, p] : pointers_)
        if (VirtualButton* v = p.virtualButton.get()) v->release();
    pointers_.clear();
    runLatched_ = false;
    action("", false); // lets go of Run and Jump
    turnWasHeld_[0] = turnWasHeld_[1] = false;
    pauseOrResume(engine_, false);
}

} // namespace hr::desktop
