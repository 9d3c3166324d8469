// Every number content can set, swept through the edge values: each field of every registered
// component (numbers inside records, vectors and lists too) is set, one at a time, to 0, -1, 1e30,
// NaN, +inf, -inf and INT_MAX, loaded through the real loader as an object template and run for
// three frames. Each must load and run, or be one error naming the file and the field. In the
// sanitizer build this runs under UndefinedBehaviorSanitizer, which stops on an out-of-range cast.
#include <gtest/gtest.h>

#include <climits>
#include <limits>

#include "../../fuzz/Harness.h"

namespace hr::fuzz {
namespace {

using Json = nlohmann::json;

const Json kEdgeValues[] = {
    Json(0),
    Json(-1),
    Json(1e30),
    Json(std::numeric_limits<double>::quiet_NaN()),
    Json(std::numeric_limits<double>::infinity()),
    Json(-std::numeric_limits<double>::infinity()),
    Json(INT_MAX),
};

// JSON pointers of the numbers inside a field's default value ("" for the value itself).
void numberLeaves(const Json& v, const std::string& at, std::vector<std::string>& out) {
    if (v.is_number()) {
        out.push_back(at);
    } else if (v.is_array()) {
        for (size_t i = 0; i < v.size(); ++i)
            numberLeaves(v[i], at + "/" + std::to_string(i), out);
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            numberLeaves(it.value(), at + "/" + it.key(), out);
    }
}

TEST(NumericSweep, EveryNumberContentCanSetLoadsAndRunsOrIsRefusedAtItsPlace) {
    int loads = 0, refused = 0;
    for (const TypeInfo* type : registry().all()) {
        std::unique_ptr<Component> fresh = registry().create(type->name);
        ASSERT_NE(fresh, nullptr) << type->name;
        for (const FieldInfo& field : type->fields) {
            Json base = field.write(*fresh);
            std::vector<std::string> leaves;
            numberLeaves(base, "", leaves);
            // An empty list of numbers still takes one.
            if (leaves.empty() && (field.type == "list of int" || field.type == "list of float")) {
                base = Json::array({0});
                leaves.push_back("/0");
            }
            for (const std::string& leaf : leaves) {
                for (const Json& value : kEdgeValues) {
                    Json set = base;
                    if (leaf.empty())
                        set = value;
                    else
                        set[Json::json_pointer(leaf)] = value;
                    Json component = {{"type", type->name}};
                    component[field.name] = set;
                    const Json object = {{"name", "Swept"}, {"components", Json::array({component})}};
                    SCOPED_TRACE(type->name + "." + field.name + leaf + " = " + value.dump());
                    const Outcome o = loadAsTemplate(object);
                    ++loads;
                    if (o.built) continue;
                    ++refused;
                    const std::string place = kTemplateFile + ": /components/0/" + field.name;
                    EXPECT_EQ(o.error.rfind(place, 0), 0u) << o.error;
                }
            }
        }
    }
    std::printf("[ sweep    ] %d loads, %d refused\n", loads, refused);
    EXPECT_GT(loads, 1000);
}

} // namespace
} // namespace hr::fuzz
