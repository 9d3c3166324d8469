#include "frontend/PlayerSettings.h"

#include <algorithm>
#include <cmath>

namespace hr {

float PlayerSettings::sensitivity(Prefs& p) {
    float s = p.getFloat(kTiltSensitivity, 1.0f);
    if (!std::isfinite(s)) return 1.0f;
    return std::clamp(s, kMinSensitivity, kMaxSensitivity);
}

float PlayerSettings::tiltCentre(Prefs& p) {
    // A reading is in units of gravity: a centre beyond one g is not a way a device can be held.
    float c = p.getFloat(kTiltCentre, 0.0f);
    if (!std::isfinite(c)) return 0.0f;
    return std::clamp(c, -1.0f, 1.0f);
}

namespace {
// A stored choice among fixed steps: anything else (a hand-edited store) reads as the first.
template <size_t N> int stepOf(const int (&steps)[N], int v) {
    for (int s : steps)
        if (v == s) return s;
    return steps[0];
}

template <size_t N> int stepAfter(const int (&steps)[N], int current) {
    for (size_t i = 0; i < N; ++i)
        if (steps[i] == current) return steps[(i + 1) % N];
    return steps[0];
}
} // namespace

int PlayerSettings::anisotropy(Prefs& p) {
    return stepOf(kAnisotropySteps, p.getInt(kAnisotropy, 0));
}

int PlayerSettings::nextAnisotropy(int current) {
    return stepAfter(kAnisotropySteps, current);
}

int PlayerSettings::renderScale(Prefs& p) {
    return stepOf(kRenderScaleSteps, p.getInt(kRenderScale, 0));
}

int PlayerSettings::nextRenderScale(int current) {
    return stepAfter(kRenderScaleSteps, current);
}

} // namespace hr
