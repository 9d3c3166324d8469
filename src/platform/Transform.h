#pragma once
// Position, rotation and scale of a scene object within its parent; left-handed, Y up, Z forward.
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"

namespace hr {

class SceneObject;

// Told when a transform's world pose changes: its own move, an ancestor's, a new parent. Physics
// hangs one on the transforms of its static colliders, so nothing polls the scenery every step.
class TransformWatch {
public:
    virtual void transformChanged() = 0;

protected:
    ~TransformWatch() = default;
};

class Transform : public Object {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}
    ~Transform() override;

    SceneObject& sceneObject() const { return owner_; }

    glm::vec3 localPosition() const { return localPosition_; }
    glm::quat localRotation() const { return localRotation_; }
    glm::vec3 localScale() const { return localScale_; }
    void setLocalPosition(glm::vec3 p) {
        localPosition_ = p;
        touch();
    }
    void setLocalRotation(glm::quat q) {
        localRotation_ = glm::normalize(q);
        touch();
    }
    void setLocalScale(glm::vec3 s) {
        localScale_ = s;
        touch();
    }
    glm::vec3 localEulerAngles() const { return math::toEuler(localRotation_); }
    void setLocalEulerAngles(glm::vec3 e) { setLocalRotation(math::fromEuler(e)); }

    // Changes whenever this transform or any of its ancestors moves or is re-parented, so
    // systems that mirror world poses (physics, rendering) can skip what stood still.
    // A move marks the transforms below it as moved, stopping where they already are; the next
    // read gives such a transform (and its marked ancestors) a new number.
    uint64_t worldVersion() const {
        if (moved_) settle();
        return worldVersion_;
    }
    // Changes only when this transform or an ancestor is re-parented (not when they move).
    uint64_t hierarchyVersion() const { return hierarchyVersion_; }

    glm::vec3 position() const;
    glm::quat rotation() const;
    glm::vec3 lossyScale() const;
    void setPosition(glm::vec3 p);
    void setRotation(glm::quat q);
    void setPositionAndRotation(glm::vec3 p, glm::quat q);
    glm::vec3 eulerAngles() const { return math::toEuler(rotation()); }
    // eulerAngles().y, the heading in degrees, without working out the pitch and the roll.
    float heading() const { return math::toYaw(rotation()); }
    void setEulerAngles(glm::vec3 e) { setRotation(math::fromEuler(e)); }

    glm::vec3 forward() const { return rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 up() const { return rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 right() const { return rotation() * glm::vec3(1, 0, 0); }

    void lookAt(glm::vec3 target, glm::vec3 worldUp = glm::vec3(0, 1, 0));
    void translate(glm::vec3 worldDelta) { setPosition(position() + worldDelta); }

    glm::mat4 localToWorld() const;
    glm::mat4 worldToLocal() const { return glm::inverse(localToWorld()); }
    glm::vec3 transformPoint(glm::vec3 p) const { return glm::vec3(localToWorld() * glm::vec4(p, 1.0f)); }
    glm::vec3 inverseTransformPoint(glm::vec3 p) const {
        return glm::vec3(worldToLocal() * glm::vec4(p, 1.0f));
    }
    glm::vec3 transformDirection(glm::vec3 d) const { return rotation() * d; }

    Transform* parent() const { return parent_; }
    // Re-parents; with keepWorld the world position, rotation and scale stay as they were.
    void setParent(Transform* newParent, bool keepWorld = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Transform* child(int i) const { return i >= 0 && i < childCount() ? children_[i] : nullptr; }
    const std::vector<Transform*>& children() const { return children_; }
    // Child by name, or by a path of names separated by '/'.
    Transform* find(std::string_view path) const;
    Transform* root();
    bool isChildOf(const Transform& other) const;

    // At most one watch (whoever sets it chains further ones itself); null for none. A watch
    // hears the first move after it is set or after the world version was last read.
    TransformWatch* watch() const { return watch_; }
    void setWatch(TransformWatch* w) {
        watch_ = w;
        worldVersion();
    }

private:
    SceneObject& owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
    mutable uint64_t worldVersion_ = 1;
    uint64_t hierarchyVersion_ = 1;
    // Moved since the world version was last read. Whatever lies below a moved transform is
    // marked too, so a move stops at the first transform already marked: a horse moved several
    // times a frame walks its ~35 transforms once, and only down to what somebody read.
    mutable bool moved_ = false;
    TransformWatch* watch_ = nullptr;
    // Marks this transform and everything below it as moved, telling each watch as its transform
    // becomes marked (with `reparented`, all of them, and the hierarchy version changes too).
    void touch(bool reparented = false);
    // Numbers this transform and its marked ancestors anew and clears their marks (an ancestor
    // of an unmarked transform is never marked).
    void settle() const;
    // World matrix cache, valid while worldVersion() is unchanged.
    mutable uint64_t cachedVersion_ = 0;
    mutable glm::mat4 cachedWorld_{1.0f};
};

} // namespace hr
