// What the generator writes from the level figures: the gameplay scene's per-level arrays and the
// table of docs/LEVELS.md.
#include <sstream>

#include "Generator.h"
#include "Messages.h"

namespace hr::levelgen {

namespace {

// The text between the brackets of `"key": [ ... ]`, found exactly once.
void replaceArray(std::string& text, const std::string& file, const std::string& key,
                  const std::vector<std::string>& values) {
    // The quotes make the whole key match, and the colon must follow the closing quote directly.
    std::string needle = "\"" + key + "\":";
    size_t at = text.find(needle);
    if (at == std::string::npos || text.find(needle, at + 1) != std::string::npos)
        throw DescriptionError(file + ": \"" + key + "\" must appear exactly once");
    // The first ']' after the bracket is taken as the end, so the array must be flat.
    size_t open = text.find('[', at);
    size_t close = open == std::string::npos ? std::string::npos : text.find(']', open);
    // Only whitespace may stand between the colon and the bracket. Without this test, a key
    // holding a plain number would lead to the array of some later key being overwritten.
    if (open == std::string::npos || close == std::string::npos ||
        text.find_first_not_of(" \t\r\n", at + needle.size()) != open)
        throw DescriptionError(file + ": \"" + key + "\" is not followed by an array");
    // Keep the file's own layout: one value per line at the indentation of the first value.
    size_t lineStart = text.rfind('\n', at) + 1;
    // For a key on the first line rfind gives npos, and adding 1 wraps it to 0, the start of the
    // text.
    std::string keyIndent = text.substr(lineStart, at - lineStart);
    std::string indent = keyIndent + " ";
    size_t first = text.find_first_not_of(" \t\r\n", open + 1);
    // An empty array has first equal to close and keeps the default of one space more than the
    // key. So does a value on the same line as the bracket, because it has no indentation of its
    // own to copy.
    if (first < close && text[first - 1] != '[') {
        size_t ls = text.rfind('\n', first) + 1;
        if (ls > open) indent = text.substr(ls, first - ls);
    }
    std::string body = "\n";
    for (size_t i = 0; i < values.size(); ++i)
        body += indent + values[i] + (i + 1 < values.size() ? ",\n" : "\n");
    // Puts the closing bracket under the key: with the key at 2 spaces and the old values at 4,
    // the new values get 4 and the bracket 2.
    body += keyIndent;
    // The old number of values does not matter; everything between the brackets gives way to one
    // value per level.
    text.replace(open + 1, close - open - 1, body);
}

} // namespace

std::string patchGamePlay(const std::string& text, const std::string& file,
                          const std::vector<LevelStats>& stats) {
    std::vector<std::string> times, coins, gold, silver, bronze;
    // The order of stats becomes the order of the arrays, so entry 0 of each belongs to the first
    // level in stats.
    for (auto& s : stats) {
        // The limit was already rounded to whole seconds, so the cast drops nothing.
        times.push_back(std::to_string(static_cast<long long>(s.limit)));
        coins.push_back(std::to_string(s.coins));
        gold.push_back(fixed(s.gold, 1));
        silver.push_back(fixed(s.silver, 1));
        bronze.push_back(fixed(s.bronze, 1));
    }
    // Works on a copy, so a throw halfway leaves the caller's text as it was. Each call below
    // searches afresh, since the previous replacement may have shifted the positions.
    std::string out = text;
    replaceArray(out, file, "leveltime", times);
    replaceArray(out, file, "level_coins", coins);
    replaceArray(out, file, "goldTime", gold);
    replaceArray(out, file, "silverTime", silver);
    replaceArray(out, file, "bronzeTime", bronze);
    return out;
}

std::string statsTable(const std::vector<LevelStats>& stats) {
    std::ostringstream t;
    t << "| Level | Length (m) | Width (m) | Curves | Tightest radius (m) | Turning (deg) | Hurdles | Water "
         "| Hits | "
         "Refills | Time limit (s) | Reference (s) | Model run (s) | No input | Coins |\n";
    t << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (auto& s : stats) {
        // Drive times start at the release, so the countdown is added to make them comparable with
        // the limit. A horse that did not finish shows the distance it reached instead.
        std::string idle = s.idle.finished ? "too slow: " + fixed(s.countdown + s.idle.time, 1) + " s"
                                           : "fence at " + fixed(s.idle.reached, 0) + " m";
        std::string run = s.run.finished ? fixed(s.countdown + s.run.time, 1) : "does not finish";
        // The fields must follow the order of the 15 headings above. A track with no curves shows
        // a dash, because its stored radius of 0 would read as a real figure.
        t << "| " << s.number << " | " << fixed(s.finish, 0) << " | " << fixed(s.width, 0) << " | " << s.arcs
          << " | " << (s.arcs ? fixed(s.tightestRadius, 0) : "-") << " | " << fixed(s.totalTurn, 0) << " | "
          << s.hurdles << " | " << s.water << " | " << s.hits << " | " << s.saves << " | "
          << fixed(s.limit, 0) << " (x" << fixed(s.timeFactor, 2) << ") | " << fixed(s.reference, 1) << " | "
          << run << " | " << idle << " | " << s.coins << " |\n";
    }
    return t.str();
}

} // namespace hr::levelgen
