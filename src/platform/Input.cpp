#include "platform/Input.h"

namespace hr {

bool Input::getButton(std::string_view name) const {
    auto it = buttons_.find(name);
    return it != buttons_.end() && it->second;
}

void Input::setButton(std::string_view name, bool held) { buttons_[std::string(name)] = held; }

float Input::getAxisRaw(std::string_view name) const {
    auto it = axes_.find(name);
    return it == axes_.end() ? 0.0f : it->second;
}

void Input::setAxis(std::string_view name, float value) { axes_[std::string(name)] = value; }

} // namespace hr
