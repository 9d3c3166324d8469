#pragma once
// The checks that judge a finished soak: after a warm-up, nothing a race starts with may grow.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/SoakRun.h"

namespace hr {

struct SoakCheck {
    std::string name;
    bool ok = true;
    std::string detail;
};

struct SoakLimits {
    long rssToleranceKb = 2048;
    // What a level's start holds varies by some 100 kB with what came before (the log ring's
    // texts, which meshes the navigation cache keeps), so the heap's trend needs a long window.
    double heapTrendKbPerRace = 0.5;
    size_t heapTrendMinRaces = 200;
    // Under AddressSanitizer memory figures say nothing about the game: freed blocks wait in its
    // quarantine and malloc's statistics are not its allocator's. The counts are still judged.
    bool judgeMemory = !kAddressSanitizer;

#if defined(__SANITIZE_ADDRESS__)
    static constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    static constexpr bool kAddressSanitizer = true;
#else
    static constexpr bool kAddressSanitizer = false;
#endif
#else
    static constexpr bool kAddressSanitizer = false;
#endif
};

// Judges a finished session; `warmup` races are left out of the memory and count checks.
std::vector<SoakCheck> checkSoak(const std::vector<SoakRace>& races, const std::vector<SoakMenuVisit>& menus,
                                 int warmup, int levels, size_t navMeshCapacity,
                                 const SoakLimits& limits = {});

// "12.3 MB" for a figure in kB, and a count as text: the words of the checks and of the report.
std::string soakMb(long kb);
std::string soakNum(int64_t n);

} // namespace hr
