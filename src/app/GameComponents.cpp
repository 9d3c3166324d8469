#include "app/GameComponents.h"

#include "platform/PlatformComponents.h"
#include "platform/Registry.h"

namespace hr {

void registerGameComponents(Registry& r) {
    registerPlatformComponents(r);
}

} // namespace hr
