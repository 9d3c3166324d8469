/*
 * Plain data components for UI placement: they hold values and list them for the type builder, and
 * compute no layout themselves.
 */
#pragma once
// Layout of a UI element inside its parent rectangle, in reference-resolution pixels.
#include "platform/Registry.h"

namespace hr {

class RectTransform : public Component {
public:
    glm::vec2 anchoredPosition{0.0f};
    glm::vec2 sizeDelta{100.0f, 100.0f};
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};

    // Ties each name string to its member; a new member stays unknown to the builder until it is
    // added here.
    static void reflect(TypeBuilder<RectTransform>& t) {
        t.field("anchoredPosition", &RectTransform::anchoredPosition)
            .field("sizeDelta", &RectTransform::sizeDelta)
            .field("anchorMin", &RectTransform::anchorMin)
            .field("anchorMax", &RectTransform::anchorMax)
            .field("pivot", &RectTransform::pivot);
    }
};

class Canvas : public Component {
public:
    // Defaults to 1280 by 720, a 16:9 area.
    glm::vec2 referenceResolution{1280.0f, 720.0f};
    int sortOrder = 0;

    static void reflect(TypeBuilder<Canvas>& t) {
        t.field("referenceResolution", &Canvas::referenceResolution).field("sortOrder", &Canvas::sortOrder);
    }
};

} // namespace hr
