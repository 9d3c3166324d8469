/*
 * Fills each tile from the race records, using its index in the lists as the level number; empty
 * slots are skipped.
 */
#include "frontend/LevelRecords.h"

#include "race/RaceRecords.h"

namespace hr {

void LevelRecords::Refresh() {
    for (size_t i = 0; i < recordTexts.size(); ++i)
        if (Text* t = recordTexts[i].get()) {
            float best = RaceRecords::bestTime(prefs(), static_cast<int>(i));
            // A negative best time means no record, so the tile stays blank.
            t->text = best >= 0.0f ? RaceRecords::formatTime(best) : "";
        }
    for (size_t i = 0; i < medalImages.size(); ++i)
        if (Image* img = medalImages[i].get()) {
            Medal m = RaceRecords::bestMedal(prefs(), static_cast<int>(i));
            img->setEnabled(m != Medal::None);
            // Bronze is also the fallthrough for None, whose image is already hidden.
            img->color = m == Medal::Gold ? goldColor : m == Medal::Silver ? silverColor : bronzeColor;
            if (i < medalRings.size() && medalRings[i]) medalRings[i]->setEnabled(m != Medal::None);
        }
}

} // namespace hr
