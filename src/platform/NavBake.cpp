/*
 * Turns the gathered triangles and obstacle outlines into one block of bytes that holds Detour
 * tiles and a list of covered polygons per obstacle. build() has planTiles() sort the triangles
 * into tiles, then takes each tile through TileBake::run(), markObstaclePolygons() and
 * detourTile(), and writeBake() serialises the result. Tiles that come out empty are skipped, and
 * a kept tile's place in the list is the ordinal by which obstacles refer to it. Tiles are visited
 * in the sorted order of their z, x key, so the ordinals follow from the input alone. The first
 * step that fails ends the bake with an error text and leaves the output bytes untouched.
 */
#include "platform/NavMesh.h"
// The bake: Recast's run over the gathered input (NavBakeInput.cpp) in square tiles, one tile at a
// time, into Detour tiles and the serialised mesh.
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
    // Logging has to be on for Recast to call doLog() at all; the timers go off because nothing
    // here reads them.
    CaptureContext() : rcContext(true) { enableTimer(false); }
    std::string errors;

protected:
    void doLog(const rcLogCategory category, const char* msg, const int len) override {
        // Warnings and progress lines are dropped, so `errors` stays empty unless a Recast step
        // reports a real error.
        if (category != RC_LOG_ERROR) return;
        if (!errors.empty()) errors += "; ";
        errors.append(msg, static_cast<size_t>(len));
    }
};

// Recast's objects own arrays from its own allocator, so each type below goes back through its
// matching rcFree function; a plain delete would not match the allocation.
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

// Positive when b lies to the left of the line from o through a, negative to the right, 0 when the
// three are in line; the size is twice the triangle's area.
float cross2(glm::vec2 o, glm::vec2 a, glm::vec2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// Points up to `tolerance` metres outside an edge still count as inside. The cross product divided
// by the edge length is the signed distance to that edge: for the edge (0,0) to (2,0) and p =
// (1,-0.1) it is -0.2 / 2 = -0.1, which a tolerance of 0.3 accepts. Needs a counter-clockwise
// hull; one with fewer than three corners contains nothing.
bool insideConvex(const std::vector<glm::vec2>& hull, glm::vec2 p, float tolerance) {
    if (hull.size() < 3) return false;
    for (size_t i = 0; i < hull.size(); ++i) {
        glm::vec2 a = hull[i], b = hull[(i + 1) % hull.size()];
        glm::vec2 e = b - a;
        float len = std::sqrt(e.x * e.x + e.y * e.y);
        // A zero-length edge has no direction and would divide by zero; its neighbours still bound
        // the hull.
        if (len <= 0.0f) continue;
        // Counter-clockwise hull: inside is to the left of every edge.
        if (cross2(a, b, p) / len < -tolerance) return false;
    }
    return true;
}

} // namespace

// ---- the bake ----

namespace {

using BakeInput = NavigationSystem::BakeInput;
using ObstacleShape = NavigationSystem::ObstacleShape;
// For each obstacle, the (tile, polygon) pairs it covers.
using Owners = std::vector<std::vector<std::pair<uint32_t, uint32_t>>>;

// dtCreateNavMeshData() allocates with Detour's allocator, so the block must be released with
// dtFree().
struct DetourData {
    void operator()(unsigned char* p) const { dtFree(p); }
};
// Owns one finished Detour tile. The unique_ptr makes it move-only, so the list in build() takes
// it by std::move.
struct TileData {
    int tx, tz;
    std::unique_ptr<unsigned char, DetourData> data;
    int size;
};

// Recast's configuration for the whole input, and the triangles each tile (with its border) sees.
struct TilePlan {
    rcConfig cfg;
    float tileWorld = 0.0f;
    float border = 0.0f;
    // One entry per input triangle, in input order: RC_WALKABLE_AREA, or RC_NULL_AREA when it is
    // not walkable. The lists in `bins` index into it.
    std::vector<unsigned char> areas;
    std::map<std::pair<int, int>, std::vector<int>> bins; // (y, x) -> triangles: a fixed order
};

// Converts the settings from metres to cells. Height and radius round up so the agent never gets
// less room than asked, while the climb rounds down so it never steps higher: a radius of 0.6 with
// cells of 0.25 gives 3, a climb of 0.5 with a cell height of 0.2 gives 2. Needs at least one
// vertex, because the bounds start from the first. The cell sizes it divides by were already held
// to 0.01 or more by gather().
rcConfig recastConfig(const NavBakeSettings& s, const std::vector<float>& verts) {
    rcConfig cfg;
    // Clears the fields not set here; width and height depend on the tile and are filled in by
    // TileBake.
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
    // The setting counts cells and Recast wants metres. Below 0.9 cells it becomes 0, which turns
    // the extra height samples inside polygons off.
    cfg.detailSampleDist = s.detailSampleDist < 0.9f ? 0.0f : cfg.cs * s.detailSampleDist;
    cfg.detailSampleMaxError = cfg.ch * s.detailSampleMaxError;
    cfg.tileSize = s.tileSize;
    cfg.borderSize = cfg.walkableRadius + 3; // a tile sees this far into its neighbours
    rcCalcBounds(verts.data(), static_cast<int>(verts.size() / 3), cfg.bmin, cfg.bmax);
    // Room above the highest surface for the agent's height, so the top spans are walkable.
    cfg.bmax[1] += s.agentHeight;
    return cfg;
}

// Each triangle goes to every tile whose area (with its border) its x/z box touches; tiles
// without a triangle are never built, so a winding track costs what it covers.
bool planTiles(const BakeInput& in, TilePlan& plan, std::string& error) {
    const NavBakeSettings& s = in.settings;
    const int ntris = static_cast<int>(in.tris.size() / 3);
    rcConfig& cfg = plan.cfg;
    cfg = recastConfig(s, in.verts);
    plan.tileWorld = cfg.tileSize * cfg.cs;
    plan.border = cfg.borderSize * cfg.cs;
    const float tileWorld = plan.tileWorld, border = plan.border;
    plan.areas.assign(static_cast<size_t>(ntris), RC_NULL_AREA);
    // The slope limit as a cosine, to hold against the upward part of a unit normal: 45 degrees
    // gives about 0.707.
    const float walkableY = std::cos(s.maxSlope * math::kDeg2Rad);
    double tileCount = 0.0;
    for (int t = 0; t < ntris; ++t) {
        const float* v[3] = {&in.verts[3 * in.tris[3 * t]], &in.verts[3 * in.tris[3 * t + 1]],
                             &in.verts[3 * in.tris[3 * t + 2]]};
        // A triangle that fails keeps RC_NULL_AREA but still goes into the bins, because a wall or
        // steep slope has to be rasterized to block the cells it fills.
        if (walkableTriangle(v[0], v[1], v[2], walkableY)) plan.areas[t] = RC_WALKABLE_AREA;
        float x0 = std::min({v[0][0], v[1][0], v[2][0]}), x1 = std::max({v[0][0], v[1][0], v[2][0]});
        float z0 = std::min({v[0][2], v[1][2], v[2][2]}), z1 = std::max({v[0][2], v[1][2], v[2][2]});
        // With tiles of 16 m and a border of 1.5 m, a triangle from 15 to 17 m past the minimum
        // gives floor(13.5 / 16) = 0 and floor(18.5 / 16) = 1, so both tiles see it. The border
        // can reach below the minimum corner, and the clamp to 0 keeps tile indices from going
        // negative.
        int tx0 = std::max(0, static_cast<int>(std::floor((x0 - border - cfg.bmin[0]) / tileWorld)));
        int tx1 = static_cast<int>(std::floor((x1 + border - cfg.bmin[0]) / tileWorld));
        int tz0 = std::max(0, static_cast<int>(std::floor((z0 - border - cfg.bmin[2]) / tileWorld)));
        int tz1 = static_cast<int>(std::floor((z1 + border - cfg.bmin[2]) / tileWorld));
        // Summed as double so the product cannot overflow an int, and tested before the loop
        // below, so one enormous triangle stops here instead of filling the map.
        tileCount += double(tx1 - tx0 + 1) * double(tz1 - tz0 + 1);
        if (tileCount > kMaxTiles) break;
        for (int tz = tz0; tz <= tz1; ++tz)
            for (int tx = tx0; tx <= tx1; ++tx)
                plan.bins[{tz, tx}].push_back(t);
    }
    if (tileCount > kMaxTiles || plan.bins.size() > static_cast<size_t>(kMaxTiles)) {
        error = "the walkable geometry spans " + fmt(cfg.bmax[0] - cfg.bmin[0]) + " x " +
                fmt(cfg.bmax[2] - cfg.bmin[2]) + " m and is too large to bake: more than " +
                std::to_string(kMaxTiles) + " tiles of " + fmt(tileWorld) + " m (raise cellSize or tileSize)";
        return false;
    }
    return true;
}

// One tile's Recast run, step by step; the first step that fails is named.
class TileBake {
public:
    TileBake(CaptureContext& ctx, const BakeInput& in, const TilePlan& plan, int tx, int tz)
        : ctx_(ctx), in_(in), tx_(tx), tz_(tz), tc_(plan.cfg) {
        // The grid covers the tile plus a border on both sides: a tile size of 64 with a border of
        // 6 makes 76 cells. Only x and z change per tile; the height range stays that of the whole
        // input, so all tiles measure height from the same base.
        tc_.width = tc_.height = plan.cfg.tileSize + 2 * plan.cfg.borderSize;
        tc_.bmin[0] = plan.cfg.bmin[0] + tx * plan.tileWorld - plan.border;
        tc_.bmin[2] = plan.cfg.bmin[2] + tz * plan.tileWorld - plan.border;
        tc_.bmax[0] = plan.cfg.bmin[0] + (tx + 1) * plan.tileWorld + plan.border;
        tc_.bmax[2] = plan.cfg.bmin[2] + (tz + 1) * plan.tileWorld + plan.border;
    }

    // Empty means the tile has nothing to walk on, which is no error: build() skips it. Failed
    // leaves the reason in `error`.
    enum class Result { Built, Empty, Failed };
    // `tris`/`areas`: the tile's triangles (vertex indices) and their areas.
    Result run(const std::vector<int>& tris, const std::vector<unsigned char>& areas, bool& anyContour,
               std::string& error);
    const rcConfig& config() const { return tc_; }
    // This and detail() dereference what run() made, so call them only after it returned Built.
    rcPolyMesh& polys() { return *pmesh_; }
    rcPolyMeshDetail& detail() { return *dmesh_; }

private:
    bool compact(const std::vector<int>& tris, const std::vector<unsigned char>& areas);
    void markObstacleAreas();
    Result fail(const char* step, std::string& error) const {
        error = std::string(step) + " failed in tile " + std::to_string(tx_) + "," + std::to_string(tz_) +
                (ctx_.errors.empty() ? "" : " (" + ctx_.errors + ")");
        return Result::Failed;
    }

    CaptureContext& ctx_;
    const BakeInput& in_;
    int tx_, tz_;
    rcConfig tc_;
    // Set by compact() just before it returns false, and read by run() to name the step.
    const char* failedStep_ = nullptr;
    std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf_;
    std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh_;
    std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh_;
};

// Rasterizes the tile's triangles, filters the spans and leaves the compact height field.
bool TileBake::compact(const std::vector<int>& tris, const std::vector<unsigned char>& areas) {
    const int nverts = static_cast<int>(in_.verts.size() / 3);
    std::unique_ptr<rcHeightfield, HeightfieldDeleter> hf(rcAllocHeightfield());
    if (!hf || !rcCreateHeightfield(&ctx_, *hf, tc_.width, tc_.height, tc_.bmin, tc_.bmax, tc_.cs, tc_.ch))
        return failedStep_ = "creating the height field", false;
    // The triangles index the shared vertex array, so the whole array is passed for every tile.
    if (!rcRasterizeTriangles(&ctx_, in_.verts.data(), nverts, tris.data(), areas.data(),
                              static_cast<int>(areas.size()), *hf, tc_.walkableClimb))
        return failedStep_ = "rasterizing the surfaces", false;
    // The order matters: the first filter makes low steps such as kerbs walkable again, and the
    // two after it then remove ledges and spans without headroom, including any just restored. All
    // three must run before the compact field is built from these spans.
    rcFilterLowHangingWalkableObstacles(&ctx_, tc_.walkableClimb, *hf);
    rcFilterLedgeSpans(&ctx_, tc_.walkableHeight, tc_.walkableClimb, *hf);
    rcFilterWalkableLowHeightSpans(&ctx_, tc_.walkableHeight, *hf);
    chf_.reset(rcAllocCompactHeightfield());
    if (!chf_ || !rcBuildCompactHeightfield(&ctx_, tc_.walkableHeight, tc_.walkableClimb, *hf, *chf_))
        return failedStep_ = "building the compact height field", false;
    // The compact field holds all the later steps need, so the larger height field is freed before
    // they allocate more.
    hf.reset();
    if (!rcErodeWalkableArea(&ctx_, tc_.walkableRadius, *chf_))
        return failedStep_ = "eroding by the agent radius", false;
    return true;
}

// Each obstacle gets an area of its own (the ids repeat past 62 obstacles), so its polygons stay
// apart from the track's and from a neighbouring obstacle's.
void TileBake::markObstacleAreas() {
    for (size_t k = 0; k < in_.shapes.size(); ++k) {
        const ObstacleShape& sh = in_.shapes[k];
        if (sh.hull.size() < 3) continue;
        std::vector<float> v;
        for (auto& p : sh.hull)
            v.insert(v.end(), {p.x, 0.0f, p.y});
        // The id wraps round: with 62 ids, obstacles 3 and 65 share one. Where outlines overlap,
        // the later obstacle's id replaces the earlier one, so an area id alone does not tell
        // which obstacles cover a polygon; markObstaclePolygons() works that out.
        auto area = static_cast<unsigned char>(kFirstObstacleArea + k % kObstacleAreaCount);
        rcMarkConvexPolyArea(&ctx_, v.data(), static_cast<int>(sh.hull.size()), sh.ymin, sh.ymax, area,
                             *chf_);
    }
}

// The obstacles are marked after compact() has eroded by the agent radius, as their outlines
// already include that radius, and before the regions are built, so that region borders follow the
// outlines.
TileBake::Result TileBake::run(const std::vector<int>& tris, const std::vector<unsigned char>& areas,
                               bool& anyContour, std::string& error) {
    if (!compact(tris, areas)) return fail(failedStep_, error);
    markObstacleAreas();
    if (!rcBuildDistanceField(&ctx_, *chf_)) return fail("building the distance field", error);
    // Passing the border size keeps regions out of the border. Those cells were rasterized only so
    // that erosion and edges come out matching the neighbouring tile's.
    if (!rcBuildRegions(&ctx_, *chf_, tc_.borderSize, tc_.minRegionArea, tc_.mergeRegionArea))
        return fail("building regions", error);
    std::unique_ptr<rcContourSet, ContourDeleter> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx_, *chf_, tc_.maxSimplificationError, tc_.maxEdgeLen, *cset))
        return fail("tracing contours", error);
    if (cset->nconts == 0) return Result::Empty;
    // Shared by all tiles and never reset, so build() can tell which of its two messages fits when
    // no tile is left.
    anyContour = true;
    pmesh_.reset(rcAllocPolyMesh());
    if (!pmesh_ || !rcBuildPolyMesh(&ctx_, *cset, tc_.maxVertsPerPoly, *pmesh_))
        return fail("building polygons", error);
    dmesh_.reset(rcAllocPolyMeshDetail());
    if (!dmesh_ || !rcBuildPolyMeshDetail(&ctx_, *pmesh_, *chf_, tc_.detailSampleDist,
                                          tc_.detailSampleMaxError, *dmesh_))
        return fail("building the height detail", error);
    return pmesh_->npolys == 0 ? Result::Empty : Result::Built;
}

// Every polygon walkable; which obstacle covers which polygon is kept beside the tiles, so the
// blocked flag follows the obstacles' state at run time, not at bake time.
void markObstaclePolygons(rcPolyMesh& pmesh, const std::vector<ObstacleShape>& shapes, const rcConfig& tc,
                          uint32_t ordinal, Owners& owned) {
    for (int i = 0; i < pmesh.npolys; ++i) {
        pmesh.flags[i] = NavigationSystem::kWalkable;
        unsigned char area = pmesh.areas[i];
        if (area == RC_WALKABLE_AREA || area == RC_NULL_AREA) continue;
        // Each polygon takes 2 * nvp entries, the vertex indices first and the neighbours after
        // them; a polygon with fewer than nvp corners is padded with RC_MESH_NULL_IDX.
        const unsigned short* p = &pmesh.polys[i * 2 * pmesh.nvp];
        glm::vec3 c(0.0f);
        int n = 0;
        for (int j = 0; j < pmesh.nvp && p[j] != RC_MESH_NULL_IDX; ++j, ++n) {
            const unsigned short* v = &pmesh.verts[p[j] * 3];
            // Vertices are stored as cell counts from the tile's corner, so they are scaled back
            // to world metres before being compared with the outlines.
            c += glm::vec3(pmesh.bmin[0] + v[0] * pmesh.cs, pmesh.bmin[1] + v[1] * pmesh.ch,
                           pmesh.bmin[2] + v[2] * pmesh.cs);
        }
        if (n == 0) continue;
        c /= float(n);
        bool any = false;
        for (size_t k = 0; k < shapes.size(); ++k) {
            const ObstacleShape& sh = shapes[k];
            // The centre was rounded to cells, so one cell of slack is allowed, in height here and
            // in x/z below.
            if (c.y < sh.ymin - tc.ch || c.y > sh.ymax + tc.ch) continue;
            if (insideConvex(sh.hull, glm::vec2(c.x, c.z), tc.cs)) {
                // The search goes on after a hit: a polygon under two overlapping obstacles is
                // listed for both, so it can stay blocked while either of them still stands.
                owned[k].emplace_back(ordinal, static_cast<uint32_t>(i));
                any = true;
            }
        }
        // Simplified contours can leave a polygon's centre outside every outline. The area id then
        // decides, and every obstacle that shares it gets the polygon: with 62 ids and 130
        // obstacles, the fourth id stands for obstacles 3, 65 and 127.
        if (!any)
            for (size_t k = area - kFirstObstacleArea; k < shapes.size(); k += kObstacleAreaCount)
                owned[k].emplace_back(ordinal, static_cast<uint32_t>(i));
    }
}

// Detour's tile data from one tile's polygons and height detail.
bool detourTile(rcPolyMesh& pmesh, rcPolyMeshDetail& dmesh, const NavBakeSettings& s, const rcConfig& tc,
                int tx, int tz, TileData& tile, std::string& error) {
    dtNavMeshCreateParams params;
    std::memset(&params, 0, sizeof params);
    params.verts = pmesh.verts;
    params.vertCount = pmesh.nverts;
    params.polys = pmesh.polys;
    params.polyAreas = pmesh.areas;
    params.polyFlags = pmesh.flags;
    params.polyCount = pmesh.npolys;
    params.nvp = pmesh.nvp;
    params.detailMeshes = dmesh.meshes;
    params.detailVerts = dmesh.verts;
    params.detailVertsCount = dmesh.nverts;
    params.detailTris = dmesh.tris;
    params.detailTriCount = dmesh.ntris;
    // These three are in metres, unlike the cell counts of the same names in rcConfig.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.maxClimb;
    params.tileX = tx;
    params.tileY = tz;
    params.tileLayer = 0;
    rcVcopy(params.bmin, pmesh.bmin);
    rcVcopy(params.bmax, pmesh.bmax);
    params.cs = tc.cs;
    params.ch = tc.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    // Copies everything into one new block, so the Recast meshes may go afterwards. It refuses a
    // tile it cannot index, for instance one with 65535 vertices or more.
    if (!dtCreateNavMeshData(&params, &data, &size)) {
        error = "Detour refused tile " + std::to_string(tx) + "," + std::to_string(tz) + " (" +
                std::to_string(pmesh.nverts) + " vertices, " + std::to_string(pmesh.npolys) + " polygons)";
        return false;
    }
    tile = TileData{tx, tz, std::unique_ptr<unsigned char, DetourData>(data), size};
    return true;
}

// The smallest number of bits whose power of two is at least v: 5 gives 3, 8 gives 3, and both 0
// and 1 give 0.
int bitsFor(uint32_t v) {
    int b = 0;
    while ((1u << b) < v)
        ++b;
    return b;
}

// The serialised bake: header (magic, format, content key, body checksum), then the body.
void writeBake(const TilePlan& plan, const std::vector<TileData>& tiles, int maxPolys, const Owners& owned,
               uint64_t key, std::vector<uint8_t>& out) {
    // The body is built first because its checksum stands in the header before it.
    std::vector<uint8_t> body;
    putF32(body, plan.cfg.bmin[0]);
    putF32(body, plan.cfg.bmin[1]);
    putF32(body, plan.cfg.bmin[2]);
    putF32(body, plan.tileWorld);
    // Both capacities are rounded up to powers of two with the same bitsFor() that build() uses
    // for its limit, so a bake that passed the check also fits with these values.
    putU32(body, 1u << bitsFor(static_cast<uint32_t>(tiles.size())));
    putU32(body, 1u << bitsFor(static_cast<uint32_t>(maxPolys)));
    putU32(body, static_cast<uint32_t>(tiles.size()));
    for (auto& b : tiles) {
        putU32(body, static_cast<uint32_t>(b.tx));
        putU32(body, static_cast<uint32_t>(b.tz));
        putU32(body, static_cast<uint32_t>(b.size));
        body.insert(body.end(), b.data.get(), b.data.get() + b.size);
    }
    // One list per obstacle, in the order of BakeInput::shapes, written even when it is empty so
    // that positions keep matching the obstacles.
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
    putU64(out, key);
    putU64(out, bodyHash.h);
    out.insert(out.end(), body.begin(), body.end());
}

} // namespace

bool NavigationSystem::build(const BakeInput& in, std::vector<uint8_t>& out, std::string& error) {
    TilePlan plan;
    if (!planTiles(in, plan, error)) return false;
    CaptureContext ctx;
    std::vector<TileData> tiles;
    // Sized up front because markObstaclePolygons() indexes it by obstacle and never grows it.
    Owners owned(in.shapes.size());
    int maxPolys = 0;
    bool anyContour = false;
    std::vector<int> tileTris;
    std::vector<unsigned char> tileAreas;
    for (auto& [key, list] : plan.bins) {
        const int tz = key.first, tx = key.second;
        tileTris.clear();
        tileAreas.clear();
        for (int t : list) {
            tileTris.insert(tileTris.end(), {in.tris[3 * t], in.tris[3 * t + 1], in.tris[3 * t + 2]});
            tileAreas.push_back(plan.areas[t]);
        }
        TileBake tile(ctx, in, plan, tx, tz);
        TileBake::Result result = tile.run(tileTris, tileAreas, anyContour, error);
        if (result == TileBake::Result::Failed) return false;
        if (result == TileBake::Result::Empty) continue;
        // Must come before detourTile(), which copies the polygon flags set here. tiles.size() is
        // the index this tile gets when it is pushed below; nothing can skip it in between, since
        // a refusal by Detour ends the whole bake.
        markObstaclePolygons(tile.polys(), in.shapes, tile.config(), static_cast<uint32_t>(tiles.size()),
                             owned);
        TileData data;
        if (!detourTile(tile.polys(), tile.detail(), in.settings, tile.config(), tx, tz, data, error))
            return false;
        tiles.push_back(std::move(data));
        maxPolys = std::max(maxPolys, tile.polys().npolys);
    }
    if (tiles.empty()) {
        error = anyContour
                    ? "no walkable polygon came out of the bake"
                    : "nothing is walkable once the agent's radius, height and the slope limit are applied";
        return false;
    }
    // Polygon refs are 32 bits: tile and polygon indices share 22 of them.
    if (bitsFor(static_cast<uint32_t>(tiles.size())) + bitsFor(static_cast<uint32_t>(maxPolys)) > 22) {
        error = std::to_string(tiles.size()) + " tiles of up to " + std::to_string(maxPolys) +
                " polygons do not fit one mesh (raise tileSize or cellSize)";
        return false;
    }
    writeBake(plan, tiles, maxPolys, owned, in.key, out);
    return true;
}

} // namespace hr
