#pragma once
// Layer numbers by name. Content may give a layer as a number or as one of these names.
#include <array>
#include <cstdint>
#include <string_view>

namespace hr {

class Layers {
public:
    static constexpr int kCount = 32;
    // Layer 8 holds what the rivals' jump-room test ignores.
    static constexpr int kJumpIgnore = 8;

    // -1 when no layer has that name.
    static int nameToLayer(std::string_view name) {
        for (int i = 0; i < kCount; ++i)
            if (!names()[i].empty() && names()[i] == name) return i;
        return -1;
    }
    static std::string_view layerToName(int layer) {
        return layer >= 0 && layer < kCount ? names()[layer] : std::string_view();
    }
    static int mask(std::initializer_list<std::string_view> layerNames) {
        int m = 0;
        for (auto n : layerNames) {
            int l = nameToLayer(n);
            if (l >= 0) m |= 1 << l;
        }
        return m;
    }

private:
    static const std::array<std::string_view, kCount>& names() {
        static constexpr std::array<std::string_view, kCount> n = {
            "Default",    "TransparentFX", "Ignore Raycast", "",      "Water", "UI",     "",      "",
            "JumpIgnore", "Ground",        "Rocks",          "Horse", "Rival", "Hurdle", "Track", "Trigger"};
        return n;
    }
};

// A set of layers, as content names it: a list of layer names. Every layer unless given.
struct LayerMask {
    uint32_t bits = 0xFFFFFFFFu;
    bool operator==(const LayerMask&) const = default;
};

} // namespace hr
