#pragma once
#include "platform/Registry.h"

namespace hr {

class NavAgent;

// Runs the navigation agent of its object while enabled, stops it while disabled.
class NpcController : public Component {
public:
    void onEnable() override;
    void onDisable() override;

    static void reflect(TypeBuilder<NpcController>&) {}

private:
    Ref<NavAgent> agent;
};

} // namespace hr
