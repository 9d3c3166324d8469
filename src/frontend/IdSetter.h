#pragma once
// On a reward button: writes the button's reward id into the reward manager before the video.
#include "platform/Registry.h"

namespace hr {

class IdSetter : public Component {
public:
    int ID = 0;

    void GetId();

    static void reflect(TypeBuilder<IdSetter>& t) {
        t.field("ID", &IdSetter::ID).method("GetId", &IdSetter::GetId);
    }
};

} // namespace hr
