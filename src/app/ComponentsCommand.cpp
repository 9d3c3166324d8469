/*
 * Builds a component reference without starting an engine: a local registry is filled by
 * registerGameComponents, each type is turned into a JSON object, and the whole array is then
 * printed. Both output forms come from that one array, so --json and the plain listing cannot
 * disagree. The ordered JSON type keeps keys in the order they are inserted here.
 */
#include <cstdio>
#include <nlohmann/json.hpp>

#include "app/RaceCommand.h"
#include "platform/Registry.h"
#include "session/GameComponents.h"

namespace hr {

int runComponentsCommand(const Options& o) {
    Registry registry;
    registerGameComponents(registry);
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const TypeInfo* t : registry.all()) {
        // Defaults come from a freshly constructed instance: the constructor sets them.
        std::unique_ptr<Component> sample = t->create();
        nlohmann::ordered_json type;
        type["type"] = t->name;
        type["fields"] = nlohmann::ordered_json::array();
        for (auto& f : t->fields)
            type["fields"].push_back({{"name", f.name}, {"type", f.type}, {"default", f.write(*sample)}});
        type["operations"] = nlohmann::ordered_json::array();
        for (auto& m : t->methods)
            type["operations"].push_back(
                {{"name", m.name}, {"argument", argKindName(m.arg)}, {"routine", m.routine}});
        all.push_back(type);
    }
    if (o.json) {
        std::printf("%s\n", all.dump(2).c_str());
        return 0;
    }
    // The listing reads back the keys written above, so renaming a key there means renaming it
    // here.
    for (auto& t : all) {
        std::printf("%s\n", t["type"].get<std::string>().c_str());
        for (auto& f : t["fields"])
            std::printf("  field %-24s %-22s default %s\n", f["name"].get<std::string>().c_str(),
                        f["type"].get<std::string>().c_str(), f["default"].dump().c_str());
        for (auto& m : t["operations"]) {
            // "none" marks an operation without an argument and prints as empty parentheses.
            std::string arg = m["argument"].get<std::string>();
            std::printf("  op    %s(%s)%s\n", m["name"].get<std::string>().c_str(),
                        arg == "none" ? "" : arg.c_str(), m["routine"].get<bool>() ? "  [routine]" : "");
        }
    }
    return 0;
}

} // namespace hr
