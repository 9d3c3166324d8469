#pragma once
// Base of everything a scene owns, and the reference type that empties when its target dies.
#include <cstdint>
#include <memory>
#include <type_traits>

namespace hr {

class Object {
public:
    Object() { ++liveCount_; }
    virtual ~Object() {
        if (life_) *life_ = nullptr;
        --liveCount_;
    }
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Shared with every Ref to this object; cleared when the object is destroyed. Made when first
    // asked for: most parts of a spawned horse, and their renderers, are never referred to.
    const std::shared_ptr<Object*>& lifeToken() const {
        if (!life_) life_ = std::make_shared<Object*>(const_cast<Object*>(this));
        return life_;
    }

    // Objects alive in the process, for leak checks. Objects live on the main thread only.
    static int64_t liveCount() { return liveCount_; }

private:
    mutable std::shared_ptr<Object*> life_;
    static inline int64_t liveCount_ = 0;
};

// The only way to hold another object across frames. Reads as empty once the target is destroyed,
// so a static instance field or a scene reference never dangles after a scene switch.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { reset(target); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>> Ref(const Ref<U>& other) {
        reset(other.get());
    }

    void reset(T* target = nullptr) {
        if (target) {
            token_ = static_cast<const Object*>(target)->lifeToken();
            ptr_ = target;
        } else {
            token_.reset();
            ptr_ = nullptr;
        }
    }

    T* get() const { return token_ && *token_ ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }

private:
    std::shared_ptr<Object*> token_;
    T* ptr_ = nullptr;
};

} // namespace hr
