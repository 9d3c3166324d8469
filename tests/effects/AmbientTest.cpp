// Ambient effects: the spin that keeps its tilt, the clock-driven texture scroll on the renderer's
// own material, the random one-shot on every activation, the collectable that spins and vanishes
// on contact, and the two timed self-deactivations.
#include <gtest/gtest.h>

#include "effects/Rotate.h"
#include "effects/TexturePan.h"
#include "platform/AudioOutput.h"
#include "platform/Engine.h"
#include "platform/Material.h"
#include "platform/Math.h"
#include "platform/Renderer.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

using test::TestWorld;

TEST(Rotate, SpinsAboutTheVerticalAndKeepsTheTilt) {
    TestWorld w;
    test::buildScene(w, R"([{"name": "Sign", "transform": {"rotation": [30, 0, 0]},
        "components": [{"type": "Rotate"}]}])");
    Transform& t = w.scene().find("Sign")->transform();
    w.frames(1); // the first frame takes the angles, then spins by one frame
    w.runSeconds(0.5);
    glm::vec3 e = t.eulerAngles();
    EXPECT_NEAR(e.x, 30.0f, 1e-2f);
    // runSeconds(0.5) is 30 frames at 60 per second, and the first frame makes 31: at 100 degrees
    // per second that is 100 x 31 / 60 = 51.67 degrees.
    EXPECT_NEAR(e.y, 100.0f * 31.0f / 60.0f, 1e-2f);
    EXPECT_NEAR(e.z, 0.0f, 1e-2f);
    // Frames still run at time scale 0, so a spin that counted frames or real time would be 50
    // degrees further on after these 30.
    w.clock().setTimeScale(0.0f);
    w.frames(30);
    EXPECT_NEAR(t.eulerAngles().y, e.y, 1e-3f) << "game time stands still";
}

TEST(TexturePan, OffsetFollowsTheClockOnTheRenderersOwnMaterial) {
    TestWorld w;
    // Both objects name the same material asset. Pond has no TexturePan, so it shows what the
    // shared material looks like after River has scrolled.
    test::buildScene(w, R"([
        {"name": "River", "components": [
            {"type": "Renderer", "mesh": "plane", "material": {"material": "Materials/Water"}},
            {"type": "TexturePan", "scrollSpeed": 0.5}]},
        {"name": "Pond", "components": [{"type": "Renderer", "mesh": "plane", "material": {"material": "Materials/Water"}}]}])");
    auto* river = test::componentOn<Renderer>(w, "River");
    auto* pond = test::componentOn<Renderer>(w, "Pond");
    w.runSeconds(10.0);
    ASSERT_NE(river->material, pond->material);
    EXPECT_NEAR(river->material->textureOffset("_MainTex").x, 0.0f, 1e-6f);
    // The scroll runs along y alone: 0.5 per second x 10 s = 5. The offset is not wrapped back
    // into 0..1.
    EXPECT_NEAR(river->material->textureOffset("_MainTex").y, 5.0f, 1e-4f);
    EXPECT_EQ(pond->material->textureOffset("_MainTex"), glm::vec2(0.0f))
        << "the shared material is left alone";
    EXPECT_EQ(river->material->color, pond->material->color);
}

TEST(RandomSound, PlaysOneOfItsClipsOnEveryActivation) {
    TestWorld w;
    // Built inactive, so the loop's first setActive(true) is the first activation and three rounds
    // give exactly three plays.
    test::buildScene(w, R"([{"name": "Hoof", "active": false, "components": [
        {"type": "AudioSource"}, {"type": "RandomSound", "sounds": [{"clip": "sounds/hoof_1"}]}]}])");
    SceneObject* o = w.scene().objects().front().get();
    // The cast is unchecked: it relies on the test world giving the engine a recording output,
    // which keeps the plays for playsOf to return.
    auto& out = static_cast<RecordingAudioOutput&>(w.engine->audio());
    for (int i = 0; i < 3; ++i) {
        o->setActive(true);
        w.frames(2);
        o->setActive(false);
    }
    auto plays = out.playsOf("sounds/hoof_1");
    ASSERT_EQ(plays.size(), 3u);
    for (auto& p : plays)
        EXPECT_TRUE(p.oneShot);

    // With several clips, each activation plays exactly one of them.
    TestWorld w2;
    test::buildScene(w2, R"([{"name": "Hoof", "active": false, "components": [
        {"type": "AudioSource"},
        {"type": "RandomSound", "sounds": [{"clip": "sounds/hoof_1"}, {"clip": "sounds/hoof_2"}]}]}])");
    SceneObject* o2 = w2.scene().objects().front().get();
    auto& out2 = static_cast<RecordingAudioOutput&>(w2.engine->audio());
    // No frame runs between on and off, so the clip has to be played inside setActive itself. If
    // both clips are equally likely, 20 draws miss one of them about 2 times in 2^20, roughly one
    // in half a million.
    for (int i = 0; i < 20; ++i) {
        o2->setActive(true);
        o2->setActive(false);
    }
    size_t one = out2.playsOf("sounds/hoof_1").size(), two = out2.playsOf("sounds/hoof_2").size();
    EXPECT_EQ(one + two, 20u);
    EXPECT_GT(one, 0u);
    EXPECT_GT(two, 0u);
}

TEST(RandomSound, NoClipsIsOneContentError) {
    TestWorld w;
    test::buildScene(
        w, R"([{"name": "Mute", "components": [{"type": "AudioSource"}, {"type": "RandomSound"}]}])");
    SceneObject* o = w.scene().find("Mute");
    // The object is built active, so this off and on brings a further activation. The count below
    // stays at 1: the empty list is reported once, not per activation.
    o->setActive(false);
    o->setActive(true);
    EXPECT_EQ(w.engine->contentErrors(), 1);
    EXPECT_NE(w.engine->lastContentError().find("RandomSound on 'Mute'"), std::string::npos);
}

TEST(Collect, TheGamesCollectableSpinsAndVanishesOnAnyContact) {
    TestWorld w;
    // Stone starts 20 units away, so it does not touch the coin while the spin is measured.
    test::buildScene(w, R"([{"name": "Stone", "transform": {"position": [20, 1, 0]}, "components": [
        {"type": "RigidBody", "isKinematic": true, "useGravity": false},
        {"type": "SphereCollider", "radius": 0.5}]}])");
    SceneObject* coin = w.scene().instantiate(w.engine->resources().loadTemplate("Props/Collectable"));
    ASSERT_NE(coin, nullptr);
    // As with Rotate, one frame plus 30 makes 31: 120 x 31 / 60 = 62 degrees.
    w.frames(1);
    w.runSeconds(0.5);
    // 120 degrees per second about its own vertical.
    EXPECT_NEAR(coin->transform().eulerAngles().y, 120.0f * 31.0f / 60.0f, 0.05f);

    // An untagged body touching it is enough.
    w.scene().find("Stone")->transform().setPosition({0, 1.2f, 0});
    w.frames(4);
    // The whole object list is walked, inactive objects included, so a coin that was merely
    // switched off would still fail here.
    for (auto& o : w.scene().objects())
        EXPECT_NE(o->name(), "Collectable");
    EXPECT_NE(w.scene().find("Stone"), nullptr);
}

TEST(TimedSwitchOff, DisableTimerOnEveryActivationSceneObjectHandlerOnce) {
    TestWorld w;
    test::buildScene(w, R"([
        {"name": "Spark", "components": [{"type": "DisableTimer", "time": 0.5}]},
        {"name": "Banner", "components": [{"type": "SceneObjectHandler"}]}])");
    SceneObject* spark = w.scene().find("Spark");
    SceneObject* banner = w.scene().find("Banner");

    // 0.5 s is 30 frames at 60 per second: still on after 29, off on the 30th.
    w.frames(29);
    EXPECT_TRUE(spark->activeSelf());
    w.frames(1);
    EXPECT_FALSE(spark->activeSelf());
    spark->setActive(true);
    w.frames(29);
    EXPECT_TRUE(spark->activeSelf());
    w.frames(1);
    EXPECT_FALSE(spark->activeSelf()) << "again 0.5 s after the second activation";

    // Two seconds after its first frame (frame 1), then never again.
    w.frames(60); // frame 120: 2 s of game time
    EXPECT_TRUE(banner->activeSelf());
    w.frames(1);
    EXPECT_FALSE(banner->activeSelf());
    banner->setActive(true);
    // Three seconds outlast the two-second delay, so a timer armed again by the activation would
    // have switched the banner off by now.
    w.runSeconds(3.0);
    EXPECT_TRUE(banner->activeSelf());
}

} // namespace
} // namespace hr
