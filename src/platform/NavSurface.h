#pragma once
// Walkable geometry for the navigation bake, and the scene's bake settings.
//
// NavSurface: triangles in the object's local space and/or a box whose top face is walkable,
// taken with the object's world transform when the mesh bakes. Triangles are double-sided
// (either winding); a triangle steeper than the slope limit is baked as a wall, not ground.
//   {"type": "NavSurface", "size": [20, 1, 1000]}
//   {"type": "NavSurface", "vertices": [[0,0,0], [0,0,10], [10,0,0]], "triangles": [0, 1, 2]}
// "baked" names the mesh baked ahead by the content build ("Levels/Level7" reads
// content/Levels/Level7.nav); it is used only while it was baked from exactly this geometry and
// these settings, otherwise the scene bakes as usual (see NavigationSystem::bake).
//
// NavMeshSettings: the bake settings of the scene (the first active one found is used).
//   {"type": "NavMeshSettings", "cellSize": 0.5, "agentRadius": 0.6, "maxSlope": 45}
#include <string>
#include <vector>

#include "platform/NavMesh.h"
#include "platform/Registry.h"

namespace hr {

class NavSurface : public Component {
public:
    std::vector<glm::vec3> vertices; // local space
    std::vector<int> triangles;      // three vertex indices per triangle
    glm::vec3 size{0.0f};            // box; zero for none
    glm::vec3 center{0.0f};          // box centre, local space
    std::string baked;               // resource path of a pre-baked mesh, without ".nav"

    // The level generator's track meshes; the next need of the mesh bakes again.
    void setTriangles(std::vector<glm::vec3> verts, std::vector<int> tris);
    void setBox(glm::vec3 boxSize, glm::vec3 boxCenter = glm::vec3(0.0f));

    // Appends the world-space triangles; false with a message naming the bad index or count.
    bool collect(std::vector<float>& worldVerts, std::vector<int>& tris, std::string& error) const;

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    static void reflect(TypeBuilder<NavSurface>& t) {
        t.field("vertices", &NavSurface::vertices)
            .field("triangles", &NavSurface::triangles)
            .field("size", &NavSurface::size)
            .field("center", &NavSurface::center)
            .field("baked", &NavSurface::baked);
    }

private:
    void changed();
};

class NavMeshSettings : public Component, public NavBakeSettings {
public:
    NavBakeSettings bakeSettings() const { return static_cast<const NavBakeSettings&>(*this); }

    void onCreate() override;
    void onEnable() override;
    void onDisable() override;
    void onDestroy() override;

    static void reflect(TypeBuilder<NavMeshSettings>& t) {
        t.field("cellSize", &NavBakeSettings::cellSize)
            .field("cellHeight", &NavBakeSettings::cellHeight)
            .field("agentRadius", &NavBakeSettings::agentRadius)
            .field("agentHeight", &NavBakeSettings::agentHeight)
            .field("maxClimb", &NavBakeSettings::maxClimb)
            .field("maxSlope", &NavBakeSettings::maxSlope)
            .field("regionMinArea", &NavBakeSettings::regionMinArea)
            .field("regionMergeArea", &NavBakeSettings::regionMergeArea)
            .field("vertsPerPoly", &NavBakeSettings::vertsPerPoly)
            .field("detailSampleDist", &NavBakeSettings::detailSampleDist)
            .field("detailSampleMaxError", &NavBakeSettings::detailSampleMaxError)
            .field("edgeMaxLength", &NavBakeSettings::edgeMaxLength)
            .field("edgeMaxError", &NavBakeSettings::edgeMaxError)
            .field("queryExtent", &NavBakeSettings::queryExtent)
            .field("tileSize", &NavBakeSettings::tileSize);
    }
};

// Slash-separated path of an object from its root, for messages.
std::string navObjectPath(const SceneObject& o);

} // namespace hr
