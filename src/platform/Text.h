#pragma once
// A text label.
#include "platform/Registry.h"

namespace hr {

class Text : public Component {
public:
    std::string text;
    int fontSize = 28;
    glm::vec4 color{1.0f};
    // "left", "center" or "right"
    std::string alignment = "center";
    // Labels let presses through to what lies behind unless content says otherwise.
    bool catchesPresses = false;

    static void reflect(TypeBuilder<Text>& t) {
        t.field("text", &Text::text)
            .field("fontSize", &Text::fontSize)
            .field("color", &Text::color)
            .field("alignment", &Text::alignment)
            .field("catchesPresses", &Text::catchesPresses);
    }
};

} // namespace hr
