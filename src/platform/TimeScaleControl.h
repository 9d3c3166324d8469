#pragma once
// Lets content set the time scale from a button, e.g. beside a pause panel's resume control.
#include "platform/Engine.h"
#include "platform/Registry.h"

namespace hr {

class TimeScaleControl : public Component {
public:
    void SetScale(float scale) { clock().setTimeScale(scale); }

    static void reflect(TypeBuilder<TimeScaleControl>& t) {
        t.method("SetScale", &TimeScaleControl::SetScale);
    }
};

} // namespace hr
