/*
 * Applies the materials listed under the stored horse selection to the horse and rider meshes on
 * start.
 */
#include "race/PlayerSpecification.h"

#include "platform/Engine.h"
#include "race/PlayerPrefsManager.h"

namespace hr {

void PlayerSpecification::onStart() {
    int a = prefs().getInt(PrefKeys::kCurrentPlayerSelect, 0);
    // An index outside the list leaves both meshes with the materials they already had.
    if (a < 0 || a >= static_cast<int>(player_specifcation.size())) {
        debugLog("player_specifcation has no entry for horse " + std::to_string(a));
        return;
    }
    if (horse_mesh) horse_mesh->setMaterial(player_specifcation[a].hors_material);
    if (player_mesh) player_mesh->setMaterial(player_specifcation[a].player_material);
}

} // namespace hr
