#pragma once
// The rivals a level races against, chosen by difficulty in the level description and written
// onto the level's template by the level tool. Before the first frame tick (when the scene's
// opening spawns the rivals) it hands its templates to the rival spawner in place of the scene's.
// They are read, with the assets they name, while the level loads, not in the frame that spawns.
#include <vector>

#include "platform/Registry.h"

namespace hr {

class LevelRivals : public Component {
public:
    std::vector<Prefab> enemy;

    void onCreate() override;
    void onStart() override;

    static void reflect(TypeBuilder<LevelRivals>& t) { t.field("enemy", &LevelRivals::enemy); }
};

} // namespace hr
