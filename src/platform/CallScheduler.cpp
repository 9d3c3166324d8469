/*
 * Keeps delayed calls in one unsorted list until the game clock reaches their tick, then takes the
 * due ones out, sorts them and invokes them by name.
 */
#include "platform/CallScheduler.h"

#include <algorithm>

#include "platform/Component.h"

namespace hr {

void CallScheduler::add(Component& owner, std::string method, int64_t dueTicks) {
    entries_.push_back({Ref<Component>(&owner), &owner, std::move(method), dueTicks, nextSeq_++});
}

void CallScheduler::cancel(const Component* owner) {
    // Matches on the raw pointer, so it does not depend on what the owner reference resolves to.
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [owner](const Entry& e) { return e.ownerKey == owner; }),
                   entries_.end());
}

void CallScheduler::runDue(int64_t nowTicks,
                           const std::function<void(Component&, const std::string&)>& invoke) {
    // Due calls leave the list before the first one runs, so invoke may add or cancel without
    // disturbing this loop. A call it adds waits for the next runDue.
    std::vector<Entry> due;
    auto split = std::stable_partition(entries_.begin(), entries_.end(),
                                       [nowTicks](const Entry& e) { return e.due > nowTicks; });
    if (split == entries_.end()) return;
    due.assign(std::make_move_iterator(split), std::make_move_iterator(entries_.end()));
    entries_.erase(split, entries_.end());
    std::stable_sort(due.begin(), due.end(), [](const Entry& a, const Entry& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    // A cancel made during the batch no longer reaches it; a null owner reference is what skips a
    // call here.
    for (auto& e : due)
        if (Component* c = e.owner.get()) invoke(*c, e.method);
}

} // namespace hr
