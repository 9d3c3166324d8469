/*
 * Appends lines to a bounded queue and echoes those whose category is switched on. count and
 * contains scan only the lines still held, so dropped ones no longer count.
 */
#include "platform/Log.h"

#include <algorithm>
#include <cstdio>

#include "platform/TextEscape.h"

namespace hr {

void Log::write(std::string_view category, std::string_view text) {
    lines_.push_back({std::string(category), std::string(text)});
    if (lines_.size() > capacity_) lines_.pop_front();
    // The sink replaces stderr and gets the stored line, its text not passed through oneLine.
    if (echo_.count(category) || echo_.count("all")) {
        if (sink_)
            sink_(lines_.back());
        else
            std::fprintf(stderr, "[%.*s] %s\n", int(category.size()), category.data(), oneLine(text).c_str());
    }
}

uint64_t Log::count(std::string_view category) const {
    return static_cast<uint64_t>(
        std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.category == category; }));
}

bool Log::contains(std::string_view text) const {
    return std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text == text; });
}

} // namespace hr
