/*
 * Stores each pose relative to its parent and derives world values from the chain of ancestors on
 * request. A change marks the transform and everything below it through touch(); settle() turns
 * marks into new version numbers, and localToWorld() rebuilds its cached matrix only when the
 * version differs. The parent_ and children_ links mirror each other, so the destructor and
 * setParent() update both sides.
 */
#include "platform/Transform.h"

#include <algorithm>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/SceneObject.h"

namespace hr {

Transform::~Transform() {
    // Children are destroyed together with their parent by the scene; only unlink here.
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    // Orphans keep their local values, which now act as world values, so the touch is forced even
    // on those already marked.
    for (Transform* c : children_) {
        c->parent_ = nullptr;
        c->touch(true);
    }
}

glm::vec3 Transform::position() const {
    if (!parent_) return localPosition_;
    return glm::vec3(parent_->localToWorld() * glm::vec4(localPosition_, 1.0f));
}

glm::quat Transform::rotation() const {
    if (!parent_) return localRotation_;
    return glm::normalize(parent_->rotation() * localRotation_);
}

glm::vec3 Transform::lossyScale() const {
    if (!parent_) return localScale_;
    return parent_->lossyScale() * localScale_;
}

void Transform::setPosition(glm::vec3 p) {
    localPosition_ = parent_ ? glm::vec3(parent_->worldToLocal() * glm::vec4(p, 1.0f)) : p;
    touch();
}

void Transform::setRotation(glm::quat q) {
    q = glm::normalize(q);
    // World rotation is parent * local, so the local one is inverse(parent) * world.
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : q;
    touch();
}

void Transform::setPositionAndRotation(glm::vec3 p, glm::quat q) {
    // The same values as setPosition then setRotation, with one push down the hierarchy: physics
    // writes every moving body back this way each step.
    q = glm::normalize(q);
    localPosition_ = parent_ ? glm::vec3(parent_->worldToLocal() * glm::vec4(p, 1.0f)) : p;
    localRotation_ = parent_ ? glm::normalize(glm::inverse(parent_->rotation()) * q) : q;
    touch();
}

void Transform::lookAt(glm::vec3 target, glm::vec3 worldUp) {
    glm::vec3 d = target - position();
    // Closer than 1e-6 units there is no usable direction, so the rotation stays as it was.
    if (glm::dot(d, d) < 1e-12f) return;
    setRotation(math::lookRotation(d, worldUp));
}

void Transform::touch(bool reparented) {
    // A marked transform has its watch told already and everything below it marked.
    if (moved_ && !reparented) return;
    moved_ = true;
    // Reparenting passes through existing marks because this count has to rise in the whole
    // subtree.
    if (reparented) ++hierarchyVersion_;
    if (watch_) watch_->transformChanged();
    for (Transform* c : children_)
        c->touch(reparented);
}

// Marks cover whole subtrees, so an unmarked transform has no marked ancestor and the climb can
// stop there. Siblings stay marked until settled themselves.
void Transform::settle() const {
    for (const Transform* t = this; t && t->moved_; t = t->parent_) {
        ++t->worldVersion_;
        t->moved_ = false;
    }
}

glm::mat4 Transform::localToWorld() const {
    uint64_t v = worldVersion();
    if (v == cachedVersion_) return cachedWorld_;
    // Scale applies first, then rotation, then translation.
    glm::mat4 m = glm::translate(glm::mat4(1.0f), localPosition_) * glm::mat4_cast(localRotation_) *
                  glm::scale(glm::mat4(1.0f), localScale_);
    cachedWorld_ = parent_ ? parent_->localToWorld() * m : m;
    cachedVersion_ = v;
    return cachedWorld_;
}

void Transform::setParent(Transform* newParent, bool keepWorld) {
    if (newParent == parent_) return;
    // Refuse cycles: a transform cannot go under its own descendant.
    for (Transform* p = newParent; p; p = p->parent_)
        if (p == this) return;
    // World values are read before relinking, since they are computed through the old parent_.
    glm::vec3 wp = position();
    glm::quat wr = rotation();
    glm::vec3 ws = lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = newParent;
    if (parent_) parent_->children_.push_back(this);
    touch(true); // a new chain of ancestors
    if (keepWorld) {
        setPosition(wp);
        setRotation(wr);
        glm::vec3 ps = parent_ ? parent_->lossyScale() : glm::vec3(1.0f);
        // World scale 6 under a parent scale of 2 gives local 3. A zero parent axis takes the
        // world scale unchanged, avoiding a division by zero.
        localScale_ = glm::vec3(ps.x != 0 ? ws.x / ps.x : ws.x, ps.y != 0 ? ws.y / ps.y : ws.y,
                                ps.z != 0 ? ws.z / ps.z : ws.z);
        touch();
    }
    owner_.onParentChanged();
}

// Each part is matched against direct children, the first of equal names winning. An empty path
// returns this transform, and "a/" finds the same one as "a".
Transform* Transform::find(std::string_view path) const {
    const Transform* cur = this;
    while (!path.empty()) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const Transform* next = nullptr;
        for (Transform* c : cur->children_)
            if (c->sceneObject().name() == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<Transform*>(cur);
}

Transform* Transform::root() {
    Transform* t = this;
    while (t->parent_)
        t = t->parent_;
    return t;
}

// The walk starts at this transform, so it counts as a child of itself.
bool Transform::isChildOf(const Transform& other) const {
    for (const Transform* p = this; p; p = p->parent_)
        if (p == &other) return true;
    return false;
}

} // namespace hr
