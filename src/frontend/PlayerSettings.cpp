#include "frontend/PlayerSettings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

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

int PlayerSettings::anisotropy(Prefs& p) {
    int v = p.getInt(kAnisotropy, 0);
    for (int s : kAnisotropySteps)
        if (v == s) return s;
    return 0;
}

int PlayerSettings::nextAnisotropy(int current) {
    constexpr int n = int(std::size(kAnisotropySteps));
    for (int i = 0; i < n; ++i)
        if (kAnisotropySteps[i] == current) return kAnisotropySteps[(i + 1) % n];
    return kAnisotropySteps[0];
}

} // namespace hr
