#include "platform/NavMesh.h"

#include <DetourCommon.h>
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "platform/Engine.h"
#include "platform/LibraryProbe.h"
#include "platform/LoadError.h"
#include "platform/Log.h"
#include "platform/NavAgent.h"
#include "platform/NavFileCheck.h"
#include "platform/NavObstacle.h"
#include "platform/NavSurface.h"
#include "platform/Scene.h"

namespace hr {

static_assert(sizeof(dtPolyRef) == sizeof(unsigned int), "NavAgent stores polygon refs as unsigned int");

namespace {

constexpr uint32_t kMagic = 0x4d4e5248; // "HRNM"
constexpr uint32_t kFormat = 2;
constexpr unsigned char kFirstObstacleArea = 1;
constexpr int kObstacleAreaCount = 62; // 1..62; 63 is Recast's plain walkable area
// 4096 tiles of 32 m cover 4 km^2 of track; past that the bake is refused with a message.
constexpr int kMaxTiles = 4096;
constexpr int kInitialCrowdCapacity = 64;
// A per-step move longer than this is a teleport: the agent is placed afresh, not slid.
constexpr float kSlideLimit = 1.0f;
constexpr float kSlideTolerance = 0.05f;
constexpr float kArriveEpsilon = 0.05f;
constexpr float kTurnMinSpeed = 0.1f;
// Search nodes for whole routes (a 1 km track has a few hundred polygons).
constexpr int kQueryNodes = 4096;
constexpr int kMaxRoute = 4096;
constexpr int kMaxStraight = 256;

// Length of a polyline starting at `from`.
float polylineLength(const float* from, const float* pts, int n) {
    float d = 0.0f;
    for (int i = 0; i < n; ++i) {
        d += dtVdist(from, &pts[i * 3]);
        from = &pts[i * 3];
    }
    return d;
}

// The agent's corners reach the end of its corridor; their length then.
bool cornersReachEnd(const dtCrowdAgent* ag, float& length) {
    if (ag->ncorners == 0 || !(ag->cornerFlags[ag->ncorners - 1] & DT_STRAIGHTPATH_END)) return false;
    length = polylineLength(ag->npos, ag->cornerVerts, ag->ncorners);
    return true;
}

struct Hasher {
    uint64_t h = 1469598103934665603ull; // FNV-1a
    void bytes(const void* p, size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            h *= 1099511628211ull;
        }
    }
    template <class T> void pod(const T& v) { bytes(&v, sizeof v); }
};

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

bool finite(float v) {
    return std::isfinite(v);
}

std::string fmt(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// Ground is any triangle no steeper than the slope limit, wound either way: a surface is
// declared walkable, so only its slope decides (Recast's own test drops the other winding).
bool walkableTriangle(const float* a, const float* b, const float* c, float minNormalY) {
    glm::vec3 e0(b[0] - a[0], b[1] - a[1], b[2] - a[2]), e1(c[0] - a[0], c[1] - a[1], c[2] - a[2]);
    glm::vec3 n = glm::cross(e0, e1);
    float len = glm::length(n);
    return len > 0.0f && std::fabs(n.y) / len > minNormalY;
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

// Bytes of a Detour tile whose header holds these counts (dtNavMesh::addTile's layout); -1 when
// a count is negative.
int64_t detourTileSize(const dtMeshHeader& h) {
    const int counts[] = {h.vertCount,       h.polyCount,      h.maxLinkCount, h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
    for (int c : counts)
        if (c < 0) return -1;
    auto part = [](int64_t count, size_t each) { return (count * int64_t(each) + 3) & ~int64_t(3); };
    return part(1, sizeof(dtMeshHeader)) + part(h.vertCount, sizeof(float) * 3) +
           part(h.polyCount, sizeof(dtPoly)) + part(h.maxLinkCount, sizeof(dtLink)) +
           part(h.detailMeshCount, sizeof(dtPolyDetail)) + part(h.detailVertCount, sizeof(float) * 3) +
           part(h.detailTriCount, 4) + part(h.bvNodeCount, sizeof(dtBVNode)) +
           part(h.offMeshConCount, sizeof(dtOffMeshConnection));
}

// ---- serialised bake ----
void putU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putF32(std::vector<uint8_t>& out, float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    putU32(out, u);
}
void putU64(std::vector<uint8_t>& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
struct Reader {
    const std::vector<uint8_t>& b;
    size_t pos = 0;
    bool ok = true;
    uint32_t u32() {
        if (pos + 4 > b.size()) return ok = false, 0;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(b[pos + i]) << (8 * i);
        pos += 4;
        return v;
    }
    uint64_t u64() {
        uint64_t lo = u32(), hi = u32();
        return lo | (hi << 32);
    }
    float f32() {
        uint32_t u = u32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
};

} // namespace

// ---- NavMeshCache ------------------------------------------------------------------------------

NavMeshCache::Bytes NavMeshCache::find(uint64_t key) const {
    for (auto& e : entries_)
        if (e.first == key) return e.second;
    return nullptr;
}

void NavMeshCache::store(uint64_t key, Bytes bytes) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == key) {
            entries_.erase(it);
            break;
        }
    entries_.emplace_back(key, std::move(bytes));
    while (capacity_ > 0 && entries_.size() > capacity_)
        entries_.pop_front();
}

// ---- NavigationSystem ---------------------------------------------------------------------------

struct NavigationSystem::ObstacleShape {
    std::vector<glm::vec2> hull; // x/z, counter-clockwise, widened by the agent radius
    float ymin = 0.0f, ymax = 0.0f;
};

struct NavigationSystem::BakeInput {
    NavBakeSettings settings;
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<ObstacleShape> shapes;
    std::vector<Ref<NavObstacle>> obstacles;
    uint64_t key = 0;
};

// The baked ground triangles in square buckets of x/z, to find the surface under a mesh point.
struct NavigationSystem::GroundGrid {
    static constexpr float kBucket = 8.0f;
    std::vector<glm::vec3> corners; // three per triangle
    std::unordered_map<int64_t, std::vector<uint32_t>> buckets;
    float below = 0.0f, above = 0.0f; // how far the ground may lie under / over the mesh

    static int64_t key(int bx, int bz) { return (int64_t(bx) << 32) ^ int64_t(uint32_t(bz)); }
    static int cell(float v) { return static_cast<int>(std::floor(v / kBucket)); }

    GroundGrid(const BakeInput& in) {
        const float minNormalY = std::cos(in.settings.maxSlope * math::kDeg2Rad);
        // The mesh lies 1 to 2 cell heights above the voxel tops, and its detail up to one more
        // off; a step of maxClimb may hide under it at a ledge.
        below = 3.0f * in.settings.cellHeight + in.settings.maxClimb;
        above = in.settings.cellHeight;
        for (size_t t = 0; t + 2 < in.tris.size(); t += 3) {
            const float* v[3] = {&in.verts[3 * in.tris[t]], &in.verts[3 * in.tris[t + 1]],
                                 &in.verts[3 * in.tris[t + 2]]};
            if (!walkableTriangle(v[0], v[1], v[2], minNormalY)) continue;
            auto index = static_cast<uint32_t>(corners.size() / 3);
            float x0 = v[0][0], x1 = v[0][0], z0 = v[0][2], z1 = v[0][2];
            for (auto* p : v) {
                corners.emplace_back(p[0], p[1], p[2]);
                x0 = std::min(x0, p[0]), x1 = std::max(x1, p[0]), z0 = std::min(z0, p[2]),
                z1 = std::max(z1, p[2]);
            }
            for (int bz = cell(z0); bz <= cell(z1); ++bz)
                for (int bx = cell(x0); bx <= cell(x1); ++bx)
                    buckets[key(bx, bz)].push_back(index);
        }
    }

    // The highest ground under p within the window; false when there is none.
    bool height(glm::vec3 p, float& y) const {
        auto it = buckets.find(key(cell(p.x), cell(p.z)));
        if (it == buckets.end()) return false;
        bool found = false;
        for (uint32_t t : it->second) {
            const glm::vec3 &a = corners[3 * t], &b = corners[3 * t + 1], &c = corners[3 * t + 2];
            // Barycentric coordinates in x/z.
            float d = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
            if (std::fabs(d) < 1e-12f) continue;
            float u = ((b.z - c.z) * (p.x - c.x) + (c.x - b.x) * (p.z - c.z)) / d;
            float v = ((c.z - a.z) * (p.x - c.x) + (a.x - c.x) * (p.z - c.z)) / d;
            const float eps = -1e-4f;
            if (u < eps || v < eps || u + v > 1.0f - eps) continue;
            float h = u * a.y + v * b.y + (1.0f - u - v) * c.y;
            if (h > p.y + above || h < p.y - below) continue;
            if (!found || h > y) y = h;
            found = true;
        }
        return found;
    }
};

NavigationSystem::NavigationSystem(Scene& scene) : scene_(scene) { setCache(&scene.engine().navMeshCache()); }

NavigationSystem::~NavigationSystem() {
    freeMesh();
}

void NavigationSystem::reportError(const std::string& message) const {
    scene_.engine().reportContentError(message);
}

void NavigationSystem::setSettings(const NavBakeSettings& s) {
    codeSettings_ = s;
    hasCodeSettings_ = true;
    dirty_ = true;
}

NavBakeSettings NavigationSystem::settings() const {
    if (hasCodeSettings_) return codeSettings_;
    for (auto& r : settingsComponents_)
        if (r && r->isActiveAndEnabled()) return r->bakeSettings();
    return NavBakeSettings{};
}

const dtQueryFilter* NavigationSystem::crowdFilter() const {
    return crowd_ ? crowd_->getFilter(0) : nullptr;
}

// ---- registration ----

void NavigationSystem::registerSurface(NavSurface& s) {
    surfaces_.emplace_back(&s);
    dirty_ = true;
}

void NavigationSystem::unregisterSurface(NavSurface& s) {
    surfaces_.erase(
        std::remove_if(surfaces_.begin(), surfaces_.end(), [&](auto& r) { return !r || r == &s; }),
        surfaces_.end());
    dirty_ = true;
}

void NavigationSystem::registerSettings(NavMeshSettings& s) {
    settingsComponents_.emplace_back(&s);
    dirty_ = true;
}

void NavigationSystem::unregisterSettings(NavMeshSettings& s) {
    settingsComponents_.erase(std::remove_if(settingsComponents_.begin(), settingsComponents_.end(),
                                             [&](auto& r) { return !r || r == &s; }),
                              settingsComponents_.end());
    dirty_ = true;
}

void NavigationSystem::registerObstacle(NavObstacle& o) {
    obstacles_.emplace_back(&o);
    // An obstacle the mesh does not know needs a bake of its own area.
    dirty_ = true;
}

void NavigationSystem::unregisterObstacle(NavObstacle& o) {
    // Its polygons stay in the mesh, open (the disable hook ran first); no bake needed.
    obstacles_.erase(
        std::remove_if(obstacles_.begin(), obstacles_.end(), [&](auto& r) { return !r || r == &o; }),
        obstacles_.end());
}

void NavigationSystem::obstacleToggled(NavObstacle& o) {
    if (!mesh_) return;
    bool known = false;
    for (auto& b : bakedObstacles_)
        if (b.obstacle == &o) known = true;
    if (!known) return; // not baked yet: the pending bake picks up its state
    refreshObstacleFlags();
    // Detour keeps following paths that are still valid, so a path that went round (or stopped
    // short of) the obstacle is not planned again by itself.
    retargetAll();
}

void NavigationSystem::addAgent(NavAgent& a) {
    for (auto& r : agents_)
        if (r == &a) return;
    agents_.emplace_back(&a);
    if (crowd_) addToCrowd(a);
}

void NavigationSystem::removeAgent(NavAgent& a) {
    if (crowd_ && a.crowdIndex_ >= 0) crowd_->removeAgent(a.crowdIndex_);
    a.crowdIndex_ = -1;
    agents_.erase(std::remove_if(agents_.begin(), agents_.end(), [&](auto& r) { return !r || r == &a; }),
                  agents_.end());
}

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

void NavigationSystem::freeMesh() {
    ++meshVersion_;
    for (auto& r : agents_)
        if (r) r->crowdIndex_ = -1;
    if (crowd_) dtFreeCrowd(crowd_);
    if (query_) dtFreeNavMeshQuery(query_);
    if (mesh_) dtFreeNavMesh(mesh_);
    crowd_ = nullptr;
    query_ = nullptr;
    mesh_ = nullptr;
    crowdCapacity_ = 0;
    bakedObstacles_.clear();
    obstaclePolys_.clear();
    bakedKey_ = 0;
    bakedBytes_.reset();
    ground_.reset();
}

bool NavigationSystem::install(const std::shared_ptr<const std::vector<uint8_t>>& bytes, const BakeInput& in,
                               std::string& error) {
    Reader rd{*bytes};
    if (rd.u32() != kMagic || rd.u32() != kFormat) {
        error = "not navigation data of this version";
        return false;
    }
    const uint64_t key = rd.u64();
    const uint64_t bodyHash = rd.u64();
    // Detour trusts its tile data, so a damaged copy must not reach it.
    Hasher check;
    if (rd.ok) check.bytes(bytes->data() + rd.pos, bytes->size() - rd.pos);
    if (!rd.ok || check.h != bodyHash) {
        error = "the data is damaged";
        return false;
    }
    dtNavMeshParams params;
    std::memset(&params, 0, sizeof params);
    params.orig[0] = rd.f32();
    params.orig[1] = rd.f32();
    params.orig[2] = rd.f32();
    params.tileWidth = params.tileHeight = rd.f32();
    params.maxTiles = static_cast<int>(rd.u32());
    params.maxPolys = static_cast<int>(rd.u32());
    const uint32_t tileCount = rd.u32();
    struct Span {
        int tx, tz;
        size_t pos;
        uint32_t size;
    };
    std::vector<Span> spans;
    for (uint32_t i = 0; i < tileCount && rd.ok; ++i) {
        Span sp{static_cast<int>(rd.u32()), static_cast<int>(rd.u32()), 0, rd.u32()};
        sp.pos = rd.pos;
        if (!rd.ok || sp.size == 0 || rd.pos + sp.size > bytes->size()) rd.ok = false;
        rd.pos += sp.size;
        spans.push_back(sp);
    }
    const uint32_t obstacleCount = rd.u32();
    if (!rd.ok || obstacleCount != in.obstacles.size()) {
        error = rd.ok ? "the data holds " + std::to_string(obstacleCount) + " obstacles, the scene has " +
                            std::to_string(in.obstacles.size())
                      : "the data is damaged";
        return false;
    }
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> owned(obstacleCount);
    for (auto& list : owned) {
        uint32_t n = rd.u32();
        if (!rd.ok || n > bytes->size() / 8) {
            error = "the data is damaged";
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t t = rd.u32();
            list.emplace_back(t, rd.u32());
        }
    }
    if (!rd.ok || rd.pos != bytes->size()) {
        error = "the data is damaged";
        return false;
    }

    freeMesh();
    mesh_ = dtAllocNavMesh();
    if (!mesh_ || dtStatusFailed(mesh_->init(&params))) {
        freeMesh();
        error = "Detour could not set up the mesh";
        return false;
    }
    std::vector<const dtMeshTile*> tiles;
    for (const Span& sp : spans) {
        auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(sp.size), DT_ALLOC_PERM));
        std::memcpy(data, bytes->data() + sp.pos, sp.size);
        dtTileRef ref = 0;
        if (dtStatusFailed(mesh_->addTile(data, static_cast<int>(sp.size), DT_TILE_FREE_DATA, 0, &ref))) {
            dtFree(data);
            freeMesh();
            error = "Detour could not load tile " + std::to_string(sp.tx) + "," + std::to_string(sp.tz);
            return false;
        }
        tiles.push_back(mesh_->getTileByRef(ref));
    }
    query_ = dtAllocNavMeshQuery();
    if (!query_ || dtStatusFailed(query_->init(mesh_, kQueryNodes))) {
        freeMesh();
        error = "out of memory for the mesh query";
        return false;
    }
    std::map<dtPolyRef, std::vector<uint32_t>> owners;
    for (size_t k = 0; k < owned.size(); ++k) {
        BakedObstacle b;
        b.obstacle = in.obstacles[k];
        for (auto& [t, p] : owned[k]) {
            if (t >= tiles.size() || p >= static_cast<uint32_t>(tiles[t]->header->polyCount)) continue;
            dtPolyRef ref = mesh_->getPolyRefBase(tiles[t]) | static_cast<dtPolyRef>(p);
            b.polys.push_back(ref);
            owners[ref].push_back(static_cast<uint32_t>(k));
        }
        bakedObstacles_.push_back(std::move(b));
    }
    obstaclePolys_.assign(owners.begin(), owners.end());
    bakedKey_ = key;
    bakedSettings_ = in.settings;
    bakedBytes_ = bytes;
    ground_ = std::make_unique<GroundGrid>(in);
    refreshObstacleFlags();
    int capacity = kInitialCrowdCapacity;
    while (capacity < static_cast<int>(agents_.size()))
        capacity *= 2;
    rebuildCrowd(capacity);
    if (!crowd_) {
        freeMesh();
        error = "out of memory for the crowd";
        return false;
    }
    return true;
}

// ---- baked files ----

bool NavigationSystem::checkBakedData(const std::vector<uint8_t>& bytes, uint64_t& key, std::string& error) {
    Reader rd{bytes};
    // A short file says where it ends.
    auto shortAt = [&](uint64_t need, const std::string& what) {
        if (rd.pos + need <= bytes.size()) return false;
        error = "it ends at byte " + std::to_string(bytes.size()) + ", inside " + what;
        return true;
    };
    if (shortAt(24, "the header")) return false;
    const uint32_t magic = rd.u32(), format = rd.u32();
    if (magic != kMagic) {
        error = "not a navigation mesh file (it does not start with \"HRNM\")";
        return false;
    }
    if (format != kFormat) {
        error = "format version " + std::to_string(format) + ", this game reads version " +
                std::to_string(kFormat);
        return false;
    }
    key = rd.u64();
    const uint64_t bodyHash = rd.u64();
    if (shortAt(28, "the mesh header")) return false;
    rd.pos += 16; // origin and tile width
    const uint32_t maxTiles = rd.u32(), maxPolys = rd.u32(), tileCount = rd.u32();
    auto powerOfTwo = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
    if (!powerOfTwo(maxTiles) || !powerOfTwo(maxPolys) || maxTiles > uint32_t(kMaxTiles) * 2 ||
        uint64_t(maxTiles) * maxPolys > (1u << 22) || tileCount == 0 || tileCount > maxTiles) {
        error = "its mesh header at byte 24 is not valid (" + std::to_string(tileCount) + " tiles in " +
                std::to_string(maxTiles) + " slots of " + std::to_string(maxPolys) + " polygons)";
        return false;
    }
    for (uint32_t i = 0; i < tileCount; ++i) {
        auto tile = [&] { return "tile " + std::to_string(i + 1) + " of " + std::to_string(tileCount); };
        if (shortAt(12, "the header of " + tile())) return false;
        rd.pos += 8;
        const size_t at = rd.pos + 4;
        const uint32_t size = rd.u32();
        if (shortAt(size, tile() + ", which declares " + std::to_string(size) + " bytes")) return false;
        // Detour reads a tile by the counts in its header: they must describe exactly its bytes.
        dtMeshHeader h;
        bool fits = size >= sizeof h;
        if (fits) {
            std::memcpy(&h, bytes.data() + at, sizeof h);
            fits = h.magic == DT_NAVMESH_MAGIC && h.version == DT_NAVMESH_VERSION &&
                   detourTileSize(h) == size && static_cast<uint32_t>(h.polyCount) <= maxPolys;
        }
        if (!fits) {
            error = tile() + " at byte " + std::to_string(at) + " is not a Detour tile of " +
                    std::to_string(size) + " bytes";
            return false;
        }
        if (!checkDetourTileIndices(bytes.data() + at, size, tile() + " at byte " + std::to_string(at), error)) return false;
        rd.pos += size;
    }
    if (shortAt(4, "the obstacle list")) return false;
    const uint32_t obstacles = rd.u32();
    for (uint32_t k = 0; k < obstacles; ++k) {
        const size_t left = bytes.size() - rd.pos;
        const uint32_t n = left >= 4 ? rd.u32() : 0;
        if (left < 4 || uint64_t(n) * 8 > left - 4) {
            error = "it ends at byte " + std::to_string(bytes.size()) + ", inside the polygons of obstacle " +
                    std::to_string(k + 1) + " of " + std::to_string(obstacles);
            return false;
        }
        rd.pos += size_t(n) * 8;
    }
    if (rd.pos != bytes.size()) {
        error = std::to_string(bytes.size() - rd.pos) + " bytes follow the end of the mesh at byte " +
                std::to_string(rd.pos);
        return false;
    }
    Hasher check;
    check.bytes(bytes.data() + 24, bytes.size() - 24);
    if (check.h != bodyHash) {
        error = "its checksum does not match its " + std::to_string(bytes.size()) +
                " bytes (the file was changed)";
        return false;
    }
    return true;
}

std::string NavigationSystem::bakedFile() const {
    for (auto& r : surfaces_)
        if (r && r->isActiveAndEnabled() && !r->baked.empty()) return r->baked;
    return {};
}

bool NavigationSystem::installBakedFile(const BakeInput& in) {
    if (!useBakedFiles_) return false;
    const std::string path = bakedFile();
    if (path.empty()) return false;
    const std::string name = path + ".nav";
    Log& log = scene_.engine().log();
    std::filesystem::path file;
    try {
        file = scene_.engine().resources().resolve(path, ".nav");
    } catch (const LoadError& e) {
        reportError(std::string("baked navigation mesh: ") + e.what() + "; the mesh is baked here instead");
        return false;
    }
    auto raw = std::make_shared<std::vector<uint8_t>>();
    const FileRead read = readWholeFile(file, *raw);
    if (read == FileRead::Missing) {
        log.write("navigation", name + " is not in the content folder; the mesh is baked here");
        return false;
    }
    if (read == FileRead::Unreadable) {
        reportError(name + ": cannot be read; the mesh is baked here instead");
        return false;
    }
    uint64_t key = 0;
    std::string error;
    if (!checkBakedData(*raw, key, error)) {
        reportError(name + ": " + error + "; the mesh is baked here instead");
        return false;
    }
    if (key != in.key) {
        log.write("navigation", name + " was baked from other geometry or settings than the scene has; "
                                       "the mesh is baked here (rebuild the content to refresh it)");
        return false;
    }
    std::shared_ptr<const std::vector<uint8_t>> bytes = std::move(raw);
    if (!install(bytes, in, error)) {
        reportError(name + ": " + error + "; the mesh is baked here instead");
        return false;
    }
    rememberBake(key, bytes);
    ++fileLoads_;
    return true;
}

std::shared_ptr<const std::vector<uint8_t>> NavigationSystem::findBake(uint64_t key) const {
    for (auto& e : recentBakes_)
        if (e.first == key) return e.second;
    if (cache_) return cache_->find(key);
    return nullptr;
}

void NavigationSystem::rememberBake(uint64_t key, std::shared_ptr<const std::vector<uint8_t>> bytes) {
    if (cache_) cache_->store(key, bytes);
    for (auto it = recentBakes_.begin(); it != recentBakes_.end(); ++it)
        if (it->first == key) {
            recentBakes_.erase(it);
            break;
        }
    recentBakes_.emplace_back(key, std::move(bytes));
    while (recentBakes_.size() > 4)
        recentBakes_.pop_front();
}

bool NavigationSystem::bake() {
    if (baking_) return isBaked();
    baking_ = true;
    dirty_ = false;
    BakeInput in = gather(true);
    bool ok = false;
    if (in.tris.empty()) {
        freeMesh();
        if (!surfaces_.empty()) scene_.engine().log().write("navigation", "no walkable surface to bake");
    } else if (mesh_ && in.key == bakedKey_) {
        // Same content as the mesh in place (a surface went off and on again): keep it and the
        // crowd as they are; only the obstacle components may be new objects.
        for (size_t k = 0; k < bakedObstacles_.size() && k < in.obstacles.size(); ++k)
            bakedObstacles_[k].obstacle = in.obstacles[k];
        refreshObstacleFlags();
        ok = true;
    } else {
        auto bytes = findBake(in.key);
        std::string error;
        // Nothing in memory: the file the content build baked, else Recast.
        if (!bytes && installBakedFile(in)) {
            ok = true;
        } else {
            if (!bytes) {
                auto built = std::make_shared<std::vector<uint8_t>>();
                ++recastRuns_;
                if (build(in, *built, error)) bytes = std::move(built);
            }
            if (bytes) {
                rememberBake(in.key, bytes);
                ok = install(bytes, in, error);
            }
        }
        if (!ok) {
            freeMesh();
            reportError("navigation mesh of scene '" + scene_.name() + "' not baked: " + error);
        }
    }
    baking_ = false;
    return ok;
}

bool NavigationSystem::ensureBaked() {
    if (dirty_ && !baking_) bake();
    return isBaked();
}

std::vector<uint8_t> NavigationSystem::bakeData() const {
    return bakedBytes_ ? *bakedBytes_ : std::vector<uint8_t>{};
}

bool NavigationSystem::loadData(const std::vector<uint8_t>& bytes) {
    BakeInput in = gather(false);
    Reader rd{bytes};
    bool header = rd.u32() == kMagic && rd.u32() == kFormat;
    uint64_t key = rd.u64();
    if (!rd.ok || !header || key != in.key) {
        scene_.engine().log().write("navigation", rd.ok && header ? "baked data is for other content; ignored"
                                                                  : "baked data is damaged; ignored");
        return false;
    }
    auto shared = std::make_shared<const std::vector<uint8_t>>(bytes);
    std::string error;
    if (!install(shared, in, error)) {
        scene_.engine().log().write("navigation", "baked data not loaded: " + error);
        return false;
    }
    rememberBake(key, shared);
    dirty_ = false;
    return true;
}

// ---- obstacles ----

void NavigationSystem::refreshObstacleFlags() {
    if (!mesh_) return;
    ++meshVersion_;
    for (auto& [ref, owners] : obstaclePolys_) {
        bool blocked = false;
        for (uint32_t k : owners) {
            NavObstacle* o = bakedObstacles_[k].obstacle.get();
            if (o && o->blocking()) blocked = true;
        }
        mesh_->setPolyFlags(ref, blocked ? (kWalkable | kBlocked) : kWalkable);
    }
}

void NavigationSystem::retargetAll() {
    for (auto& r : agents_)
        if (r && r->crowdIndex_ >= 0) r->applyRequest(true);
}

int NavigationSystem::polygonCount() const {
    if (!mesh_) return 0;
    int n = 0;
    for (int i = 0; i < mesh_->getMaxTiles(); ++i) {
        const dtMeshTile* t = static_cast<const dtNavMesh*>(mesh_)->getTile(i);
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

int NavigationSystem::blockedPolygonCount() const {
    if (!mesh_) return 0;
    int n = 0;
    for (int i = 0; i < mesh_->getMaxTiles(); ++i) {
        const dtMeshTile* t = static_cast<const dtNavMesh*>(mesh_)->getTile(i);
        if (!t || !t->header) continue;
        for (int j = 0; j < t->header->polyCount; ++j)
            if (t->polys[j].flags & kBlocked) ++n;
    }
    return n;
}

int NavigationSystem::crowdAgentCount() const {
    if (!crowd_) return 0;
    int n = 0;
    for (int i = 0; i < crowd_->getAgentCount(); ++i)
        if (crowd_->getAgent(i)->active) ++n;
    return n;
}

// ---- queries ----

glm::vec3 NavigationSystem::queryHalfExtents() const {
    if (crowd_) {
        const float* e = crowd_->getQueryHalfExtents();
        return {e[0], e[1], e[2]};
    }
    float r = crowdMaxAgentRadius(bakedSettings_);
    return {r * 2.0f, r * 1.5f, r * 2.0f}; // what dtCrowd::init derives from its agent radius
}

bool NavigationSystem::projectPoint(glm::vec3 p, glm::vec3& onMesh, unsigned int& polyRef) const {
    if (!query_ || !crowd_) return false;
    dtPolyRef ref = 0;
    float nearest[3];
    LibraryProbeScope probe(scene_.engine().libraryProbe(), LibraryCall::Query);
    if (dtStatusFailed(query_->findNearestPoly(&p.x, crowd_->getQueryHalfExtents(), crowd_->getFilter(0),
                                               &ref, nearest)) ||
        !ref)
        return false;
    onMesh = glm::vec3(nearest[0], nearest[1], nearest[2]);
    polyRef = ref;
    return true;
}

bool NavigationSystem::samplePosition(glm::vec3 p, glm::vec3& onMesh) const {
    unsigned int ref = 0;
    if (!projectPoint(p, onMesh, ref)) return false;
    onMesh = onGround(onMesh);
    return true;
}

glm::vec3 NavigationSystem::onGround(glm::vec3 meshPoint) const {
    float y = 0.0f;
    if (ground_ && ground_->height(meshPoint, y)) meshPoint.y = y;
    return meshPoint;
}

// ---- crowd ----

unsigned char NavigationSystem::crowdUpdateFlags() {
    // What a step costs, from bench_navigation on a 1 km x 20 m track (horses at 7 m/s): about
    // 2 to 3 us per agent, so 8 agents take 16 to 23 us, against 90 to 140 us for a bare
    // dtCrowd::update of the same agents given the whole way as one corridor. Where it goes:
    //  - the corridor: the funnel runs over all of it every step, hence the legs (planRoute);
    //  - obstacle avoidance, the one expensive steering part: low sampling quality (one
    //    adaptive pass of 5 directions x 2 rings, 11 samples instead of the default 75), and only
    //    for agents that had a neighbour in range last step (pushParams). Horses on a 20 m
    //    track pass each other wide and need no finer choice of velocity;
    //  - turn anticipation and visibility shortcuts are cheap (a few segment tests and one short
    //    raycast) and keep the horses off the polygon edges;
    //  - topology optimisation is left out: it runs sliced path searches every half second per
    //    agent and only helps on cluttered meshes, not on a track;
    //  - separation is left out: avoidance keeps agents apart, and the crowd resolves any overlap.
    // Each part works per agent over at most six neighbours, so the cost grows linearly.
    return DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_OPTIMIZE_VIS;
}

void NavigationSystem::configureCrowd(dtCrowd& crowd) {
    dtQueryFilter* f = crowd.getEditableFilter(0);
    f->setIncludeFlags(kWalkable);
    f->setExcludeFlags(kBlocked);
    dtObstacleAvoidanceParams p = *crowd.getObstacleAvoidanceParams(0);
    p.velBias = 0.5f;
    p.adaptiveDivs = 5;
    p.adaptiveRings = 2;
    p.adaptiveDepth = 1;
    crowd.setObstacleAvoidanceParams(0, &p);
}

void NavigationSystem::fillAgentParams(dtCrowdAgentParams& p, float radius, float height, float speed,
                                       float acceleration) {
    std::memset(&p, 0, sizeof p);
    p.radius = std::max(radius, 0.01f);
    p.height = std::max(height, 0.01f);
    p.maxAcceleration = std::max(acceleration, 0.0f);
    p.maxSpeed = std::max(speed, 0.0f);
    // Neighbours and walls within 8 radii (about 5 m for a horse) steer the avoidance; a wider
    // range only adds wall segments and neighbours that the short horizon never reaches.
    p.collisionQueryRange = p.radius * 8.0f;
    p.pathOptimizationRange = p.radius * 30.0f;
    p.separationWeight = 0.0f;
    p.updateFlags = crowdUpdateFlags();
    p.obstacleAvoidanceType = 0;
    p.queryFilterType = 0;
}

void NavigationSystem::rebuildCrowd(int capacity) {
    ++meshVersion_;
    for (auto& r : agents_)
        if (r) r->crowdIndex_ = -1;
    if (crowd_) dtFreeCrowd(crowd_);
    crowd_ = dtAllocCrowd();
    if (!crowd_ || !crowd_->init(capacity, crowdMaxAgentRadius(bakedSettings_), mesh_)) {
        if (crowd_) dtFreeCrowd(crowd_);
        crowd_ = nullptr;
        crowdCapacity_ = 0;
        return;
    }
    crowdCapacity_ = capacity;
    configureCrowd(*crowd_);
    // Agents join in the order they were enabled, so a scene always fills the same slots.
    std::vector<Ref<NavAgent>> order = agents_;
    for (auto& r : order)
        if (r && r->crowdIndex_ < 0) addToCrowd(*r);
}

void NavigationSystem::addToCrowd(NavAgent& a) {
    if (!crowd_ || a.crowdIndex_ >= 0) return;
    glm::vec3 p = a.transform().position();
    dtCrowdAgentParams params;
    fillAgentParams(params, a.radius, a.height, a.speed, a.acceleration);
    int idx = crowd_->addAgent(&p.x, &params);
    if (idx < 0) {
        // Full: a crowd twice the size takes every agent again (this one included).
        rebuildCrowd(crowdCapacity_ * 2);
        return;
    }
    a.crowdIndex_ = idx;
    a.lastWritten_ = p;
    a.lost_ = false;
    a.dropRoute(); // planned on the crowd it left
    a.applyRequest(true);
}

bool NavigationSystem::placeAgent(NavAgent& a, glm::vec3 p) {
    if (!crowd_ || a.crowdIndex_ < 0) return false;
    dtPolyRef ref = 0;
    float nearest[3];
    const dtQueryFilter* filter = crowd_->getFilter(0);
    if (dtStatusFailed(query_->findNearestPoly(&p.x, crowd_->getQueryHalfExtents(), filter, &ref, nearest)) ||
        !ref)
        return false;
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    ag->corridor.reset(ref, nearest);
    ag->boundary.reset();
    ag->partial = false;
    ag->topologyOptTime = 0.0f;
    ag->targetReplanTime = 0.0f;
    ag->nneis = 0;
    ag->ncorners = 0;
    dtVset(ag->dvel, 0, 0, 0);
    dtVset(ag->nvel, 0, 0, 0);
    dtVset(ag->vel, 0, 0, 0);
    dtVset(ag->disp, 0, 0, 0);
    dtVcopy(ag->npos, nearest);
    ag->desiredSpeed = 0.0f;
    ag->state = DT_CROWDAGENT_STATE_WALKING;
    a.lost_ = false;
    // The old corridor is gone: plan from here.
    if (a.hasDestination_) {
        a.arrived_ = false;
        a.requestMove();
    }
    return true;
}

void NavigationSystem::syncFromTransform(NavAgent& a) {
    glm::vec3 p = a.transform().position();
    // With updatePosition the object is where this system put it, unless someone moved it.
    if (a.updatePosition && p == a.lastWritten_) return;
    if (a.updatePosition) a.lastWritten_ = p;
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    if (!ag->active) return;
    if (ag->state == DT_CROWDAGENT_STATE_INVALID) {
        a.lost_ = !placeAgent(a, p);
        return;
    }
    if (ag->state != DT_CROWDAGENT_STATE_WALKING) return;
    float dx = p.x - ag->npos[0], dz = p.z - ag->npos[2];
    if (dx == 0.0f && dz == 0.0f && p.y == ag->npos[1]) return;
    const glm::vec3 ext = queryHalfExtents();
    if (dx * dx + dz * dz <= kSlideLimit * kSlideLimit &&
        ag->corridor.movePosition(&p.x, query_, crowd_->getFilter(0))) {
        // A short move slides the agent over the mesh and keeps its path.
        const float* r = ag->corridor.getPos();
        float ex = r[0] - p.x, ez = r[2] - p.z;
        dtVcopy(ag->npos, r);
        if (ex * ex + ez * ez <= kSlideTolerance * kSlideTolerance && std::fabs(r[1] - p.y) <= ext.y) {
            a.lost_ = false;
            return;
        }
    }
    // A jump or a teleport: put the agent down where the object is, if that is on the mesh.
    a.lost_ = !placeAgent(a, p);
}

void NavigationSystem::pushParams(NavAgent& a) {
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    dtCrowdAgentParams p;
    fillAgentParams(p, a.radius, a.height, a.speed, a.acceleration);
    // Braking: the highest speed from which the agent can still stop at the stopping distance,
    // known once the end of the path is among its next corners.
    float d = 0.0f;
    if (a.autoBraking && a.waypoint_ < 0 && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
        cornersReachEnd(ag, d)) {
        float room = std::max(0.0f, d - std::max(a.stoppingDistance, 0.0f));
        p.maxSpeed = std::min(p.maxSpeed, std::sqrt(2.0f * p.maxAcceleration * room));
    }
    // Avoidance only where there is someone to avoid: the crowd found no neighbour within the
    // query range last step, so this step steers straight along the path (walls are kept by
    // the eroded mesh and the corridor). Saves the sampling for a lone horse and keeps its
    // heading exact instead of rounded to the sampling pattern.
    if (ag->nneis == 0) p.updateFlags &= static_cast<unsigned char>(~DT_CROWD_OBSTACLE_AVOIDANCE);
    ag->params = p;
}

void NavigationSystem::writeToTransform(NavAgent& a, float dt) {
    dtCrowdAgent* ag = crowd_->getEditableAgent(a.crowdIndex_);
    if (!ag->active || ag->state != DT_CROWDAGENT_STATE_WALKING || a.lost_) return;
    glm::vec3 pos(ag->npos[0], ag->npos[1], ag->npos[2]);

    if (a.hasDestination_ && !a.stopped_) {
        float arriveAt = std::max(a.stoppingDistance, kArriveEpsilon);
        float d = 0.0f;
        if (!a.arrived_ && a.waypoint_ < 0 && ag->targetState == DT_CROWDAGENT_TARGET_VALID &&
            ag->corridor.getLastPoly() == ag->targetRef && cornersReachEnd(ag, d)) {
            if (d <= arriveAt) {
                a.arrived_ = true;
                crowd_->resetMoveTarget(a.crowdIndex_);
            }
        } else if (a.arrived_ && glm::distance(pos, a.destination_) > arriveAt + a.radius) {
            // Pushed away from where it stopped: walk back.
            a.arrived_ = false;
            a.requestMove();
        }
    }

    Transform& t = a.transform();
    if (a.updatePosition) {
        t.setPosition(onGround(pos));
        a.lastWritten_ = t.position();
    }
    if (a.updateRotation) {
        float vx = ag->vel[0], vz = ag->vel[2];
        if (vx * vx + vz * vz > kTurnMinSpeed * kTurnMinSpeed) {
            glm::vec3 f = t.forward();
            float current = std::atan2(f.x, f.z) * math::kRad2Deg;
            float target = std::atan2(vx, vz) * math::kRad2Deg;
            float delta = math::deltaAngle(current, target);
            float step = std::max(a.angularSpeed, 0.0f) * dt;
            delta = std::clamp(delta, -step, step);
            if (std::fabs(delta) > 1e-4f) t.setRotation(math::angleAxis(current + delta, glm::vec3(0, 1, 0)));
        }
    }
}

void NavigationSystem::navigate(float dt) {
    if (!ensureBaked() || !crowd_ || dt <= 0.0f) return;
    for (auto& r : agents_) {
        NavAgent* a = r.get();
        if (!a || a->crowdIndex_ < 0) continue;
        syncFromTransform(*a);
        advanceRoute(*a);
        pushParams(*a);
    }
    {
        LibraryProbeScope probe(scene_.engine().libraryProbe(), LibraryCall::Step);
        crowd_->update(dt, nullptr);
    }
    for (auto& r : agents_) {
        NavAgent* a = r.get();
        if (!a || a->crowdIndex_ < 0) continue;
        if (a->planning_) {
            unsigned char st = crowd_->getAgent(a->crowdIndex_)->targetState;
            a->planning_ = st == DT_CROWDAGENT_TARGET_REQUESTING ||
                           st == DT_CROWDAGENT_TARGET_WAITING_FOR_QUEUE ||
                           st == DT_CROWDAGENT_TARGET_WAITING_FOR_PATH;
        }
        writeToTransform(*a, dt);
    }
}

// ---- routes ----
//
// The crowd keeps an agent's path in a corridor and runs the funnel over all of it every step to
// find the next corners; down a straight kilometre of track that is every polygon to the finish,
// about 12 us per agent and step. So the whole way is planned here once per request, and the
// crowd is given a target at most kLegPolys polygons along it; when the agent's corridor is down
// to half of that, the target moves half a leg on. The last leg targets the destination itself,
// so arrival, partial paths and the crowd's own re-planning work as for a short walk.

void NavigationSystem::planRoute(NavAgent& a) {
    a.route_.clear();
    a.waypoint_ = -1;
    a.planning_ = false;
    if (!crowd_ || a.crowdIndex_ < 0 || a.stopped_ || !a.hasDestination_) return;
    a.planning_ = true;
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    dtPolyRef start = ag->state == DT_CROWDAGENT_STATE_WALKING ? ag->corridor.getFirstPoly() : 0;
    if (start) {
        routeScratch_.resize(kMaxRoute);
        int n = 0;
        {
            LibraryProbeScope probe(scene_.engine().libraryProbe(), LibraryCall::Query);
            query_->findPath(start, a.destinationRef_, ag->npos, &a.destination_.x, crowd_->getFilter(0),
                             routeScratch_.data(), &n, kMaxRoute);
        }
        if (n > kLegPolys) {
            a.route_.assign(routeScratch_.begin(), routeScratch_.begin() + n);
            issueWaypoint(a, kLegPolys - 1);
            return;
        }
    }
    crowd_->requestMoveTarget(a.crowdIndex_, a.destinationRef_, &a.destination_.x);
}

void NavigationSystem::issueWaypoint(NavAgent& a, int index) {
    dtPolyRef ref = a.route_[static_cast<size_t>(index)];
    float p[3];
    // The point of that polygon nearest to the destination: its far side, ahead on the way.
    if (dtStatusFailed(query_->closestPointOnPoly(ref, &a.destination_.x, p, nullptr))) {
        a.route_.clear();
        a.waypoint_ = -1;
        crowd_->requestMoveTarget(a.crowdIndex_, a.destinationRef_, &a.destination_.x);
        return;
    }
    a.waypoint_ = index;
    crowd_->requestMoveTarget(a.crowdIndex_, ref, p);
}

void NavigationSystem::advanceRoute(NavAgent& a) {
    if (a.waypoint_ < 0) return;
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    if (ag->state != DT_CROWDAGENT_STATE_WALKING) return;
    if (ag->targetState == DT_CROWDAGENT_TARGET_FAILED) {
        planRoute(a);
        return;
    }
    if (ag->targetState != DT_CROWDAGENT_TARGET_VALID || ag->corridor.getPathCount() > kLegPolys / 2) return;
    int next = a.waypoint_ + kLegPolys / 2;
    if (next >= static_cast<int>(a.route_.size()) - 1) {
        a.route_.clear();
        a.waypoint_ = -1;
        crowd_->requestMoveTarget(a.crowdIndex_, a.destinationRef_, &a.destination_.x);
    } else {
        issueWaypoint(a, next);
    }
}

float NavigationSystem::routeLength(const NavAgent& a) const {
    const dtCrowdAgent* ag = crowd_->getAgent(a.crowdIndex_);
    std::vector<dtPolyRef> polys(ag->corridor.getPath(),
                                 ag->corridor.getPath() + ag->corridor.getPathCount());
    if (a.waypoint_ >= 0 && !polys.empty() && polys.back() == a.route_[static_cast<size_t>(a.waypoint_)])
        polys.insert(polys.end(), a.route_.begin() + a.waypoint_ + 1, a.route_.end());
    float end[3];
    dtVcopy(end, &a.destination_.x);
    if (polys.empty()) return dtVdist(ag->npos, end);
    if (polys.back() != a.destinationRef_)
        query_->closestPointOnPoly(polys.back(), &a.destination_.x, end, nullptr);
    float pts[kMaxStraight * 3];
    unsigned char flags[kMaxStraight];
    dtPolyRef refs[kMaxStraight];
    int n = 0;
    query_->findStraightPath(ag->npos, end, polys.data(), static_cast<int>(polys.size()), pts, flags, refs,
                             &n, kMaxStraight);
    if (n == 0) return dtVdist(ag->npos, end);
    // A path with more corners than the buffer holds goes on in a straight line (an estimate).
    return polylineLength(ag->npos, pts, n) + dtVdist(&pts[(n - 1) * 3], end);
}

} // namespace hr
