#include "desktop/UiLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "platform/Animator.h"
#include "platform/Image.h"
#include "platform/Input.h"
#include "platform/RectTransform.h"
#include "platform/Scene.h"
#include "platform/Slider.h"
#include "platform/Text.h"

namespace hr::desktop {

float canvasScale(glm::vec2 window, glm::vec2 reference) {
    if (window.x <= 0 || window.y <= 0 || reference.x <= 0 || reference.y <= 0) return 1.0f;
    return std::min(window.x / reference.x, window.y / reference.y);
}

CanvasRect layoutRect(const CanvasRect& p, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot,
                      glm::vec2 anchoredPosition, glm::vec2 sizeDelta) {
    glm::vec2 a0(p.x + p.w * anchorMin.x, p.y + p.h * anchorMin.y);
    glm::vec2 a1(p.x + p.w * anchorMax.x, p.y + p.h * anchorMax.y);
    glm::vec2 size = (a1 - a0) + sizeDelta;
    glm::vec2 pivotAt = a0 + (a1 - a0) * pivot + anchoredPosition;
    glm::vec2 origin = pivotAt - size * pivot;
    return {origin.x, origin.y, size.x, size.y};
}

void UiLayout::build(const Scene& scene, glm::vec2 windowSize, const SafeArea& safe) {
    elements_.clear();
    windowSize_ = windowSize;
    struct Root {
        SceneObject* obj;
        Canvas* canvas;
        size_t order;
    };
    std::vector<Root> roots;
    size_t order = 0;
    for (auto& o : scene.objects()) {
        if (!o->activeInHierarchy() || o->destroyPending()) continue;
        Canvas* c = o->getComponent<Canvas>();
        if (!c || !c->enabled()) continue;
        // A canvas inside another canvas is laid out as part of it.
        bool nested = false;
        for (Transform* p = o->transform().parent(); p; p = p->parent())
            if (p->sceneObject().getComponent<Canvas>()) nested = true;
        if (!nested) roots.push_back({o.get(), c, order++});
    }
    std::stable_sort(roots.begin(), roots.end(),
                     [](const Root& a, const Root& b) { return a.canvas->sortOrder < b.canvas->sortOrder; });
    // Canvases fill the part of the window nothing covers; y of canvas units runs up from its
    // bottom edge, so the window height handed down is that of the safe area's bottom.
    glm::vec2 inner(std::max(1.0f, windowSize.x - safe.left - safe.right),
                    std::max(1.0f, windowSize.y - safe.top - safe.bottom));
    for (const Root& r : roots) {
        float scale = canvasScale(inner, r.canvas->referenceResolution);
        CanvasRect whole{safe.left / scale, safe.bottom / scale, inner.x / scale, inner.y / scale};
        // A canvas taller than its design (a portrait phone) has room to spread each panel up and
        // down, so that its controls can grow to a finger's size without touching one another.
        const float room =
            r.canvas->referenceResolution.y > 0 ? whole.h / r.canvas->referenceResolution.y : 1.0f;
        addChildren(*r.obj, whole, scale, windowSize.y, 0, {}, {room, 1.0f});
    }
}

namespace {

// Buttons, not sliders: a slider is drawn as tall as its box, and a track the height of a finger
// would be a bar, not a slider.
bool isTapTarget(const SceneObject& o) {
    auto on = [](auto* c) { return c && c->enabled(); };
    return on(o.getComponent<Button>()) || on(o.getComponent<VirtualButton>());
}

// Hidden ones count too (a settings page not shown, a button shown once a level is picked), so a
// panel keeps one spread whatever it shows.
bool holdsTapTargets(const SceneObject& o) {
    for (const Transform* t : o.transform().children()) {
        const SceneObject& c = t->sceneObject();
        if (!c.destroyPending() && (isTapTarget(c) || holdsTapTargets(c))) return true;
    }
    return false;
}

// How an element takes part in spreading a panel: a control grows (its contents stay as they
// are, centred or anchored in it), a container stretches with what it holds (an empty frame, or
// an image behind controls, such as a dialog's box), and everything else (a picture, a label, a
// box of readouts) keeps its size and only moves.
enum class Spread { Control, Container, Fixed };
Spread spreadOf(const SceneObject& o) {
    if (isTapTarget(o)) return Spread::Control;
    bool painted = o.getComponent<Image>() || o.getComponent<Text>();
    return !painted || holdsTapTargets(o) ? Spread::Container : Spread::Fixed;
}

// The shortest control (canvas units) among those a spread reaches below `o`, shown or hidden, or 0
// for none.
float shortestTapTarget(const SceneObject& o) {
    float shortest = 0.0f;
    for (const Transform* t : o.transform().children()) {
        const SceneObject& c = t->sceneObject();
        if (c.destroyPending()) continue;
        float h = 0.0f;
        Spread kind = spreadOf(c);
        const RectTransform* rt = c.getComponent<RectTransform>();
        if (kind == Spread::Control && rt && rt->anchorMin.y == rt->anchorMax.y)
            h = rt->sizeDelta.y;
        else if (kind == Spread::Container)
            h = shortestTapTarget(c);
        if (h > 0.0f && (shortest == 0.0f || h < shortest)) shortest = h;
    }
    return shortest;
}

// The factor for one panel of the canvas laid out at `scale`, with `room` times its design's height.
float spreadFor(const SceneObject& panel, float scale, float room) {
    if (room <= 1.0f || scale <= 0.0f) return 1.0f; // no room: a landscape window, or a 16:9 one
    const float shortest = shortestTapTarget(panel);
    if (shortest <= 0.0f) return 1.0f;
    return std::clamp(kTapPixels / (shortest * scale), 1.0f, room);
}

} // namespace

void UiLayout::addChildren(SceneObject& parent, const CanvasRect& parentRect, float scale, float windowHeight,
                           int depth, Owners owners, Stretch stretch) {
    for (Transform* ct : parent.transform().children()) {
        SceneObject& o = ct->sceneObject();
        if (!o.activeSelf() || o.destroyPending()) continue;
        // A panel of the canvas spreads as far as its shortest control needs, within the room.
        const float k = depth == 0 ? spreadFor(o, scale, stretch.room) : stretch.k;
        const Spread kind = k > 1.0f ? spreadOf(o) : Spread::Fixed;
        CanvasRect r = parentRect;
        if (auto* rt = o.getComponent<RectTransform>()) {
            glm::vec2 position(rt->anchoredPosition.x, rt->anchoredPosition.y * k);
            glm::vec2 size = rt->sizeDelta;
            if (kind == Spread::Container) size.y *= k;
            if (kind == Spread::Control && rt->anchorMin.y == rt->anchorMax.y)
                size.y = std::min(size.y * k, std::max(size.y, kTapPixels / scale));
            // A narrow control (an arrow, the pause button) widens the same way about its centre,
            // kept inside its parent: the canvas has no room across, only the gaps beside it.
            const bool widens = kind == Spread::Control && rt->anchorMin.x == rt->anchorMax.x &&
                                size.x < std::min(kTapPixels / scale, parentRect.w);
            const float grownWidth =
                widens ? std::min({size.x * k, kTapPixels / scale, parentRect.w}) : size.x;
            r = layoutRect(parentRect, rt->anchorMin, rt->anchorMax, rt->pivot, position, size);
            if (widens) {
                r.x = std::clamp(r.x + (r.w - grownWidth) * 0.5f, parentRect.x,
                                 parentRect.x + parentRect.w - grownWidth);
                r.w = grownWidth;
            }
        }
        UiElement e;
        e.object = &o;
        e.scale = scale;
        e.depth = depth;
        e.rect = {r.x * scale, windowHeight - (r.y + r.h) * scale, r.w * scale, r.h * scale};
        auto on = [](auto* c) { return c && c->enabled() ? c : nullptr; };
        e.image = on(o.getComponent<Image>());
        e.text = on(o.getComponent<Text>());
        e.slider = on(o.getComponent<Slider>());
        e.button = on(o.getComponent<Button>());
        e.virtualButton = on(o.getComponent<VirtualButton>());
        e.animator = o.getComponent<Animator>();
        const Owners next{e.button ? e.button : owners.button,
                          e.virtualButton ? e.virtualButton : owners.virtualButton};
        e.owningButton = next.button;
        e.owningVirtualButton = next.virtualButton;
        elements_.push_back(e);
        addChildren(o, r, scale, windowHeight, depth + 1, next,
                    {stretch.room, kind == Spread::Container ? k : 1.0f});
    }
}

bool drawnPressed(const UiElement& e, const SceneObject* pressed, const Input& input) {
    if (pressed) {
        if (e.object == pressed) return true;
        if (e.owningButton && &e.owningButton->sceneObject() == pressed) return true;
        if (e.owningVirtualButton && &e.owningVirtualButton->sceneObject() == pressed) return true;
    }
    return e.owningVirtualButton && input.getButton(e.owningVirtualButton->buttonName);
}

void UiLayout::dropControls() {
    std::vector<UiElement> kept;
    int inside = -1; // depth of the control being left out, -1 outside one
    for (const UiElement& e : elements_) {
        if (inside >= 0 && e.depth > inside) continue;
        inside = -1;
        // A read-only slider is a gauge (the health counter): a readout, kept.
        if (e.button || e.virtualButton || (e.slider && e.slider->interactable)) {
            inside = e.depth;
            continue;
        }
        kept.push_back(e);
    }
    elements_ = std::move(kept);
}

bool UiLayout::catchesPresses(const UiElement& e) {
    // Something drawn invisibly (a faded-out overlay) never blocks what lies behind it.
    bool image = e.image && e.image->catchesPresses && e.image->color.w > 0.01f;
    bool text = e.text && e.text->catchesPresses && e.text->color.w > 0.01f;
    return image || text;
}

UiHit UiLayout::hitTest(glm::vec2 p) const {
    UiHit hit;
    for (int i = static_cast<int>(elements_.size()) - 1; i >= 0; --i) {
        const UiElement& e = elements_[i];
        if (!e.rect.contains(p)) continue;
        bool catches = e.slider || e.button || e.virtualButton || catchesPresses(e);
        if (!catches) continue;
        hit.blocked = true;
        // The press goes to this element or the nearest ancestor that answers presses; ancestors
        // come earlier in the list.
        int j = i;
        for (const SceneObject* o = e.object; o && j >= 0;) {
            while (j >= 0 && elements_[j].object != o)
                --j;
            if (j < 0) break;
            const UiElement& a = elements_[j];
            if (a.button || a.virtualButton || a.slider) {
                hit.element = j;
                return hit;
            }
            Transform* up = o->transform().parent();
            o = up ? &up->sceneObject() : nullptr;
        }
        return hit;
    }
    return hit;
}

float UiLayout::sliderValueAt(const Slider& s, const PixelRect& r, glm::vec2 p) {
    float margin = std::min(r.h * 0.5f, r.w * 0.25f);
    float span = r.w - 2.0f * margin;
    float t = span > 0 ? std::clamp((p.x - r.x - margin) / span, 0.0f, 1.0f) : 0.0f;
    return s.minValue + (s.maxValue - s.minValue) * t;
}

float readablePixelSize(float fontSize, float scale, const PixelRect& box, const TextExtent& extent) {
    const float base = fontSize * scale;
    if (base <= 0.0f || base >= kReadablePixels) return base;
    const float target = std::min(kReadablePixels, base * kMostGrowth);
    // The room is the box, or what the text took at its own size if that already overflowed it.
    // A one-line label stays on one line (a button label does not break in two); text that wraps
    // already may wrap into more lines as long as they fit the box, or a paragraph could barely
    // grow, its lines getting longer as fast as the box allows.
    glm::vec2 atBase = extent(base, box.w);
    glm::vec2 room(std::max(box.w, atBase.x), std::max(box.h, atBase.y));
    const bool wraps = atBase.y > extent(base, std::numeric_limits<float>::max()).y * 1.01f;
    auto fits = [&](float px, glm::vec2 space) {
        glm::vec2 e = extent(px, box.w);
        bool lines = wraps || e.y / px <= atBase.y / base + 0.01f;
        return lines && e.x <= space.x + 0.5f && e.y <= space.y + 0.5f;
    };
    if (fits(target, room)) return target;
    // The largest size between the two that still fits, to a tenth of a pixel.
    float lo = base, hi = target;
    while (hi - lo > 0.1f) {
        float mid = (lo + hi) * 0.5f;
        (fits(mid, room) ? lo : hi) = mid;
    }
    return lo;
}

namespace {

const char* countLabel(const std::string& function) {
    if (function == "Count3") return "3";
    if (function == "Count2") return "2";
    if (function == "Count1") return "1";
    if (function == "CountGo") return "GO!";
    return nullptr;
}

bool hasCount(const AnimatorGraph::State& s) {
    for (auto& e : s.events)
        if (countLabel(e.function)) return true;
    return false;
}

} // namespace

CountdownFrame countdownFrame(const Animator& a) {
    CountdownFrame f;
    const AnimatorGraph* g = a.controller.get();
    if (!g) return f;
    bool anyCount = false;
    for (auto& s : g->states)
        anyCount = anyCount || hasCount(s);
    if (!anyCount) return f;
    f.animated = true;
    AnimatorPose p = a.pose();
    int si = g->findState(p.state);
    if (si < 0) return f;
    const AnimatorGraph::State& s = g->states[size_t(si)];
    float t = std::min(p.normalizedTime, 1.0f);
    if (!hasCount(s)) {
        // The state after the count: the last word stays for one pass.
        if (a.enabled() && p.normalizedTime < 1.0f) {
            f.visible = true;
            f.text = "GO!";
            f.scale = 1.0f;
        }
        return f;
    }
    const AnimatorGraph::Event* shown = nullptr;
    const AnimatorGraph::Event* next = nullptr;
    for (auto& e : s.events) {
        if (!countLabel(e.function)) continue;
        if (e.time <= t)
            shown = &e;
        else if (!next)
            next = &e;
    }
    if (!shown) return f;
    f.visible = true;
    f.text = countLabel(shown->function);
    float span = (next ? next->time : 1.0f) - shown->time;
    float k = span > 0 ? std::clamp((t - shown->time) / span, 0.0f, 1.0f) : 1.0f;
    // Pops in at 1.6 times its size and settles within the first quarter of its step.
    float settle = std::clamp(k / 0.25f, 0.0f, 1.0f);
    f.scale = 1.0f + 0.6f * (1.0f - settle) * (1.0f - settle);
    return f;
}

} // namespace hr::desktop
