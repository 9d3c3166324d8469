#include "platform/PlatformComponents.h"

#include "platform/Image.h"
#include "platform/ParticleEffect.h"
#include "platform/RectTransform.h"
#include "platform/Slider.h"
#include "platform/Text.h"
#include "platform/TimeScaleControl.h"

namespace hr {

void registerPlatformComponents(Registry& r) {
    r.add<RectTransform>("RectTransform");
    r.add<Canvas>("Canvas");
    r.add<Text>("Text");
    r.add<Image>("Image");
    r.add<Slider>("Slider");
    r.add<Button>("Button");
    r.add<VirtualButton>("VirtualButton");
    r.add<TimeScaleControl>("TimeScaleControl");
    r.add<ParticleEffect>("ParticleEffect");
}

} // namespace hr
