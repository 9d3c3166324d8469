/*
 * Edits and reads one InputRecord. Setters change held state in place, noteClick appends, and
 * endFrame removes keys and used clicks while held buttons, axes and tilt carry over. Button names
 * take one of two routes: a bit for the named ones, a sorted list for the rest.
 */
#include "platform/Input.h"

#include <algorithm>

#include "platform/Scene.h"
#include "platform/Slider.h"

namespace hr {

namespace {

// The index doubles as the bit number: "Jump" is entry 1, so its mask is 2. -1 sends the caller to
// the list.
int namedButton(std::string_view name) {
    for (size_t i = 0; i < InputRecord::kNamedButtons.size(); ++i)
        if (InputRecord::kNamedButtons[i] == name) return static_cast<int>(i);
    return -1;
}

} // namespace

bool Input::getButton(std::string_view name) const {
    int i = namedButton(name);
    if (i >= 0) return (now_.buttons & (1u << i)) != 0;
    return std::binary_search(now_.otherButtons.begin(), now_.otherButtons.end(), name);
}

void Input::setButton(std::string_view name, bool held) {
    int i = namedButton(name);
    if (i >= 0) {
        if (held)
            now_.buttons |= 1u << i;
        else
            now_.buttons &= ~(1u << i);
        return;
    }
    auto& v = now_.otherButtons;
    // Inserting at the lower bound keeps the list sorted and free of duplicates, which getButton's
    // binary search needs.
    auto it = std::lower_bound(v.begin(), v.end(), name);
    bool present = it != v.end() && *it == name;
    if (held && !present) v.insert(it, std::string(name));
    if (!held && present) v.erase(it);
}

float Input::getAxisRaw(std::string_view name) const {
    if (name == "Horizontal") return now_.horizontal;
    if (name == "Vertical") return now_.vertical;
    return 0.0f;
}

void Input::setAxis(std::string_view name, float value) {
    if (name == "Horizontal")
        now_.horizontal = value;
    else if (name == "Vertical")
        now_.vertical = value;
}

void Input::noteClick(const Button& button) {
    const SceneObject* target = &button.sceneObject();
    const auto& objects = target->scene().objects();
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].get() == target) {
            now_.clicks.push_back(static_cast<uint32_t>(i));
            return;
        }
}

void Input::restore(const InputRecord& r) {
    // Set aside first, because assigning the whole record would overwrite them.
    std::vector<uint32_t> clicks = std::move(now_.clicks);
    now_ = r;
    now_.clicks = std::move(clicks);
}

void Input::endFrame(size_t clicksTaken) {
    now_.keys = 0;
    auto& c = now_.clicks;
    // With three clicks noted and two taken, the third stays for the next frame.
    c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(std::min(clicksTaken, c.size())));
}

} // namespace hr
