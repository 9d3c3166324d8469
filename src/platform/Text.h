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

    static void reflect(TypeBuilder<Text>& t) {
        t.field("text", &Text::text)
            .field("fontSize", &Text::fontSize)
            .field("color", &Text::color)
            .field("alignment", &Text::alignment);
    }
};

} // namespace hr
