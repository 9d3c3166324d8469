#include "platform/PlatformComponents.h"

#include "platform/Animator.h"
#include "platform/AudioSource.h"
#include "platform/Camera.h"
#include "platform/Image.h"
#include "platform/ParticleEffect.h"
#include "platform/Renderer.h"
#include "platform/RectTransform.h"
#include "platform/Slider.h"
#include "platform/Text.h"
#include "platform/TimeScaleControl.h"

namespace hr {

void registerPlatformComponents(Registry& r) {
    r.add<RectTransform>("RectTransform");
    r.add<Animator>("Animator");
    r.addAssetKind<AnimatorGraph>();
    r.add<Camera>("Camera");
    r.add<OrbitCamera>("OrbitCamera");
    r.add<CameraRigBrain>("CameraRigBrain");
    r.add<Canvas>("Canvas");
    r.add<Text>("Text");
    r.add<Image>("Image");
    r.add<Slider>("Slider");
    r.add<Button>("Button");
    r.add<VirtualButton>("VirtualButton");
    r.add<TimeScaleControl>("TimeScaleControl");
    r.add<AudioSource>("AudioSource");
    r.addAssetKind<AudioClip>();
    r.add<ParticleEffect>("ParticleEffect");
    r.add<Renderer>("Renderer");
}

} // namespace hr
