#pragma once
// Where every UI element of a scene lands on the window, in the order it is drawn, and which
// element a pointer is over. Canvases are scaled so their reference resolution fits inside the
// window's safe area (the smaller of the width and height ratios): a 16:9 window is an exact fit,
// any other shape gets a canvas at least as large as the reference in both directions, so what
// is laid out from the centre within the reference stays on screen and what is anchored to an
// edge or corner follows that edge. Rectangles follow their anchors, pivot, anchored position and
// size within the parent's rectangle. No GL here.
#include <functional>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"

#include <string>

namespace hr {
class Animator;
class Scene;
class SceneObject;
class RectTransform;
class Image;
class Text;
class Slider;
class Button;
class VirtualButton;
class Input;
} // namespace hr

namespace hr::desktop {

// Window pixels: origin at the top left, y down.
struct PixelRect {
    float x = 0, y = 0, w = 0, h = 0;
    bool contains(glm::vec2 p) const { return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h; }
    glm::vec2 centre() const { return {x + w * 0.5f, y + h * 0.5f}; }
};

// Canvas units: origin at the bottom left of the canvas, y up (as the layout data is written).
struct CanvasRect {
    float x = 0, y = 0, w = 0, h = 0;
};

float canvasScale(glm::vec2 windowSize, glm::vec2 referenceResolution);

// Window pixels along each edge that controls must keep clear of (a notch, rounded corners, a
// system bar). Zero on a desktop window.
struct SafeArea {
    float left = 0, top = 0, right = 0, bottom = 0;
};

// A child's rectangle inside its parent's, from the RectTransform values.
CanvasRect layoutRect(const CanvasRect& parent, glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 pivot,
                      glm::vec2 anchoredPosition, glm::vec2 sizeDelta);

struct UiElement {
    SceneObject* object = nullptr;
    PixelRect rect;
    float scale = 1.0f; // canvas units to pixels
    int depth = 0;      // 0 for the canvas's direct children
    Image* image = nullptr;
    Text* text = nullptr;
    Slider* slider = nullptr;
    Button* button = nullptr;
    VirtualButton* virtualButton = nullptr;
    Animator* animator = nullptr;
    // The nearest Button at or above this element (a label inside a button greys out with it).
    Button* owningButton = nullptr;
    // The nearest VirtualButton at or above this element (its label is held down with it).
    VirtualButton* owningVirtualButton = nullptr;
};

// Whether the element is drawn held down: the pointer holds it or the button it is part of, or it
// is part of an on-screen button whose input is held some other way (a key, a pad, Run left on by
// its toggle), so that RUN and JUMP show what the horse is being told.
bool drawnPressed(const UiElement& e, const SceneObject* pressed, const Input& input);

// What a pointer press lands on: the element that answers it, if any, and whether something
// drawn there caught the press (a panel swallows clicks aimed at what lies behind it).
struct UiHit {
    int element = -1; // index of the Button, VirtualButton or Slider element; -1 for none
    bool blocked = false;
};

class UiLayout {
public:
    // Lays out every active canvas of the scene for a window of this size (pixels).
    void build(const Scene& scene, glm::vec2 windowSize, const SafeArea& safe = {});
    const std::vector<UiElement>& elements() const { return elements_; }
    // The window size the elements were laid out for (zero before the first build).
    glm::vec2 windowSize() const { return windowSize_; }

    // Topmost element under the point that takes presses: buttons, sliders and virtual buttons,
    // and images or labels whose content marks them as catching presses (and that are not
    // transparent). Everything else lets the press through.
    UiHit hitTest(glm::vec2 pixel) const;
    static bool catchesPresses(const UiElement& e);
    // Leaves out every control (button, virtual button, movable slider) with what is drawn inside it: a
    // scene shown only to be watched (a replay) keeps its readouts and loses buttons nothing answers.
    void dropControls();

    // A slider's value for a pointer at `pixel`: the track runs across the rectangle inside a
    // margin of half its height at each end.
    static float sliderValueAt(const Slider& slider, const PixelRect& rect, glm::vec2 pixel);

private:
    // How far the children are spread up and down: `room` is the canvas's height over its design's,
    // `k` the factor of the panel being laid out.
    struct Stretch {
        float room = 1.0f;
        float k = 1.0f;
    };
    struct Owners {
        Button* button = nullptr;
        VirtualButton* virtualButton = nullptr;
    };
    void addChildren(SceneObject& parent, const CanvasRect& parentRect, float scale, float windowHeight,
                     int depth, Owners owners, Stretch stretch);
    std::vector<UiElement> elements_;
    glm::vec2 windowSize_{0.0f};
};

// A finger's tap target: on a canvas taller than its design (a portrait phone, whose scale comes
// from the width), a panel whose controls would be drawn shorter than this spreads up and down, its
// offsets and containers by one factor and its controls growing by at most that factor towards this
// height, within the canvas's room. Offsets and heights grow by the same factor, so nothing that
// was apart comes to overlap; pictures and labels keep their size.
inline constexpr float kTapPixels = 44.0f;

// The pixel size a label is drawn at. The canvas scale shrinks everything with a small window's
// short side, which leaves labels of a portrait phone (the width fitted to a landscape canvas)
// too small to read. A label under kReadablePixels grows towards it, by at most kMostGrowth
// times, as far as its box has room: its lines, wrapped at the box's width, must fit the box
// (or the room they took at the canvas scale) and be no more than at that scale. `extent` gives the width of
// the widest line and the height of the lines of the text wrapped at a width, at a pixel size.
inline constexpr float kReadablePixels = 14.0f;
inline constexpr float kMostGrowth = 2.5f;
using TextExtent = std::function<glm::vec2(float pixelSize, float wrapWidth)>;
float readablePixelSize(float fontSize, float scale, const PixelRect& box, const TextExtent& extent);

// What an animated countdown label shows now. Its animator's clip events "Count3", "Count2",
// "Count1" and "CountGo" mark when each step appears (the game only plays sounds on them; the
// picture is the renderer's): nothing before the first step, each step popping in large and
// settling, and "GO!" for one pass of the state that follows the count, then nothing.
struct CountdownFrame {
    bool animated = false; // the animator has a count: use this frame instead of the label's text
    bool visible = false;
    std::string text;
    float scale = 1.0f;
};
CountdownFrame countdownFrame(const Animator& animator);

} // namespace hr::desktop
