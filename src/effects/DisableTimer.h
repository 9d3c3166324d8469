#pragma once
// Switches its object off `time` seconds after every activation: a pooled object hands itself back
// to its pool after each use.
#include "platform/Registry.h"

namespace hr {

class DisableTimer : public Component {
public:
    float time = 0.0f; // seconds of game time from activation

    void onEnable() override;
    void DisableThis();

    static void reflect(TypeBuilder<DisableTimer>& t) {
        t.field("time", &DisableTimer::time).method("DisableThis", &DisableTimer::DisableThis);
    }
};

} // namespace hr
