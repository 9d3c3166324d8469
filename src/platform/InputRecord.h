#pragma once
// What drives the player's horse during one frame: the held virtual buttons, the raw axes, the
// on-screen joystick, the tilt reading, the keys that went down and the buttons pressed. Every
// driver writes it (the desktop's keyboard, mouse, touch and pads, the autopilot, input scripts,
// replays) through Input, and the controllers read it back through Input. A recording is a run of
// these, so a race can be played again exactly.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Math.h"

namespace hr {

struct InputRecord {
    // Virtual buttons content names; any other name is kept by name in `otherButtons`.
    static constexpr std::array<std::string_view, 3> kNamedButtons = {"Run", "Jump", "Attack"};

    uint32_t buttons = 0;                  // bit i: kNamedButtons[i] is held
    std::vector<std::string> otherButtons; // held buttons of other names, sorted
    float horizontal = 0.0f;               // raw axis "Horizontal", -1..1
    float vertical = 0.0f;                 // raw axis "Vertical", -1..1
    bool joystick = false;                 // the on-screen joystick is held
    glm::vec3 tilt{0.0f};                  // accelerometer reading
    uint32_t keys = 0;                     // bit per Key that went down this frame
    // Buttons pressed since the previous frame, in order, by their object's index in the scene's
    // creation order (exact where names repeat, and the same in a replay of the same content).
    std::vector<uint32_t> clicks;

    bool operator==(const InputRecord&) const = default;
};

} // namespace hr
