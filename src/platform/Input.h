#pragma once
// What the player is pressing, in the game's own terms. The desktop maps devices onto it; the
// headless runner and tests set it directly.
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/Math.h"

namespace hr {

enum class Key { Space, P, Q, Escape, Left, Right, Up, Down, A, D, W, S, Shift, Return, F1, F3 };

class Input {
public:
    // Held state of on-screen virtual buttons ("Jump", "Run", "Attack", ...).
    bool getButton(std::string_view name) const;
    void setButton(std::string_view name, bool held);
    // Raw virtual axes ("Horizontal", "Vertical"), -1..1.
    float getAxisRaw(std::string_view name) const;
    void setAxis(std::string_view name, float value);
    bool joystickHeld() const { return joystickHeld_; }
    void setJoystickHeld(bool held) { joystickHeld_ = held; }
    glm::vec3 acceleration() const { return accel_; }
    void setAcceleration(glm::vec3 a) { accel_ = a; }

    // Keys that went down during this frame.
    bool getKeyDown(Key k) const { return keysDown_.count(k) != 0; }
    void pressKey(Key k) { keysDown_.insert(k); }
    void endFrame() { keysDown_.clear(); }

private:
    std::map<std::string, bool, std::less<>> buttons_;
    std::map<std::string, float, std::less<>> axes_;
    std::set<Key> keysDown_;
    bool joystickHeld_ = false;
    glm::vec3 accel_{0.0f};
};

} // namespace hr
