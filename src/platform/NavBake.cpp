#include "platform/NavMesh.h"
// The bake: gathering the walkable geometry, obstacle outlines and settings (and their key), and
// Recast's run over them in square tiles, one tile at a time, into the serialised mesh.
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "platform/NavMeshInternal.h"
#include "platform/NavObstacle.h"
#include "platform/NavSurface.h"
#include "platform/Scene.h"

namespace hr {

using namespace navmesh;

namespace {

// Collects Recast's error lines so a failed bake can say why.
class CaptureContext : public rcContext {
public:
    CaptureContext() : rcContext(true) { enableTimer(false); }
    std::string errors;

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        if (category != RC_LOG_ERROR) return;
        if (!errors.empty()) errors += "; ";
        errors.append(msg, static_cast<size_t>(len));
    }
};

struct HeightfieldDeleter {
    void operator()(rcHeightfield* p) const { rcFreeHeightField(p); }
};
struct CompactDeleter {
    void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); }
};
struct ContourDeleter {
    void operator()(rcContourSet* p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
    void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); }
};
struct DetailDeleter {
    void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); }
};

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

bool insideConvex(const std::vector<glm::vec2>& hull, glm::vec2 p, float tolerance) {
    if (hull.size() < 3) return false;
    for (size_t i = 0; i < hull.size(); ++i) {
        glm::vec2 a = hull[i], b = hull[(i + 1) % hull.size()];
        glm::vec2 e = b - a;
        float len = std::sqrt(e.x * e.x + e.y * e.y);
        if (len <= 0.0f) continue;
        // Counter-clockwise hull: inside is to the left of every edge.
        if (cross2(a, b, p) / len < -tolerance) return false;
    }
    return true;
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

} // namespace

// ---- gathering and hashing ----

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
        glm::vec3 c[8];
        r->worldCorners(c);
        ObstacleShape shape;
        shape.ymin = c[0].y;
        shape.ymax = c[0].y;
        std::vector<glm::vec2> pts;
        bool ok = true;
        for (auto& p : c) {
            ok = ok && finite(p.x) && finite(p.y) && finite(p.z);
            shape.ymin = std::min(shape.ymin, p.y);
            shape.ymax = std::max(shape.ymax, p.y);
            pts.emplace_back(p.x, p.z);
        }
        std::vector<glm::vec2> hull = ok ? convexHull(pts) : std::vector<glm::vec2>{};
        // Widen by the agent radius so an agent's body, not only its centre, stays clear: offset
        // every corner along both of its edge normals and take the hull again (a bevelled outline).
        float r0 = in.settings.agentRadius;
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
            float w = std::max(r0, in.settings.cellSize * 0.5f);
            hull = {{lo.x - w, lo.y - w}, {hi.x + w, lo.y - w}, {hi.x + w, hi.y + w}, {lo.x - w, hi.y + w}};
        }
        if (!ok && report)
            reportError("NavObstacle on '" + navObjectPath(r->sceneObject()) +
                        "': its box is not finite; it blocks nothing");
        // A hurdle standing on the track must mark the ground under it: reach down one step.
        shape.ymin -= in.settings.maxClimb + in.settings.cellHeight;
        shape.hull = std::move(hull);
        in.shapes.push_back(std::move(shape));
        in.obstacles.push_back(r);
    }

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
    in.key = h.h;
    return in;
}

uint64_t NavigationSystem::contentKey() {
    return gather(false).key;
}


// ---- the bake ----

bool NavigationSystem::build(const BakeInput& in, std::vector<uint8_t>& out, std::string& error) {
    const NavBakeSettings& s = in.settings;
    const int nverts = static_cast<int>(in.verts.size() / 3);
    const int ntris = static_cast<int>(in.tris.size() / 3);

    rcConfig cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.maxSlope;
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.maxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.edgeMaxLength / cfg.cs);
    cfg.maxSimplificationError = s.edgeMaxError;
    cfg.minRegionArea = s.regionMinArea;
    cfg.mergeRegionArea = s.regionMergeArea;
    cfg.maxVertsPerPoly = s.vertsPerPoly;
    cfg.detailSampleDist = s.detailSampleDist < 0.9f ? 0.0f : cfg.cs * s.detailSampleDist;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
    cfg.tileSize = s.tileSize;
    cfg.borderSize = cfg.walkableRadius + 3; // a tile sees this far into its neighbours
    rcCalcBounds(in.verts.data(), nverts, cfg.bmin, cfg.bmax);
    // Room above the highest surface for the agent's height, so the top spans are walkable.
    cfg.bmax[1] += s.agentHeight;
    const float tileWorld = cfg.tileSize * cfg.cs;
    const float border = cfg.borderSize * cfg.cs;

    std::vector<unsigned char> areas(static_cast<size_t>(ntris), RC_NULL_AREA);
    const float walkableY = std::cos(s.maxSlope * math::kDeg2Rad);
    // Each triangle goes to every tile whose area (with its border) its x/z box touches; tiles
    // without a triangle are never built, so a winding track costs what it covers.
    std::map<std::pair<int, int>, std::vector<int>> bins; // (y, x) -> triangles: a fixed order
    double tileCount = 0.0;
    for (int t = 0; t < ntris; ++t) {
        const float* v[3] = {&in.verts[3 * in.tris[3 * t]], &in.verts[3 * in.tris[3 * t + 1]],
                             &in.verts[3 * in.tris[3 * t + 2]]};
        if (walkableTriangle(v[0], v[1], v[2], walkableY)) areas[t] = RC_WALKABLE_AREA;
        float x0 = std::min({v[0][0], v[1][0], v[2][0]}), x1 = std::max({v[0][0], v[1][0], v[2][0]});
        float z0 = std::min({v[0][2], v[1][2], v[2][2]}), z1 = std::max({v[0][2], v[1][2], v[2][2]});
        int tx0 = std::max(0, static_cast<int>(std::floor((x0 - border - cfg.bmin[0]) / tileWorld)));
        int tx1 = static_cast<int>(std::floor((x1 + border - cfg.bmin[0]) / tileWorld));
        int tz0 = std::max(0, static_cast<int>(std::floor((z0 - border - cfg.bmin[2]) / tileWorld)));
        int tz1 = static_cast<int>(std::floor((z1 + border - cfg.bmin[2]) / tileWorld));
        tileCount += double(tx1 - tx0 + 1) * double(tz1 - tz0 + 1);
        if (tileCount > kMaxTiles) break;
        for (int tz = tz0; tz <= tz1; ++tz)
            for (int tx = tx0; tx <= tx1; ++tx)
                bins[{tz, tx}].push_back(t);
    }
    if (tileCount > kMaxTiles || bins.size() > static_cast<size_t>(kMaxTiles)) {
        error = "the walkable geometry spans " + fmt(cfg.bmax[0] - cfg.bmin[0]) + " x " +
                fmt(cfg.bmax[2] - cfg.bmin[2]) + " m and is too large to bake: more than " +
                std::to_string(kMaxTiles) + " tiles of " + fmt(tileWorld) + " m (raise cellSize or tileSize)";
        return false;
    }

    CaptureContext ctx;
    struct Built {
        int tx, tz;
        unsigned char* data;
        int size;
    };
    std::vector<Built> tiles;
    auto freeTiles = [&] {
        for (auto& b : tiles)
            dtFree(b.data);
        tiles.clear();
    };
    // For each obstacle, the (tile, polygon) pairs it covers.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> owned(in.shapes.size());
    int maxPolys = 0;
    bool anyContour = false;
    std::vector<int> tileTris;
    std::vector<unsigned char> tileAreas;

    for (auto& [key, list] : bins) {
        const int tz = key.first, tx = key.second;
        rcConfig tc = cfg;
        tc.width = tc.height = cfg.tileSize + 2 * cfg.borderSize;
        tc.bmin[0] = cfg.bmin[0] + tx * tileWorld - border;
        tc.bmin[2] = cfg.bmin[2] + tz * tileWorld - border;
        tc.bmax[0] = cfg.bmin[0] + (tx + 1) * tileWorld + border;
        tc.bmax[2] = cfg.bmin[2] + (tz + 1) * tileWorld + border;
        tileTris.clear();
        tileAreas.clear();
        for (int t : list) {
            tileTris.insert(tileTris.end(), {in.tris[3 * t], in.tris[3 * t + 1], in.tris[3 * t + 2]});
            tileAreas.push_back(areas[t]);
        }
        auto fail = [&](const char* step) {
            error = std::string(step) + " failed in tile " + std::to_string(tx) + "," + std::to_string(tz) +
                    (ctx.errors.empty() ? "" : " (" + ctx.errors + ")");
            freeTiles();
            return false;
        };

        std::unique_ptr<rcHeightfield, HeightfieldDeleter> hf(rcAllocHeightfield());
        if (!hf || !rcCreateHeightfield(&ctx, *hf, tc.width, tc.height, tc.bmin, tc.bmax, tc.cs, tc.ch))
            return fail("creating the height field");
        if (!rcRasterizeTriangles(&ctx, in.verts.data(), nverts, tileTris.data(), tileAreas.data(),
                                  static_cast<int>(tileAreas.size()), *hf, tc.walkableClimb))
            return fail("rasterizing the surfaces");
        rcFilterLowHangingWalkableObstacles(&ctx, tc.walkableClimb, *hf);
        rcFilterLedgeSpans(&ctx, tc.walkableHeight, tc.walkableClimb, *hf);
        rcFilterWalkableLowHeightSpans(&ctx, tc.walkableHeight, *hf);
        std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
        if (!chf || !rcBuildCompactHeightfield(&ctx, tc.walkableHeight, tc.walkableClimb, *hf, *chf))
            return fail("building the compact height field");
        hf.reset();
        if (!rcErodeWalkableArea(&ctx, tc.walkableRadius, *chf)) return fail("eroding by the agent radius");
        // Each obstacle gets an area of its own (the ids repeat past 62 obstacles), so its
        // polygons stay apart from the track's and from a neighbouring obstacle's.
        for (size_t k = 0; k < in.shapes.size(); ++k) {
            const ObstacleShape& sh = in.shapes[k];
            if (sh.hull.size() < 3) continue;
            std::vector<float> v;
            for (auto& p : sh.hull)
                v.insert(v.end(), {p.x, 0.0f, p.y});
            auto area = static_cast<unsigned char>(kFirstObstacleArea + k % kObstacleAreaCount);
            rcMarkConvexPolyArea(&ctx, v.data(), static_cast<int>(sh.hull.size()), sh.ymin, sh.ymax, area,
                                 *chf);
        }
        if (!rcBuildDistanceField(&ctx, *chf)) return fail("building the distance field");
        if (!rcBuildRegions(&ctx, *chf, tc.borderSize, tc.minRegionArea, tc.mergeRegionArea))
            return fail("building regions");
        std::unique_ptr<rcContourSet, ContourDeleter> cset(rcAllocContourSet());
        if (!cset || !rcBuildContours(&ctx, *chf, tc.maxSimplificationError, tc.maxEdgeLen, *cset))
            return fail("tracing contours");
        if (cset->nconts == 0) continue;
        anyContour = true;
        std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
        if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, tc.maxVertsPerPoly, *pmesh))
            return fail("building polygons");
        std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
        if (!dmesh ||
            !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, tc.detailSampleDist, tc.detailSampleMaxError, *dmesh))
            return fail("building the height detail");
        if (pmesh->npolys == 0) continue;

        // Every polygon walkable; which obstacle covers which polygon is kept beside the tiles,
        // so the blocked flag follows the obstacles' state at run time, not at bake time.
        const auto ordinal = static_cast<uint32_t>(tiles.size());
        for (int i = 0; i < pmesh->npolys; ++i) {
            pmesh->flags[i] = kWalkable;
            unsigned char area = pmesh->areas[i];
            if (area == RC_WALKABLE_AREA || area == RC_NULL_AREA) continue;
            const unsigned short* p = &pmesh->polys[i * 2 * pmesh->nvp];
            glm::vec3 c(0.0f);
            int n = 0;
            for (int j = 0; j < pmesh->nvp && p[j] != RC_MESH_NULL_IDX; ++j, ++n) {
                const unsigned short* v = &pmesh->verts[p[j] * 3];
                c += glm::vec3(pmesh->bmin[0] + v[0] * pmesh->cs, pmesh->bmin[1] + v[1] * pmesh->ch,
                               pmesh->bmin[2] + v[2] * pmesh->cs);
            }
            if (n == 0) continue;
            c /= float(n);
            bool any = false;
            for (size_t k = 0; k < in.shapes.size(); ++k) {
                const ObstacleShape& sh = in.shapes[k];
                if (c.y < sh.ymin - tc.ch || c.y > sh.ymax + tc.ch) continue;
                if (insideConvex(sh.hull, glm::vec2(c.x, c.z), tc.cs)) {
                    owned[k].emplace_back(ordinal, static_cast<uint32_t>(i));
                    any = true;
                }
            }
            if (!any)
                for (size_t k = area - kFirstObstacleArea; k < in.shapes.size(); k += kObstacleAreaCount)
                    owned[k].emplace_back(ordinal, static_cast<uint32_t>(i));
        }

        dtNavMeshCreateParams params;
        std::memset(&params, 0, sizeof params);
        params.verts = pmesh->verts;
        params.vertCount = pmesh->nverts;
        params.polys = pmesh->polys;
        params.polyAreas = pmesh->areas;
        params.polyFlags = pmesh->flags;
        params.polyCount = pmesh->npolys;
        params.nvp = pmesh->nvp;
        params.detailMeshes = dmesh->meshes;
        params.detailVerts = dmesh->verts;
        params.detailVertsCount = dmesh->nverts;
        params.detailTris = dmesh->tris;
        params.detailTriCount = dmesh->ntris;
        params.walkableHeight = s.agentHeight;
        params.walkableRadius = s.agentRadius;
        params.walkableClimb = s.maxClimb;
        params.tileX = tx;
        params.tileY = tz;
        params.tileLayer = 0;
        rcVcopy(params.bmin, pmesh->bmin);
        rcVcopy(params.bmax, pmesh->bmax);
        params.cs = tc.cs;
        params.ch = tc.ch;
        params.buildBvTree = true;
        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&params, &data, &size)) {
            error = "Detour refused tile " + std::to_string(tx) + "," + std::to_string(tz) + " (" +
                    std::to_string(pmesh->nverts) + " vertices, " + std::to_string(pmesh->npolys) +
                    " polygons)";
            freeTiles();
            return false;
        }
        tiles.push_back({tx, tz, data, size});
        maxPolys = std::max(maxPolys, pmesh->npolys);
    }
    if (tiles.empty()) {
        error = anyContour
                    ? "no walkable polygon came out of the bake"
                    : "nothing is walkable once the agent's radius, height and the slope limit are applied";
        return false;
    }
    // Polygon refs are 32 bits: tile and polygon indices share 22 of them.
    auto bits = [](uint32_t v) {
        int b = 0;
        while ((1u << b) < v)
            ++b;
        return b;
    };
    if (bits(static_cast<uint32_t>(tiles.size())) + bits(static_cast<uint32_t>(maxPolys)) > 22) {
        error = std::to_string(tiles.size()) + " tiles of up to " + std::to_string(maxPolys) +
                " polygons do not fit one mesh (raise tileSize or cellSize)";
        freeTiles();
        return false;
    }

    std::vector<uint8_t> body;
    putF32(body, cfg.bmin[0]);
    putF32(body, cfg.bmin[1]);
    putF32(body, cfg.bmin[2]);
    putF32(body, tileWorld);
    putU32(body, 1u << bits(static_cast<uint32_t>(tiles.size())));
    putU32(body, 1u << bits(static_cast<uint32_t>(maxPolys)));
    putU32(body, static_cast<uint32_t>(tiles.size()));
    for (auto& b : tiles) {
        putU32(body, static_cast<uint32_t>(b.tx));
        putU32(body, static_cast<uint32_t>(b.tz));
        putU32(body, static_cast<uint32_t>(b.size));
        body.insert(body.end(), b.data, b.data + b.size);
    }
    freeTiles();
    putU32(body, static_cast<uint32_t>(owned.size()));
    for (auto& list : owned) {
        putU32(body, static_cast<uint32_t>(list.size()));
        for (auto& [t, p] : list) {
            putU32(body, t);
            putU32(body, p);
        }
    }
    Hasher bodyHash;
    bodyHash.bytes(body.data(), body.size());
    out.clear();
    putU32(out, kMagic);
    putU32(out, kFormat);
    putU64(out, in.key);
    putU64(out, bodyHash.h);
    out.insert(out.end(), body.begin(), body.end());
    return true;
}

} // namespace hr
