/*
 * Rounds numbers and prints a JSON tree in a fixed layout. writeJson starts a recursion in which
 * write lays out objects and passes arrays to writeArray, which calls write again for elements too
 * complex to share a line. All of them append to one string, and depth is the indentation of the
 * line holding the opening bracket. Keys come out in the order they were inserted, so the order in
 * which a builder sets them shows in the file.
 */
#include "Json.h"

#include <charconv>
#include <cmath>

namespace hr::levelgen {

double round3(double v) {
    double r = std::round(v * 1000.0) / 1000.0;
    // Negative zero compares equal to 0.0, so -0.0004, which rounds to -0, leaves here as plain 0.
    return r == 0.0 ? 0.0 : r;
}

OJson num(double v) {
    double r = round3(v);
    // The bound keeps the cast within int64_t and leaves infinities and NaN as doubles. 2.9996
    // rounds to 3 and is stored as an integer; 2.5 stays a double.
    if (std::fabs(r) < 1e15 && r == std::floor(r)) return static_cast<int64_t>(r);
    return r;
}

OJson vec(glm::dvec2 v) {
    return OJson::array({num(v.x), num(v.y)});
}
OJson vec(glm::dvec3 v) {
    return OJson::array({num(v.x), num(v.y), num(v.z)});
}
OJson vec(glm::dvec4 v) {
    return OJson::array({num(v.x), num(v.y), num(v.z), num(v.w)});
}

namespace {

std::string number(const OJson& j) {
    if (j.is_number_integer()) return std::to_string(j.get<int64_t>());
    if (j.is_number_unsigned()) return std::to_string(j.get<uint64_t>());
    char buf[64];
    // to_chars ignores the locale, so the decimal point is the same on any machine. Rounding here
    // also covers doubles that were stored without num().
    auto res = std::to_chars(buf, buf + sizeof buf, round3(j.get<double>()), std::chars_format::fixed, 3);
    std::string s(buf, res.ptr);
    // There are three decimals at this point, so the stripping stops at the point and leaves whole
    // digits alone: 0.250 becomes 0.25, and 100.000 becomes 100 once the point goes too.
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    if (s == "-0") s = "0";
    return s;
}

bool isScalar(const OJson& j) {
    return !j.is_object() && !j.is_array();
}

// One to four numbers, the sizes vec() produces among them. An empty array does not count, so an
// array holding one is written an element per line.
bool isSmallNumberArray(const OJson& j) {
    if (!j.is_array() || j.empty() || j.size() > 4) return false;
    for (auto& e : j)
        if (!e.is_number()) return false;
    return true;
}

std::string scalar(const OJson& j) {
    return j.is_number() ? number(j) : j.dump();
}

// Declared ahead because writeArray and write call each other.
void write(const OJson& j, int depth, std::string& out);

// Several items to a line, each line indented one level deeper than the bracket.
void wrapped(const std::vector<std::string>& items, size_t perLine, int depth, std::string& out) {
    out += "[\n";
    std::string pad(depth + 1, ' ');
    for (size_t i = 0; i < items.size(); ++i) {
        if (i % perLine == 0) out += pad;
        out += items[i];
        // The comma ends the line after each perLine-th item. With 13 items and 12 to a line, the
        // last stands alone on the second line.
        if (i + 1 < items.size()) out += (i % perLine == perLine - 1) ? ",\n" : ", ";
    }
    out += "\n" + std::string(depth, ' ') + "]";
}

void writeArray(const OJson& j, int depth, std::string& out) {
    if (j.empty()) {
        out += "[]";
        return;
    }
    // Both flags start true and would stay true for an empty array, which is why that case returns
    // first.
    bool scalars = true, smallArrays = true;
    for (auto& e : j) {
        scalars = scalars && isScalar(e);
        smallArrays = smallArrays && isSmallNumberArray(e);
    }
    if (scalars) {
        std::vector<std::string> items;
        for (auto& e : j)
            items.push_back(scalar(e));
        // Up to four scalars, such as a position or a colour, stay on the line of their key.
        if (items.size() <= 4) {
            out += "[";
            for (size_t i = 0; i < items.size(); ++i)
                out += (i ? ", " : "") + items[i];
            out += "]";
        } else {
            wrapped(items, 12, depth, out);
        }
        return;
    }
    if (smallArrays) {
        std::vector<std::string> items;
        for (auto& e : j) {
            std::string s = "[";
            for (size_t i = 0; i < e.size(); ++i)
                s += (i ? ", " : "") + number(e[i]);
            items.push_back(s + "]");
        }
        wrapped(items, 6, depth, out);
        return;
    }
    // Objects, longer inner arrays and mixtures such as [1, [2, 3]] end up here, each element
    // starting its own line.
    out += "[\n";
    for (size_t i = 0; i < j.size(); ++i) {
        out += std::string(depth + 1, ' ');
        write(j[i], depth + 1, out);
        out += i + 1 < j.size() ? ",\n" : "\n";
    }
    out += std::string(depth, ' ') + "]";
}

void write(const OJson& j, int depth, std::string& out) {
    if (j.is_object()) {
        if (j.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        // The iterator gives no position, so i is counted beside it to leave the comma off the
        // last entry.
        size_t i = 0;
        for (auto it = j.begin(); it != j.end(); ++it, ++i) {
            // The key is dumped as a JSON string to get its quotes and escapes.
            out += std::string(depth + 1, ' ') + OJson(it.key()).dump() + ": ";
            write(it.value(), depth + 1, out);
            out += i + 1 < j.size() ? ",\n" : "\n";
        }
        out += std::string(depth, ' ') + "}";
    } else if (j.is_array()) {
        writeArray(j, depth, out);
    } else {
        out += scalar(j);
    }
}

} // namespace

std::string writeJson(const OJson& j) {
    std::string out;
    write(j, 0, out);
    out += "\n";
    return out;
}

} // namespace hr::levelgen
