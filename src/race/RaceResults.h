#pragma once
// The results panel of a win: finish time, placing, the coins just paid, the level's best time and
// the medal. It sits on the level-complete panel and fills it when the panel is shown (the director
// shows it before it advances the current level, so the level read here is the one just raced);
// on the way it records a beaten best time or medal in the store.
#include <vector>

#include "platform/Registry.h"
#include "platform/Text.h"
#include "race/RaceRecords.h"

namespace hr {

class RaceResults : public Component {
public:
    // Scene data: the medal times per level index (written by the level tool), and the labels.
    std::vector<float> goldTime, silverTime, bronzeTime;
    Ref<Text> timeText, placingText, coinsText, bestText, medalText;
    glm::vec4 goldColor{1.0f, 0.82f, 0.2f, 1.0f};
    glm::vec4 silverColor{0.82f, 0.85f, 0.9f, 1.0f};
    glm::vec4 bronzeColor{0.85f, 0.55f, 0.3f, 1.0f};
    glm::vec4 noMedalColor{0.75f, 0.75f, 0.75f, 1.0f};

    // What the panel showed last (for reports and tests).
    float finishTime = -1.0f;
    int placing = 0;
    int coins = 0;
    Medal medal = Medal::None;
    RaceRecords::Update records;

    // Fills the panel the first time it is shown in a race; shown again (after a rewarded video,
    // say) it keeps what it said, the "NEW!" of a record included.
    void onEnable() override;

    MedalTimes medalTimes(int level) const;
    // Coins paid on top for this race (the doubled reward's video): the panel shows the new sum.
    void addCoins(int amount);

    static void reflect(TypeBuilder<RaceResults>& t);

private:
    void showCoins();
    bool filled_ = false;
};

} // namespace hr
