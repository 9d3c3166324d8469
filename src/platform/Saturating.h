#pragma once
// Counters and balances kept in the store: a sum past int's range stops at its end instead of
// wrapping (signed overflow is undefined, and a wrapped balance would be saved as a debt).
#include <climits>

namespace hr {

inline int saturatingAdd(int a, int b) {
    int sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT_MAX : INT_MIN;
    return sum;
}

inline int saturatingSub(int a, int b) {
    int diff;
    if (__builtin_sub_overflow(a, b, &diff)) return b < 0 ? INT_MAX : INT_MIN;
    return diff;
}

} // namespace hr
