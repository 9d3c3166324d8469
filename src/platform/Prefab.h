#pragma once
// A stored scene-object hierarchy (an object template), parsed once and instantiated many times.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace hr {

class Registry;
class Resources;
struct PreparedObjects; // SceneLoader's: the objects of a description, read and checked once

struct TemplateData {
    std::string resourcePath; // e.g. "Levels/Level3"
    std::string file;         // e.g. "Levels/Level3.json", for error messages
    nlohmann::json root;      // the root object
    // Made from `root` on the first instantiate, with the registry and resources it was read with;
    // `root` must not change after that.
    mutable std::shared_ptr<const PreparedObjects> prepared = nullptr;
    mutable const Registry* preparedFor = nullptr;
    mutable const Resources* preparedFrom = nullptr;
};

class Prefab {
public:
    Prefab() = default;
    explicit Prefab(std::shared_ptr<const TemplateData> d) : data_(std::move(d)) {}
    explicit operator bool() const { return data_ != nullptr; }
    const TemplateData* data() const { return data_.get(); }
    std::string path() const { return data_ ? data_->resourcePath : std::string(); }

private:
    std::shared_ptr<const TemplateData> data_;
};

} // namespace hr
