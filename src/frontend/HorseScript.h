#pragma once
// The attribute values of one horse on display in the stable, shown as bar fill amounts (0..1).
#include "platform/Registry.h"

namespace hr {

class HorseScript : public Component {
public:
    float speed = 0.0f;
    float power = 0.0f;
    float stemina = 0.0f;

    static void reflect(TypeBuilder<HorseScript>& t) {
        t.field("speed", &HorseScript::speed)
            .field("power", &HorseScript::power)
            .field("stemina", &HorseScript::stemina);
    }
};

} // namespace hr
