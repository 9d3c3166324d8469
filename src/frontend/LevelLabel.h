#pragma once
// On the race HUD: which level is being ridden ("LEVEL 5"), so that a player who pressed NEXT
// knows where they are.
#include <string>

#include "platform/Registry.h"

namespace hr {

class LevelLabel : public Component {
public:
    std::string prefix = "LEVEL "; // set by the scene; the 1-based number follows it

    void onStart() override;

    static void reflect(TypeBuilder<LevelLabel>& t) { t.field("prefix", &LevelLabel::prefix); }
};

} // namespace hr
