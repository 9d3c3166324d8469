// World versions and watches: what physics and the renderer use to skip whatever stood still.
#include <gtest/gtest.h>

#include "support/TestWorld.h"

namespace hr {
namespace {

struct CountingWatch : TransformWatch {
    int calls = 0;
    void transformChanged() override { ++calls; }
};

// root / mid / leaf, plus a sibling of mid.
class TransformVersion : public ::testing::Test {
protected:
    test::TestWorld w;
    Transform* root = nullptr;
    Transform* mid = nullptr;
    Transform* leaf = nullptr;
    Transform* side = nullptr;
    void SetUp() override {
        root = &w.scene().createObject("Root").transform();
        mid = &w.scene().createObject("Mid").transform();
        leaf = &w.scene().createObject("Leaf").transform();
        side = &w.scene().createObject("Side").transform();
        mid->setParent(root);
        leaf->setParent(mid);
        side->setParent(root);
    }
};

TEST_F(TransformVersion, EveryMoveAboveAReadTransformChangesItsVersion) {
    // Moves of different ancestors, each after the leaf's version was read (a read settles it
    // while its ancestors may still be unread).
    Transform* movers[] = {root, mid, leaf, root, root, mid, root};
    for (Transform* m : movers) {
        uint64_t before = leaf->worldVersion();
        uint64_t sideBefore = side->worldVersion();
        m->setLocalPosition(m->localPosition() + glm::vec3(1, 0, 0));
        EXPECT_NE(leaf->worldVersion(), before) << m->sceneObject().name();
        EXPECT_EQ(side->worldVersion() != sideBefore, m == root) << m->sceneObject().name();
        EXPECT_EQ(leaf->worldVersion(), leaf->worldVersion()); // reading is not a change
    }
    // The cached world matrix follows: the leaf sits at the sum of the local offsets.
    EXPECT_FLOAT_EQ(leaf->position().x, 7.0f);
}

TEST_F(TransformVersion, ReadingOnlyTheLeafStillSeesEveryLaterMove) {
    // Two moves of the root with only the leaf read between them: the second must reach it too.
    leaf->position();
    root->setLocalPosition({0, 1, 0});
    uint64_t v = leaf->worldVersion();
    EXPECT_FLOAT_EQ(leaf->position().y, 1.0f);
    root->setLocalPosition({0, 2, 0});
    EXPECT_NE(leaf->worldVersion(), v);
    EXPECT_FLOAT_EQ(leaf->position().y, 2.0f);
}

TEST_F(TransformVersion, WatchHearsOfMovesAgainOnceItsTransformWasRead) {
    CountingWatch watch;
    leaf->setWatch(&watch);
    root->setLocalPosition({1, 0, 0});
    EXPECT_EQ(watch.calls, 1);
    // Unread since: the watch was told already.
    mid->setLocalPosition({1, 0, 0});
    EXPECT_EQ(watch.calls, 1);
    leaf->worldVersion();
    root->setLocalPosition({2, 0, 0});
    EXPECT_EQ(watch.calls, 2);
    // A new parent is always told, read or not, and changes the hierarchy version.
    uint64_t h = leaf->hierarchyVersion();
    leaf->setParent(side);
    EXPECT_EQ(watch.calls, 3);
    EXPECT_NE(leaf->hierarchyVersion(), h);
    leaf->setWatch(nullptr);
}

} // namespace
} // namespace hr
