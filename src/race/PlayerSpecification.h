/*
 * Pairs the horse and rider materials of a selection and reports what the two meshes carry.
 */
#pragma once
// Dresses a horse and its rider in the materials of the selected horse.
#include "platform/HorseLook.h"
#include "platform/Material.h"
#include "platform/Registry.h"
#include "platform/Renderer.h"

namespace hr {

struct Players {
    std::shared_ptr<Material> hors_material;
    std::shared_ptr<Material> player_material;

    static void reflect(StructBuilder<Players>& t) {
        t.field("hors_material", &Players::hors_material).field("player_material", &Players::player_material);
    }
};

class PlayerSpecification : public Component, public HorseLook {
public:
    Ref<Renderer> horse_mesh;
    Ref<Renderer> player_mesh;
    // Indexed by the stored horse selection, so reordering the entries changes which look a saved
    // selection gives.
    std::vector<Players> player_specifcation;

    void onStart() override;
    // Reads the renderer instead of the list, so the answer is what the mesh holds at the time of
    // the call, or null without a mesh. The caller gets a plain pointer and no share in ownership.
    const Material* coatMaterial() const override {
        return horse_mesh ? horse_mesh->material.get() : nullptr;
    }
    const Material* silkMaterial() const override {
        return player_mesh ? player_mesh->material.get() : nullptr;
    }

    static void reflect(TypeBuilder<PlayerSpecification>& t) {
        t.field("horse_mesh", &PlayerSpecification::horse_mesh)
            .field("player_mesh", &PlayerSpecification::player_mesh)
            .field("player_specifcation", &PlayerSpecification::player_specifcation);
    }
};

} // namespace hr
