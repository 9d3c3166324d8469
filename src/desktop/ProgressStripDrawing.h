#pragma once
// The HUD's progress strip drawn over its rectangle: a finish post at the right end and one round
// marker per horse at its share of the track, the player's larger and ringed so it reads at a glance.
#include "desktop/UiLayout.h"

namespace hr {
class ProgressStrip;
}

namespace hr::desktop {

class UiRenderer;

void drawProgressStrip(UiRenderer& ui, const PixelRect& rect, const ProgressStrip& strip, float scale);

} // namespace hr::desktop
