/*
 * Records each widget in call order and answers buttons from clicks queued earlier, which stay
 * queued until endPass, so one click answers each matching button in the pass.
 */
#include "platform/ImmediateGui.h"

#include <algorithm>

namespace hr {

bool ImmediateGui::button(Rect r, std::string_view label) {
    items_.push_back({Item::Button, r, std::string(label)});
    if (std::find(pendingClicks_.begin(), pendingClicks_.end(), label) != pendingClicks_.end()) return true;
    // Edges count as inside, so a point on a shared border hits both buttons.
    for (auto [x, y] : pendingPoints_)
        if (x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h) return true;
    return false;
}

void ImmediateGui::label(Rect r, std::string_view text) {
    items_.push_back({Item::Label, r, std::string(text)});
}

void ImmediateGui::clickAt(float x, float y) {
    pendingPoints_.push_back({x, y});
}

} // namespace hr
