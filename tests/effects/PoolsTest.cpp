// Fight feedback: the three growing pools with the game's own templates (reuse order, placement
// with its random offsets, combat text, health bars under the canvas), the health bar that follows
// and faces the camera, and the fight music that fades with rivals in its trigger.
#include <gtest/gtest.h>

#include <string>

#include "effects/HealthSlider.h"
#include "effects/PoolManager.h"
#include "effects/SliderEnabler.h"
#include "platform/AudioOutput.h"
#include "platform/AudioSource.h"
#include "platform/Engine.h"
#include "platform/Random.h"
#include "platform/Text.h"
#include "variants/InlineScene.h"

namespace hr {
namespace {

using test::TestWorld;

// The game's feedback pools (content/Effects/FeedbackPools.json) placed at (5, 0, 0) and scaled by 2,
// under a main camera at (0, 0, -10) turned 30 degrees.
struct Pools {
    // Declared first and so destroyed last; the raw pointers below point into its scene and must
    // not outlive it.
    TestWorld w;
    PoolManager* pm = nullptr;
    Transform* canvas = nullptr;

    Pools() {
        test::buildScene(w, R"([{"name": "Main Camera", "tag": "MainCamera",
            "transform": {"position": [0, 0, -10], "rotation": [0, 30, 0]},
            "components": [{"type": "Camera", "isMain": true}]}])");
        SceneObject* root = w.scene().instantiate(w.engine->resources().loadTemplate("Effects/FeedbackPools"),
                                                  glm::vec3(5, 0, 0), glm::quat(1, 0, 0, 0));
        // The position of 5 and the scale of 2 make local and world values differ under the
        // canvas, so a test can tell which one the pools set.
        root->transform().setLocalScale(glm::vec3(2.0f));
        pm = root->getComponent<PoolManager>();
        canvas = &w.scene().find("FeedbackPools/WorldCanvas")->transform();
        w.frames(1);
    }
};

// An object is free when it is inactive. The pool takes the first free one in creation order and
// makes a new one if there is none.
TEST(PoolManager, ReusesTheFirstFreeObjectInTheOrderTheyWereMade) {
    Pools p;
    p.pm->SendHitEffect({0, 0, 0}, 2.0f, false, 0.0f);
    p.pm->SendHitEffect({0, 0, 0}, 2.0f, false, 0.0f);
    ASSERT_EQ(p.pm->hitEffectCount(), 2u) << "the first is still busy";
    SceneObject* first = p.pm->hitEffectAt(0);
    SceneObject* second = p.pm->hitEffectAt(1);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_EQ(first->transform().parent(), nullptr) << "hit effects get no parent";
    EXPECT_EQ(p.pm->combatTextCount(), 0u) << "no damage: the combat text pool is untouched";

    // With the first still active, the search passes over it and takes the second; the count stays
    // at 2 because nothing is made while one is free.
    second->setActive(false);
    p.pm->SendHitEffect({0, 0, 0}, 2.0f, false, 0.0f);
    EXPECT_EQ(p.pm->hitEffectCount(), 2u);
    EXPECT_TRUE(second->activeSelf());

    // The template's timed self-disable hands both back; the first made is taken first.
    p.w.runSeconds(1.0);
    ASSERT_FALSE(first->activeSelf());
    ASSERT_FALSE(second->activeSelf());
    p.pm->SendHitEffect({0, 0, 0}, 2.0f, false, 0.0f);
    EXPECT_TRUE(first->activeSelf());
    EXPECT_FALSE(second->activeSelf());
    EXPECT_EQ(p.pm->hitEffectCount(), 2u);
}

TEST(PoolManager, PlacesTheEffectWithOffsetsDrawnInOrderAndTheNumberAboveIt) {
    Pools p;
    const glm::vec3 at{3, 1, -2};
    const float height = 2.0f;
    // A copy of the generator, taken before the call: drawing from it leaves the engine's own
    // sequence where it was. The three draws must stay in the pool's order (x offset, height
    // factor, z offset), or the same numbers land on the wrong axes.
    Random expect = p.w.engine->random(); // the same draws the pool is about to make
    float dx = expect.range(-0.3f, 0.3f);
    float k = expect.range(0.7f, 0.9f);
    float dz = expect.range(-0.3f, 0.3f);

    p.pm->SendHitEffect(at, height, true, 25.0f);
    SceneObject* effect = p.pm->hitEffectAt(0);
    glm::vec3 e = effect->transform().position();
    EXPECT_FLOAT_EQ(e.x, at.x + dx);
    // The effect sits at 70 to 90 percent of the height: with y 1 and height 2, between 2.4 and
    // 2.8.
    EXPECT_FLOAT_EQ(e.y, at.y + k * height);
    EXPECT_FLOAT_EQ(e.z, at.z + dz);

    SceneObject* text = p.pm->combatTextAt(0);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->activeSelf());
    EXPECT_EQ(text->transform().parent(), p.canvas);
    glm::vec3 t = text->transform().position();
    // The number has no random offset: (3, 1, -2) raised by the full height of 2 is (3, 3, -2), in
    // world space despite the moved and scaled canvas.
    EXPECT_NEAR(glm::distance(t, at + glm::vec3(0, height, 0)), 0.0f, 1e-4f);
    EXPECT_EQ(text->getComponentInChildren<Text>()->text, "25");
}

TEST(PoolManager, CombatNumbersReadInGeneralFormat) {
    // No trailing zeros and no exponent: plain %g keeps six digits and would turn 1234567 into
    // 1.23457e+06.
    const std::pair<float, const char*> cases[] = {
        {12.5f, "12.5"}, {10.0f, "10"}, {0.1f, "0.1"}, {1234567.0f, "1234567"}, {-3.25f, "-3.25"}};
    for (auto [v, s] : cases)
        EXPECT_EQ(formatCombatNumber(v), s) << v;
}

TEST(PoolManager, HealthBarsGoUnderTheCanvasWithTheTemplatesLocalPlacement) {
    Pools p;
    HealthSlider* bar = p.pm->GetPooledHealthSlider();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->transform().parent(), p.canvas);
    EXPECT_FALSE(bar->sceneObject().activeSelf()) << "as the template: the caller activates it";
    EXPECT_NEAR(glm::length(bar->transform().localPosition()), 0.0f, 1e-5f);
    EXPECT_NEAR(bar->transform().position().x, 5.0f, 1e-4f)
        << "local placement, not the template's world one";
    // Still free: handed out again until someone activates it.
    EXPECT_EQ(p.pm->GetPooledHealthSlider(), bar);
    // Activation is what claims a bar: a caller that wants two has to activate the first before
    // asking again.
    bar->sceneObject().setActive(true);
    HealthSlider* other = p.pm->GetPooledHealthSlider();
    EXPECT_NE(other, bar);
    EXPECT_EQ(p.pm->healthSliderCount(), 2u);
}

TEST(HealthSlider, FollowsItsTargetFacesTheCameraAndScalesWithDistance) {
    Pools p;
    SceneObject& rival = p.w.scene().createObject("Rival");
    rival.transform().setPosition({2, 0, 5});
    HealthSlider* bar = p.pm->GetPooledHealthSlider();
    bar->sceneObject().setActive(true);
    bar->SetFirstValue(&rival.transform(), 1.5f, "Thunder");
    p.w.frames(1);

    Transform& b = bar->transform();
    // With 1.5 passed and the target at y 0 the bar is at 1.7, 0.2 higher than the value given.
    EXPECT_NEAR(glm::distance(b.position(), glm::vec3(2, 1.7f, 5)), 0.0f, 1e-4f);
    Transform& cam = p.w.scene().find("Main Camera")->transform();
    EXPECT_NEAR(glm::dot(b.forward(), cam.forward()), 1.0f, 1e-5f);
    // Forward alone would leave the roll open; forward and up together fix the whole rotation,
    // here the camera's 30 degree turn.
    EXPECT_NEAR(glm::dot(b.up(), cam.up()), 1.0f, 1e-5f);
    float d1 = glm::distance(cam.position(), b.position());
    // The scale grows in step with distance, which keeps the bar's size on screen about the same.
    // From (0, 0, -10) to (2, 1.7, 5) is about 15.23, so the scale is about 3.05.
    EXPECT_NEAR(b.localScale().x, 0.2f * d1, 1e-4f);

    rival.transform().setPosition({2, 0, 40});
    p.w.frames(1);
    float d2 = glm::distance(cam.position(), b.position());
    EXPECT_NEAR(b.localScale().y, 0.2f * d2, 1e-4f);
    EXPECT_GT(d2, 2.0f * d1 * 0.9f);

    auto* name = p.w.scene().find("FeedbackPools/WorldCanvas/HealthBar/Name")->getComponent<Text>();
    EXPECT_EQ(name->text, "Thunder");
    // invoke reaches the method by its name, so renaming it breaks this call even where the C++
    // still compiles.
    test::invoke(*bar, "ChangeName", ArgValue(std::string("Storm")));
    EXPECT_EQ(name->text, "Storm");
    test::invoke(*bar, "SetSliderValue", ArgValue(0.25f));
    EXPECT_FLOAT_EQ(bar->slider->fillAmount(), 0.25f);
}

TEST(PoolManager, AMissingTemplateIsOneContentErrorNotACrash) {
    TestWorld w;
    test::buildScene(w, R"([{"name": "Pools", "components": [{"type": "PoolManager"}]}])");
    auto* pm = test::componentOn<PoolManager>(w, "Pools");
    // Asked for a damage number too, one call needs both the hit effect and the combat text pool.
    // The second call finds the same gaps and adds no error; the health bar request below brings
    // the total to 3.
    pm->SendHitEffect({0, 0, 0}, 1.0f, true, 5.0f);
    pm->SendHitEffect({0, 0, 0}, 1.0f, true, 5.0f);
    EXPECT_EQ(pm->GetPooledHealthSlider(), nullptr);
    EXPECT_EQ(w.engine->contentErrors(), 3); // one per pool
    EXPECT_NE(w.engine->lastContentError().find("PoolManager on 'Pools'"), std::string::npos);
}

// ---- fight music ----

// A trigger volume with the three fight tracks at the origin and three rivals standing outside.
struct Arena {
    TestWorld w;
    SliderEnabler* music = nullptr;
    AudioSource* source = nullptr;

    Arena() {
        // Volume 0 lets the first fade start from silence. The bodies are kinematic without
        // gravity, so they stay where a test puts them, and Cow differs from the rivals by having
        // no Enemy tag.
        test::buildScene(w, R"([
            {"name": "Arena", "components": [
                {"type": "BoxCollider", "isTrigger": true, "size": [10, 4, 10]},
                {"type": "AudioSource", "volume": 0, "loop": true},
                {"type": "SliderEnabler", "fightMusics": [
                    {"clip": "sounds/fight_1"}, {"clip": "sounds/fight_2"}, {"clip": "sounds/fight_3"}]}]},
            {"name": "R1", "tag": "Enemy", "transform": {"position": [50, 0, 0]}, "components": [
                {"type": "RigidBody", "isKinematic": true, "useGravity": false},
                {"type": "SphereCollider", "radius": 0.5}]},
            {"name": "R2", "tag": "Enemy", "transform": {"position": [60, 0, 0]}, "components": [
                {"type": "RigidBody", "isKinematic": true, "useGravity": false},
                {"type": "SphereCollider", "radius": 0.5}]},
            {"name": "Cow", "transform": {"position": [70, 0, 0]}, "components": [
                {"type": "RigidBody", "isKinematic": true, "useGravity": false},
                {"type": "SphereCollider", "radius": 0.5}]}])");
        music = test::componentOn<SliderEnabler>(w, "Arena");
        source = test::componentOn<AudioSource>(w, "Arena");
        w.frames(2);
    }
    void moveTo(const char* name, glm::vec3 p) {
        w.scene().find(name)->transform().setPosition(p);
        w.frames(3); // a physics step or two sees it
    }
    void in(const char* name) { moveTo(name, {0, 0, 0}); }
    void out(const char* name) { moveTo(name, {100, 0, 0}); }
    std::string playing() const {
        return source->isPlaying() && source->clip() ? source->clip()->resourcePath() : "";
    }
    const RecordingAudioOutput& audio() { return static_cast<RecordingAudioOutput&>(w.engine->audio()); }
};

TEST(FightMusic, StartsWithTheFirstRivalAndFadesOutOnlyAfterTheLastLeaves) {
    Arena a;
    a.in("Cow");
    EXPECT_EQ(a.music->inside(), 0u) << "only rivals tagged Enemy count";
    EXPECT_EQ(a.playing(), "");

    a.in("R1");
    EXPECT_EQ(a.playing(), "sounds/fight_1");
    EXPECT_EQ(a.music->nextTrack(), 1);
    a.w.runSeconds(0.5);
    // The 0.5 s plus the up to three frames moveTo ran after the rival came in: 0.5 + 3/60 = 0.55.
    EXPECT_NEAR(a.source->volume(), 0.55f, 0.06f) << "one second from silence to full";
    a.in("R2");
    EXPECT_EQ(a.audio().playsOf("sounds/fight_1").size(), 1u) << "the second rival changes nothing";
    EXPECT_EQ(a.music->nextTrack(), 1);
    a.w.runSeconds(0.6);
    EXPECT_FLOAT_EQ(a.source->volume(), 1.0f);

    a.out("R1");
    a.w.runSeconds(1.0);
    EXPECT_FLOAT_EQ(a.source->volume(), 1.0f) << "one rival is still inside";
    a.out("R2");
    a.w.runSeconds(1.0);
    EXPECT_NEAR(a.source->volume(), 0.5f, 0.05f) << "two seconds from full to silence";
    EXPECT_TRUE(a.source->isPlaying());
    // 1.0 + 1.2 = 2.2 s outlasts the two-second fade; the source is then stopped, not left playing
    // at volume 0.
    a.w.runSeconds(1.2);
    EXPECT_FLOAT_EQ(a.source->volume(), 0.0f);
    EXPECT_FALSE(a.source->isPlaying());
}

TEST(FightMusic, TracksGoRoundAndARivalBackDuringTheFadeOutFadesInFromThere) {
    Arena a;
    // Three tracks, four rounds: the fourth wraps to the first and leaves the second as next,
    // which the entry after the loop plays.
    const char* tracks[] = {"sounds/fight_1", "sounds/fight_2", "sounds/fight_3", "sounds/fight_1"};
    for (const char* track : tracks) {
        a.in("R1");
        EXPECT_EQ(a.playing(), track);
        a.w.runSeconds(1.2);
        a.out("R1");
        a.w.runSeconds(2.5);
        EXPECT_FALSE(a.source->isPlaying());
    }

    a.in("R1");
    a.w.runSeconds(1.2);
    a.out("R1");
    a.w.runSeconds(0.6); // fading out: about 0.7 left
    float reached = a.source->volume();
    ASSERT_GT(reached, 0.5f);
    ASSERT_LT(reached, 0.9f);
    a.in("R1");
    // Coming back during a fade-out counts as a new start, so the track moves on from fight_2 to
    // fight_3 while the volume carries over.
    EXPECT_EQ(a.playing(), "sounds/fight_3");
    EXPECT_GE(a.source->volume(), reached) << "no jump to silence";
    EXPECT_LT(a.source->volume(), reached + 0.1f);
    a.w.runSeconds(0.2);
    // 0.2 s at one per second adds 0.2. With the fade-out still pulling down at 0.5 per second,
    // the net gain in that time would be about 0.1.
    EXPECT_GT(a.source->volume(), reached + 0.15f) << "rising again at full rate, the fade-out stopped";
    // Longer than a whole fade-out, so one left running would have reached its end and stopped the
    // source.
    a.w.runSeconds(2.5);
    EXPECT_FLOAT_EQ(a.source->volume(), 1.0f) << "the fade-out was stopped, not left running";
    EXPECT_TRUE(a.source->isPlaying());

    // A rival reported gone while inside ends the fight like leaving does; an unknown one does not.
    a.music->EnemyDead(&a.w.scene().find("R2")->transform());
    a.w.runSeconds(0.5);
    EXPECT_FLOAT_EQ(a.source->volume(), 1.0f) << "R2 was not inside";
    // R1 has not moved and its collider is still in the trigger, so the fade-out has to come from
    // this call.
    a.music->EnemyDead(&a.w.scene().find("R1")->transform());
    a.w.runSeconds(2.2);
    EXPECT_FALSE(a.source->isPlaying());
}

} // namespace
} // namespace hr
