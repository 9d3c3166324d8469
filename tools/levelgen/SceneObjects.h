#pragma once
// Building blocks of the generated templates: scene objects as JSON, their transforms, colliders
// and renderers, and the frame of the track at a distance along it.
#include <set>
#include <string>
#include <vector>

#include "Json.h"
#include "Track.h"

namespace hr::levelgen {

// Material names in use, so a name missing from the description is caught.
struct MaterialUse {
    std::set<std::string> names;
    OJson ref(const std::string& name) {
        names.insert(name);
        return OJson{{"material", "Materials/" + name}};
    }
};

// Yaw in degrees, wrapped to [0, 360) and rounded as it is stored.
double wrapYaw(double h);

OJson node(const std::string& name, const char* tag = nullptr, const char* layer = nullptr);
void place(OJson& o, glm::dvec3 pos, double yaw = 0.0, glm::dvec3 scale = glm::dvec3(1.0));
void add(OJson& o, const char* key, OJson item);
void component(OJson& o, OJson c);
void child(OJson& o, OJson c);
OJson renderer(MaterialUse& mats, const char* mesh, const std::string& material, bool shadow = false);
OJson box(glm::dvec3 size, glm::dvec3 center, bool trigger);
OJson navObstacle(glm::dvec3 size, glm::dvec3 center);

struct Mesh {
    std::vector<glm::dvec3> vertices;
    std::vector<int> triangles;
    std::vector<glm::dvec2> uvs;
    OJson verticesJson() const {
        OJson a = OJson::array();
        for (auto& v : vertices)
            a.push_back(vec(v));
        return a;
    }
    OJson trianglesJson() const {
        OJson a = OJson::array();
        for (int t : triangles)
            a.push_back(t);
        return a;
    }
    OJson uvsJson() const {
        OJson a = OJson::array();
        for (auto& v : uvs)
            a.push_back(vec(v));
        return a;
    }
};

// A flat rectangle in the object's XZ plane at height y, uvs in metres / tile. Triangles wind
// clockwise seen from above, so cross(b - a, c - a) points up.
Mesh flatQuad(double halfX, double halfZ, double y, double tile);
OJson meshRenderer(MaterialUse& mats, const Mesh& m, const std::string& material);
int countObjects(const OJson& o);

// Where the track is at distance s: the centreline point, its heading and its right-hand side.
struct Frame {
    glm::dvec3 pos;
    double yaw;
    glm::dvec3 right;
};

Frame frameAt(const Centreline& cl, double s);

} // namespace hr::levelgen
