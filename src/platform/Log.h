#pragma once
// The debug log: lines the game writes for developers, never shown to the player.
// Kept as a bounded ring so a long soak does not grow memory; echoed live when asked.
#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace hr {

class Log {
public:
    struct Line {
        std::string category;
        std::string text;
    };

    void debug(std::string_view text) { write("debug", text); }
    void write(std::string_view category, std::string_view text);

    // Categories printed as they are written ("debug", "audio", "content", ...); "all" prints every one.
    void echo(std::string category) { echo_.insert(std::move(category)); }
    void setSink(std::function<void(const Line&)> sink) { sink_ = std::move(sink); }
    void setCapacity(size_t n) { capacity_ = n; }

    const std::deque<Line>& lines() const { return lines_; }
    uint64_t count(std::string_view category) const;
    bool contains(std::string_view text) const;
    void clear() { lines_.clear(); }

private:
    std::deque<Line> lines_;
    std::set<std::string, std::less<>> echo_;
    std::function<void(const Line&)> sink_;
    size_t capacity_ = 20000;
};

} // namespace hr
