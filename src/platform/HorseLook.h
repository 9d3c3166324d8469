#pragma once
// What a component that dresses a horse tells whoever draws it: the materials of the coat and of
// the rider's silks. The front end asks through this, without knowing the game's component.
namespace hr {

class Material;

class HorseLook {
public:
    virtual ~HorseLook() = default;
    // Null: the drawing keeps its own colour for that part.
    virtual const Material* coatMaterial() const = 0;
    virtual const Material* silkMaterial() const = 0;
};

} // namespace hr
