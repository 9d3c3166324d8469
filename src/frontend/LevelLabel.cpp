/*
 * Sets its text once at start: zero-based level 4 shows as 5.
 */
#include "frontend/LevelLabel.h"

#include "platform/Text.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

void LevelLabel::onStart() {
    if (Text* label = getComponent<Text>())
        label->text = prefix + std::to_string(PlayerPrefsManager::CurrentLevel() + 1);
}

} // namespace hr
