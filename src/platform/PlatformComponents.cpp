/*
 * Fills the registry it is given with the component types of this layer, pairing each type with a
 * name string, and adds two asset kinds beside them. It keeps no state of its own, so the registry
 * passed in holds the whole result.
 */
#include "platform/PlatformComponents.h"

#include "platform/Animator.h"
#include "platform/AudioSource.h"
#include "platform/Camera.h"
#include "platform/CapsuleMover.h"
#include "platform/CharacterMotor.h"
#include "platform/Collider.h"
#include "platform/DeveloperOverlay.h"
#include "platform/Image.h"
#include "platform/NavAgent.h"
#include "platform/NavObstacle.h"
#include "platform/NavSurface.h"
#include "platform/ParticleEffect.h"
#include "platform/RectTransform.h"
#include "platform/Renderer.h"
#include "platform/RigidBody.h"
#include "platform/SceneOpening.h"
#include "platform/Slider.h"
#include "platform/Text.h"
#include "platform/TimeScaleControl.h"

namespace hr {

// Each name is written out by hand next to its type, so renaming a class leaves its registered
// name as it was.
void registerPlatformComponents(Registry& r) {
    r.add<RectTransform>("RectTransform");
    r.add<Animator>("Animator");
    // Asset kinds are added by type alone, without a name string.
    r.addAssetKind<AnimatorGraph>();
    r.add<Camera>("Camera");
    r.add<OrbitCamera>("OrbitCamera");
    r.add<CameraRigBrain>("CameraRigBrain");
    // Canvas is declared in RectTransform.h, so it has no include of its own above.
    r.add<Canvas>("Canvas");
    r.add<Text>("Text");
    r.add<Image>("Image");
    r.add<Slider>("Slider");
    r.add<Button>("Button");
    r.add<VirtualButton>("VirtualButton");
    r.add<TimeScaleControl>("TimeScaleControl");
    r.add<BoxCollider>("BoxCollider");
    r.add<SphereCollider>("SphereCollider");
    r.add<CapsuleCollider>("CapsuleCollider");
    r.add<MeshCollider>("MeshCollider");
    r.add<RigidBody>("RigidBody");
    r.add<CharacterMotor>("CharacterMotor");
    r.add<CapsuleMover>("CapsuleMover");
    r.add<AudioSource>("AudioSource");
    r.addAssetKind<AudioClip>();
    r.add<ParticleEffect>("ParticleEffect");
    r.add<Renderer>("Renderer");
    r.add<SceneOpening>("SceneOpening");
    r.add<DeveloperOverlay>("DeveloperOverlay");
    r.add<NavSurface>("NavSurface");
    r.add<NavMeshSettings>("NavMeshSettings");
    r.add<NavObstacle>("NavObstacle");
    r.add<NavAgent>("NavAgent");
}

} // namespace hr
