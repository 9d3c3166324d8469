#include "platform/NavMesh.h"
// What a bake reads: the walkable geometry of the surfaces, the obstacles' outlines widened by
// the agent radius, the settings (out-of-range ones fall back to defaults), and their key.
#include <algorithm>
#include <cmath>

#include "platform/NavMeshInternal.h"
#include "platform/NavObstacle.h"
#include "platform/NavSurface.h"
#include "platform/Scene.h"

namespace hr {

using namespace navmesh;

namespace {

using ObstacleShape = NavigationSystem::ObstacleShape;

float cross2(glm::vec2 o, glm::vec2 a, glm::vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Convex hull (counter-clockwise in x/z), monotone chain; exact comparisons keep it deterministic.
std::vector<glm::vec2> convexHull(std::vector<glm::vec2> pts) {
    std::sort(pts.begin(), pts.end(),
              [](glm::vec2 a, glm::vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
    if (pts.size() < 3) return pts;
    std::vector<glm::vec2> h(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross2(h[k - 2], h[k - 1], pts[i]) <= 0.0f)
            --k;
        h[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross2(h[k - 2], h[k - 1], pts[i - 1]) <= 0.0f)
            --k;
        h[k++] = pts[i - 1];
    }
    h.resize(k - 1);
    return h;
}

// Out-of-range settings fall back to their defaults, each with a line saying so.
NavBakeSettings validated(NavBakeSettings s, std::vector<std::string>& problems) {
    const NavBakeSettings d;
    auto checkF = [&](float& v, float dv, const char* name, bool ok, const char* rule) {
        if (ok && finite(v)) return;
        problems.push_back(std::string(name) + " " + rule + " (got " + fmt(v) + "); " + fmt(dv) + " is used");
        v = dv;
    };
    auto checkI = [&](int& v, int dv, const char* name, bool ok, const char* rule) {
        if (ok) return;
        problems.push_back(std::string(name) + " " + rule + " (got " + std::to_string(v) + "); " +
                           std::to_string(dv) + " is used");
        v = dv;
    };
    checkF(s.cellSize, d.cellSize, "cellSize", s.cellSize >= 0.01f, "must be at least 0.01");
    checkF(s.cellHeight, d.cellHeight, "cellHeight", s.cellHeight >= 0.01f, "must be at least 0.01");
    checkF(s.agentRadius, d.agentRadius, "agentRadius", s.agentRadius >= 0.0f, "must not be negative");
    checkF(s.agentHeight, d.agentHeight, "agentHeight", s.agentHeight > 0.0f, "must be above 0");
    checkF(s.maxClimb, d.maxClimb, "maxClimb", s.maxClimb >= 0.0f, "must not be negative");
    checkF(s.maxSlope, d.maxSlope, "maxSlope", s.maxSlope >= 0.0f && s.maxSlope < 90.0f,
           "must be in [0, 90)");
    checkI(s.regionMinArea, d.regionMinArea, "regionMinArea", s.regionMinArea >= 0, "must not be negative");
    checkI(s.regionMergeArea, d.regionMergeArea, "regionMergeArea", s.regionMergeArea >= 0,
           "must not be negative");
    checkI(s.vertsPerPoly, d.vertsPerPoly, "vertsPerPoly",
           s.vertsPerPoly >= 3 && s.vertsPerPoly <= DT_VERTS_PER_POLYGON, "must be in [3, 6]");
    checkF(s.detailSampleDist, d.detailSampleDist, "detailSampleDist", s.detailSampleDist >= 0.0f,
           "must not be negative");
    checkF(s.detailSampleMaxError, d.detailSampleMaxError, "detailSampleMaxError",
           s.detailSampleMaxError >= 0.0f, "must not be negative");
    checkF(s.edgeMaxLength, d.edgeMaxLength, "edgeMaxLength", s.edgeMaxLength >= 0.0f,
           "must not be negative");
    checkF(s.edgeMaxError, d.edgeMaxError, "edgeMaxError", s.edgeMaxError > 0.0f, "must be above 0");
    checkF(s.queryExtent, d.queryExtent, "queryExtent", s.queryExtent > 0.0f, "must be above 0");
    checkI(s.tileSize, d.tileSize, "tileSize", s.tileSize >= 16 && s.tileSize <= 1024,
           "must be in [16, 1024]");
    return s;
}

// A box's outline in x/z and its height range; `ok` false when the box is not finite.
ObstacleShape obstacleShape(NavObstacle& obstacle, const NavBakeSettings& settings, bool& ok) {
    glm::vec3 c[8];
    obstacle.worldCorners(c);
    ObstacleShape shape;
    shape.ymin = c[0].y;
    shape.ymax = c[0].y;
    std::vector<glm::vec2> pts;
    for (auto& p : c) {
        ok = ok && finite(p.x) && finite(p.y) && finite(p.z);
        shape.ymin = std::min(shape.ymin, p.y);
        shape.ymax = std::max(shape.ymax, p.y);
        pts.emplace_back(p.x, p.z);
    }
    std::vector<glm::vec2> hull = ok ? convexHull(pts) : std::vector<glm::vec2>{};
    // Widen by the agent radius so an agent's body, not only its centre, stays clear: offset
    // every corner along both of its edge normals and take the hull again (a bevelled outline).
    float r0 = settings.agentRadius;
    if (hull.size() >= 3 && r0 > 0.0f) {
        std::vector<glm::vec2> grown;
        for (size_t i = 0; i < hull.size(); ++i) {
            glm::vec2 a = hull[i], b = hull[(i + 1) % hull.size()];
            glm::vec2 e = b - a;
            float len = std::sqrt(e.x * e.x + e.y * e.y);
            if (len <= 0.0f) continue;
            glm::vec2 n(e.y / len, -e.x / len); // outward for a counter-clockwise hull
            grown.push_back(a + n * r0);
            grown.push_back(b + n * r0);
        }
        hull = convexHull(grown);
    }
    if (hull.size() < 3 && ok) {
        // A box flat in x/z (size 0 across) still blocks a line: give it the radius as width.
        glm::vec2 lo = pts[0], hi = pts[0];
        for (auto& p : pts)
            lo = glm::min(lo, p), hi = glm::max(hi, p);
        float w = std::max(r0, settings.cellSize * 0.5f);
        hull = {{lo.x - w, lo.y - w}, {hi.x + w, lo.y - w}, {hi.x + w, hi.y + w}, {lo.x - w, hi.y + w}};
    }
    // A hurdle standing on the track must mark the ground under it: reach down one step.
    shape.ymin -= settings.maxClimb + settings.cellHeight;
    shape.hull = std::move(hull);
    return shape;
}

// The key of a bake: everything it reads, in a fixed order.
uint64_t inputKey(const NavigationSystem::BakeInput& in) {
    Hasher h;
    h.pod(kFormat);
    const NavBakeSettings& s = in.settings;
    for (float f :
         {s.cellSize, s.cellHeight, s.agentRadius, s.agentHeight, s.maxClimb, s.maxSlope, s.detailSampleDist,
          s.detailSampleMaxError, s.edgeMaxLength, s.edgeMaxError, s.queryExtent})
        h.pod(f);
    for (int i : {s.regionMinArea, s.regionMergeArea, s.vertsPerPoly, s.tileSize})
        h.pod(i);
    h.pod(uint64_t(in.verts.size()));
    if (!in.verts.empty()) h.bytes(in.verts.data(), in.verts.size() * sizeof(float));
    h.pod(uint64_t(in.tris.size()));
    if (!in.tris.empty()) h.bytes(in.tris.data(), in.tris.size() * sizeof(int));
    h.pod(uint64_t(in.shapes.size()));
    for (auto& sh : in.shapes) {
        h.pod(sh.ymin);
        h.pod(sh.ymax);
        h.pod(uint64_t(sh.hull.size()));
        for (auto& p : sh.hull)
            h.pod(p);
    }
    return h.h;
}

} // namespace

NavigationSystem::BakeInput NavigationSystem::gather(bool report) {
    BakeInput in;
    std::vector<std::string> problems;
    in.settings = validated(settings(), problems);
    if (report && !problems.empty()) {
        std::string where = "navigation settings given in code";
        if (!hasCodeSettings_)
            for (auto& r : settingsComponents_)
                if (r && r->isActiveAndEnabled()) {
                    where = "NavMeshSettings on '" + navObjectPath(r->sceneObject()) + "'";
                    break;
                }
        for (auto& p : problems)
            reportError(where + ": " + p);
    }

    for (auto& r : surfaces_) {
        if (!r || !r->isActiveAndEnabled()) continue;
        size_t v0 = in.verts.size(), t0 = in.tris.size();
        std::string error;
        if (!r->collect(in.verts, in.tris, error)) {
            in.verts.resize(v0);
            in.tris.resize(t0);
            if (report)
                reportError("NavSurface on '" + navObjectPath(r->sceneObject()) + "': " + error +
                            "; its geometry is left out of the navigation mesh");
        }
    }

    for (auto& r : obstacles_) {
        if (!r) continue;
        bool ok = true;
        in.shapes.push_back(obstacleShape(*r, in.settings, ok));
        in.obstacles.push_back(r);
        if (!ok && report)
            reportError("NavObstacle on '" + navObjectPath(r->sceneObject()) +
                        "': its box is not finite; it blocks nothing");
    }

    in.key = inputKey(in);
    return in;
}

uint64_t NavigationSystem::contentKey() {
    return gather(false).key;
}

} // namespace hr
