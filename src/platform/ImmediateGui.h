#pragma once
// The immediate-mode GUI pass: components call button() and label() every frame. Headless, a
// click is queued by label and answered in the next pass; the desktop draws the recorded items.
#include <string>
#include <string_view>
#include <vector>

namespace hr {

class ImmediateGui {
public:
    struct Rect {
        float x = 0, y = 0, w = 0, h = 0;
    };
    struct Item {
        enum Kind { Button, Label } kind;
        Rect rect;
        std::string text;
    };

    // True in the pass in which the button is clicked.
    bool button(Rect r, std::string_view label);
    void label(Rect r, std::string_view text);

    void beginPass() { items_.clear(); }
    void endPass() {
        pendingClicks_.clear();
        pendingPoints_.clear();
    }
    const std::vector<Item>& items() const { return items_; }
    // Clicks the button with this label in the next pass.
    void click(std::string label) { pendingClicks_.push_back(std::move(label)); }
    // Clicks whatever button contains the point in the next pass (pointer devices).
    void clickAt(float x, float y);

private:
    std::vector<Item> items_;
    std::vector<std::string> pendingClicks_;
    std::vector<std::pair<float, float>> pendingPoints_;
};

} // namespace hr
