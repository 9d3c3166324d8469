/*
 * Builds scene objects as JSON values: node starts one, place gives it a transform, and component
 * and child append to it. Values equal to the defaults are mostly left out, which keeps the
 * templates short. Items are handed over by value, so a node must be complete before it is passed
 * to child; later changes to the caller's variable do not reach the parent.
 */
#include "SceneObjects.h"

#include <cmath>

namespace hr::levelgen {

double wrapYaw(double h) {
    // fmod keeps the sign of its input, so -90 stays -90 here and becomes 270 below.
    double r = std::fmod(h, 360.0);
    if (r < 0) r += 360.0;
    r = round3(r);
    // Rounding can lift a value just under 360 to 360 itself, which has to be stored as 0.
    return r >= 360.0 ? 0.0 : r;
}

OJson node(const std::string& name, const char* tag, const char* layer) {
    OJson o = OJson::object();
    o["name"] = name;
    if (tag) o["tag"] = tag;
    if (layer) o["layer"] = layer;
    return o;
}

void place(OJson& o, glm::dvec3 pos, double yaw, glm::dvec3 scale) {
    OJson t = OJson::object();
    // Compared after rounding, so leftovers such as 1e-12 from the trigonometry do not write a
    // position.
    if (round3(pos.x) != 0 || round3(pos.y) != 0 || round3(pos.z) != 0) t["position"] = vec(pos);
    if (wrapYaw(yaw) != 0) t["rotation"] = OJson::array({0, num(wrapYaw(yaw)), 0});
    if (round3(scale.x) != 1 || round3(scale.y) != 1 || round3(scale.z) != 1) t["scale"] = vec(scale);
    // With nothing but defaults no transform is written, and one set by an earlier call stays.
    if (!t.empty()) o["transform"] = t;
}

void add(OJson& o, const char* key, OJson item) {
    if (!o.contains(key)) o[key] = OJson::array();
    o[key].push_back(std::move(item));
}
void component(OJson& o, OJson c) {
    add(o, "components", std::move(c));
}
void child(OJson& o, OJson c) {
    add(o, "children", std::move(c));
}

OJson renderer(MaterialUse& mats, const char* mesh, const std::string& material, bool shadow) {
    OJson r = {{"type", "Renderer"}, {"mesh", mesh}, {"material", mats.ref(material)}};
    if (shadow) r["castShadow"] = true;
    return r;
}

OJson box(glm::dvec3 size, glm::dvec3 center, bool trigger) {
    OJson c = {{"type", "BoxCollider"}};
    if (trigger) c["isTrigger"] = true;
    // Sizes are in the object's own units, before its scale.
    if (size != glm::dvec3(1.0)) c["size"] = vec(size);
    if (center != glm::dvec3(0.0)) c["center"] = vec(center);
    return c;
}

OJson navObstacle(glm::dvec3 size, glm::dvec3 center) {
    return {{"type", "NavObstacle"}, {"size", vec(size)}, {"center", vec(center)}};
}

Mesh flatQuad(double halfX, double halfZ, double y, double tile) {
    Mesh m;
    m.vertices = {{-halfX, y, -halfZ}, {halfX, y, -halfZ}, {-halfX, y, halfZ}, {halfX, y, halfZ}};
    m.triangles = {0, 2, 1, 1, 2, 3};
    for (auto& v : m.vertices)
        m.uvs.push_back({v.x / tile, v.z / tile});
    return m;
}

OJson meshRenderer(MaterialUse& mats, const Mesh& m, const std::string& material) {
    OJson r = {{"type", "Renderer"}, {"mesh", "mesh"}, {"material", mats.ref(material)}};
    r["vertices"] = m.verticesJson();
    r["triangles"] = m.trianglesJson();
    r["uvs"] = m.uvsJson();
    return r;
}

int countObjects(const OJson& o) {
    // Counts the object itself, so the start gates with their twelve parts give 13.
    int n = 1;
    if (o.contains("children"))
        for (auto& c : o["children"])
            n += countObjects(c);
    return n;
}

Frame frameAt(const Centreline& cl, double s) {
    double h = cl.headingAt(s);
    return {cl.pointAt(s), h, rightOf(h)};
}

} // namespace hr::levelgen
