/*
 * Builds a material from its JSON file through the resource cache and registers the same loader
 * under the material key. Keys missing from the file keep the defaults of the class, while an
 * unknown key is reported as a failure. Texture offsets are not read from the file; they start
 * empty and are set at run time.
 */
#include "platform/Material.h"

#include "platform/LoadError.h"
#include "platform/Registry.h"
#include "platform/Resources.h"

namespace hr {

std::shared_ptr<Material> Material::load(Resources& resources, const std::string& path) {
    return resources.cachedAsset<Material>(kKey, path, [&]() {
        // The path comes without its extension: "Materials/Grass" reads "Materials/Grass.json",
        // and that file name is also what errors are reported against.
        std::string file = path + ".json";
        auto j = resources.loadJson(file);
        auto m = std::make_shared<Material>();
        LoadContext ctx(file, &resources, nullptr);
        if (!j->is_object()) ctx.fail("a material must be an object");
        for (auto it = j->begin(); it != j->end(); ++it) {
            // Puts the key in the context while its value is read.
            LoadContext::Scope s(ctx, it.key());
            if (it.key() == "color")
                FieldCodec<glm::vec4>::read(it.value(), m->color, ctx);
            else if (it.key() == "texture")
                FieldCodec<std::string>::read(it.value(), m->texture, ctx);
            else if (it.key() == "tiling")
                FieldCodec<glm::vec2>::read(it.value(), m->tiling, ctx);
            else if (it.key() == "shininess")
                FieldCodec<float>::read(it.value(), m->shininess, ctx);
            else if (it.key() == "unlit")
                FieldCodec<bool>::read(it.value(), m->unlit, ctx);
            else
                ctx.fail("unknown material key '" + it.key() + "'");
        }
        return m;
    });
}

void Material::registerKind(Resources& resources) {
    resources.registerAssetKind(kKey, [](Resources& r, const std::string& p) { return load(r, p); });
}

glm::vec2 Material::textureOffset(const std::string& property) const {
    // Looks up without inserting; a property never set reads as zero offset.
    auto it = offsets_.find(property);
    return it == offsets_.end() ? glm::vec2(0.0f) : it->second;
}

} // namespace hr
