#pragma once
// Marks the main menu scene; it has no behaviour of its own.
#include "platform/Registry.h"

namespace hr {

class MainScene : public Component {
public:
    static void reflect(TypeBuilder<MainScene>&) {}
};

} // namespace hr
