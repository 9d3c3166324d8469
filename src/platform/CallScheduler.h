#pragma once
// Named operations run once after a delay of game time. Deactivating the owner does not cancel
// them; only destroying it does.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Object.h"

namespace hr {

class Component;

class CallScheduler {
public:
    void add(Component& owner, std::string method, int64_t dueTicks);
    void cancel(const Component* owner);
    // Runs every call that is due, earliest first (ties in the order they were scheduled).
    void runDue(int64_t nowTicks, const std::function<void(Component&, const std::string&)>& invoke);
    size_t size() const { return entries_.size(); }

private:
    struct Entry {
        Ref<Component> owner;
        const Component* ownerKey;
        std::string method;
        int64_t due;
        uint64_t seq;
    };
    std::vector<Entry> entries_;
    uint64_t nextSeq_ = 0;
};

} // namespace hr
