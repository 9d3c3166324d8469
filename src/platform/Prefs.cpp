/*
 * Typed reads of the in-memory store, which never insert a missing key.
 */
#include "platform/Prefs.h"

namespace hr {

int MemoryPrefs::getInt(std::string_view key, int defaultValue) {
    auto it = values_.find(std::string(key));
    if (it == values_.end() || !std::holds_alternative<int>(it->second)) return defaultValue;
    return std::get<int>(it->second);
}

float MemoryPrefs::getFloat(std::string_view key, float defaultValue) {
    auto it = values_.find(std::string(key));
    // No conversion takes place: after setInt("x", 3), getFloat("x", 1.0f) returns 1.0f.
    if (it == values_.end() || !std::holds_alternative<float>(it->second)) return defaultValue;
    return std::get<float>(it->second);
}

} // namespace hr
