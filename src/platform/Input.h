#pragma once
// What the player is pressing, in the game's own terms. The state of the frame is one
// InputRecord: the desktop maps devices onto it, the headless runner, the autopilot and replays set
// it, and the controllers read it through the calls below.
#include <string>
#include <string_view>

#include "platform/InputRecord.h"
#include "platform/Math.h"

namespace hr {

enum class Key { Space, P, Q, Escape, Left, Right, Up, Down, A, D, W, S, Shift, Return, F1, F3 };

class Button;

class Input {
public:
    // Held state of on-screen virtual buttons ("Jump", "Run", "Attack", ...).
    bool getButton(std::string_view name) const;
    void setButton(std::string_view name, bool held);
    // Raw virtual axes ("Horizontal", "Vertical"), -1..1; other names read 0.
    float getAxisRaw(std::string_view name) const;
    void setAxis(std::string_view name, float value);
    bool joystickHeld() const { return now_.joystick; }
    void setJoystickHeld(bool held) { now_.joystick = held; }
    glm::vec3 acceleration() const { return now_.tilt; }
    void setAcceleration(glm::vec3 a) { now_.tilt = a; }

    // Keys that went down during this frame.
    bool getKeyDown(Key k) const { return (now_.keys & keyBit(k)) != 0; }
    void pressKey(Key k) { now_.keys |= keyBit(k); }

    // A button was pressed (Button::click calls this): part of the next frame's record.
    void noteClick(const Button& button);

    // The record the coming frame runs on (the engine takes it at the start of each frame).
    const InputRecord& record() const { return now_; }
    // A replay puts a recorded frame back: held state, axes, tilt and keys as they were. Clicks
    // are not part of it: the replay presses those buttons itself, which notes them again.
    void restore(const InputRecord& r);
    // End of a frame: keys and the clicks the frame's record held are spent; clicks made during
    // the frame belong to the next one.
    void endFrame(size_t clicksTaken);

    static uint32_t keyBit(Key k) { return 1u << static_cast<unsigned>(k); }

private:
    InputRecord now_;
};

} // namespace hr
