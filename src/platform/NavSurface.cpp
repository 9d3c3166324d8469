/*
 * Turns a surface's own triangles and the top of its box into world-space triangles for the
 * navigation bake, and tells the scene's NavigationSystem when surfaces or settings come, go or
 * change. The setters store their data unchecked; collect() validates it when called and appends
 * to arrays that can already hold other geometry. Creation registers through system(), while later
 * notices use findSystem() and do nothing when it returns null.
 */
#include "platform/NavSurface.h"

#include <cmath>

#include "platform/Scene.h"

namespace hr {

std::string navObjectPath(const SceneObject& o) {
    std::string path = o.name();
    // Each ancestor's name goes in front, so Gate under Track under Level gives Level/Track/Gate.
    for (const Transform* p = o.transform().parent(); p; p = p->parent())
        path = p->sceneObject().name() + "/" + path;
    return path;
}

// ---- NavSurface ----

void NavSurface::setTriangles(std::vector<glm::vec3> verts, std::vector<int> tris) {
    vertices = std::move(verts);
    triangles = std::move(tris);
    changed();
}

void NavSurface::setBox(glm::vec3 boxSize, glm::vec3 boxCenter) {
    size = boxSize;
    center = boxCenter;
    changed();
}

void NavSurface::changed() {
    if (NavigationSystem* s = scene().findSystem<NavigationSystem>()) s->surfaceChanged();
}

bool NavSurface::collect(std::vector<float>& worldVerts, std::vector<int>& tris, std::string& error) const {
    if (triangles.size() % 3 != 0) {
        error = "triangles holds " + std::to_string(triangles.size()) + " indices, not a multiple of 3";
        return false;
    }
    // Every index is checked before anything is appended, so a bad one leaves both output arrays
    // as they were.
    for (size_t i = 0; i < triangles.size(); ++i)
        if (triangles[i] < 0 || static_cast<size_t>(triangles[i]) >= vertices.size()) {
            error = "triangles[" + std::to_string(i) + "] is " + std::to_string(triangles[i]) +
                    ", outside the " + std::to_string(vertices.size()) + " vertices";
            return false;
        }
    const glm::mat4 m = transform().localToWorld();
    // Three floats make a vertex: with 30 floats already present base is 10, and local index 2 is
    // stored as 12.
    const int base = static_cast<int>(worldVerts.size() / 3);
    // The bake turns world coordinates into tile numbers (ints): a point beyond this would cast a
    // value int cannot hold, and no level is within a thousandth of it.
    constexpr float kMaxCoordinate = 1.0e6f;
    // The point is appended before it is tested, so a failed put leaves it in worldVerts. NaN and
    // infinity fail the <= comparisons too.
    auto put = [&](glm::vec3 local) {
        glm::vec3 w = glm::vec3(m * glm::vec4(local, 1.0f));
        worldVerts.insert(worldVerts.end(), {w.x, w.y, w.z});
        return std::abs(w.x) <= kMaxCoordinate && std::abs(w.y) <= kMaxCoordinate &&
               std::abs(w.z) <= kMaxCoordinate;
    };
    for (size_t i = 0; i < vertices.size(); ++i)
        if (!put(vertices[i])) {
            error = "vertices[" + std::to_string(i) +
                    "] is not a finite point within 1000000 m of the world's origin";
            return false;
        }
    for (int t : triangles)
        tris.push_back(base + t);
    // A negative size gives the same box as a positive one. Zero width or depth adds no face,
    // while zero height still gives one at center.y. Size (20, 1, 1000) around the origin puts the
    // face at y 0.5.
    glm::vec3 half = glm::abs(size) * 0.5f;
    if (half.x > 0.0f && half.z > 0.0f) {
        // The top face, wound either way (the bake takes both windings).
        float y = center.y + half.y;
        // Counted afresh, since this surface's own vertices went in after base was taken.
        int b = static_cast<int>(worldVerts.size() / 3);
        // The caller drops what was put when one corner fails, so the rest need not go in.
        bool ok = put({center.x - half.x, y, center.z - half.z}) &&
                  put({center.x - half.x, y, center.z + half.z}) &&
                  put({center.x + half.x, y, center.z + half.z}) &&
                  put({center.x + half.x, y, center.z - half.z});
        if (!ok) {
            error = "its box is not finite or not within 1000000 m of the world's origin";
            return false;
        }
        tris.insert(tris.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    return true;
}

void NavSurface::onCreate() {
    scene().system<NavigationSystem>().registerSurface(*this);
}
void NavSurface::onEnable() {
    changed();
}
void NavSurface::onDisable() {
    changed();
}
void NavSurface::onDestroy() {
    if (NavigationSystem* s = scene().findSystem<NavigationSystem>()) s->unregisterSurface(*this);
}

// ---- NavMeshSettings ----

void NavMeshSettings::onCreate() {
    scene().system<NavigationSystem>().registerSettings(*this);
}
void NavMeshSettings::onEnable() {
    if (NavigationSystem* s = scene().findSystem<NavigationSystem>()) s->surfaceChanged();
}
void NavMeshSettings::onDisable() {
    if (NavigationSystem* s = scene().findSystem<NavigationSystem>()) s->surfaceChanged();
}
void NavMeshSettings::onDestroy() {
    if (NavigationSystem* s = scene().findSystem<NavigationSystem>()) s->unregisterSettings(*this);
}

} // namespace hr
