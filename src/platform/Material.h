#pragma once
// A surface look: colour, an optional generated texture ("grass", "dirt", "water", "wood", ...),
// tiling and a texture offset per property name ("_MainTex") that effects may animate.
// {"material": "Materials/Grass"} names content/Materials/Grass.json.
#include <map>
#include <memory>
#include <string>

#include "platform/Asset.h"
#include "platform/Math.h"

namespace hr {

class Resources;

class Material : public Asset {
public:
    static constexpr const char* kKey = "material";
    static std::shared_ptr<Material> load(Resources& resources, const std::string& path);
    static void registerKind(Resources& resources);

    glm::vec4 color{1.0f};
    std::string texture; // empty: plain colour
    glm::vec2 tiling{1.0f};
    float shininess = 0.1f;
    bool unlit = false;

    glm::vec2 textureOffset(const std::string& property) const;
    void setTextureOffset(const std::string& property, glm::vec2 offset) { offsets_[property] = offset; }

private:
    std::map<std::string, glm::vec2> offsets_;
};

} // namespace hr
