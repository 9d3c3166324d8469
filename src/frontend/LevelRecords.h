#pragma once
// The records on the level-selection tiles: each tile's best time, and a medal badge in the colour
// of the best medal won there. Read from the store every time the panel is shown.
#include <vector>

#include "platform/Image.h"
#include "platform/Registry.h"
#include "platform/Text.h"

namespace hr {

class LevelRecords : public Component {
public:
    std::vector<Ref<Text>> recordTexts;  // one per level
    std::vector<Ref<Image>> medalImages; // one per level; hidden without a medal
    std::vector<Ref<Image>> medalRings;  // the dark ring behind each, shown with it
    glm::vec4 goldColor{1.0f, 0.82f, 0.2f, 1.0f};
    glm::vec4 silverColor{0.82f, 0.85f, 0.9f, 1.0f};
    glm::vec4 bronzeColor{0.85f, 0.55f, 0.3f, 1.0f};

    void onEnable() override { Refresh(); }
    void Refresh();

    static void reflect(TypeBuilder<LevelRecords>& t) {
        t.field("recordTexts", &LevelRecords::recordTexts)
            .field("medalImages", &LevelRecords::medalImages)
            .field("medalRings", &LevelRecords::medalRings)
            .field("goldColor", &LevelRecords::goldColor)
            .field("silverColor", &LevelRecords::silverColor)
            .field("bronzeColor", &LevelRecords::bronzeColor)
            .method("Refresh", &LevelRecords::Refresh);
    }
};

} // namespace hr
