/*
 * Turns baked mesh bytes into live Detour objects and keeps them matched to the scene's content.
 * Changes to surfaces, settings or new obstacles just mark the mesh stale; ensureBaked() later
 * calls bake(), which gathers the content, compares its key with the mesh in place, and otherwise
 * looks for bytes in memory, then a baked file, then a fresh build. install() checks the bytes and
 * sets up mesh, query, obstacle table, ground and crowd from one bake, and freeMesh() drops them
 * together. Toggling a baked obstacle rewrites polygon flags and retargets the agents without a
 * bake. Queries read whatever is in place and fail without a mesh.
 */
#include "platform/NavMesh.h"
// The navigation system's core: registration of the navigation components, the bake in place
// (from memory, a cache, a file or Recast), obstacle flags and queries. The bake itself is in
// NavBake.cpp, the baked-file format in NavBakedFile.cpp, the crowd and routes in NavCrowd.cpp,
// the ground under the mesh in NavGround.cpp.
#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <map>

#include "platform/Engine.h"
#include "platform/LibraryProbe.h"
#include "platform/Log.h"
#include "platform/NavAgent.h"
#include "platform/NavMeshInternal.h"
#include "platform/NavObstacle.h"
#include "platform/NavSurface.h"
#include "platform/Scene.h"

namespace hr {

using namespace navmesh;

// projectPoint() and BakedObstacle::polys carry refs as unsigned int too, so a Detour configured
// with 64-bit refs has to stop here rather than lose the upper bits.
static_assert(sizeof(dtPolyRef) == sizeof(unsigned int), "NavAgent stores polygon refs as unsigned int");

// These objects live in memory from Detour's own allocator, so a plain delete would not match how
// they were made.
void DetourFree::operator()(dtNavMesh* p) const {
    dtFreeNavMesh(p);
}
void DetourFree::operator()(dtNavMeshQuery* p) const {
    dtFreeNavMeshQuery(p);
}
void DetourFree::operator()(dtCrowd* p) const {
    dtFreeCrowd(p);
}

// ---- NavMeshCache ------------------------------------------------------------------------------

NavMeshCache::Bytes NavMeshCache::find(uint64_t key) const {
    // A lookup leaves the order alone; an entry becomes the newest again through store().
    for (auto& e : entries_)
        if (e.first == key) return e.second;
    return nullptr;
}

void NavMeshCache::store(uint64_t key, Bytes bytes) {
    // Dropping the old entry first keeps one entry per key and moves a stored key to the newest
    // end.
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == key) {
            entries_.erase(it);
            break;
        }
    entries_.emplace_back(key, std::move(bytes));
    // Capacity 0 means no limit. With the default 8, storing a ninth distinct key drops the one
    // stored longest ago.
    while (capacity_ > 0 && entries_.size() > capacity_)
        entries_.pop_front();
}

// ---- NavigationSystem ---------------------------------------------------------------------------

NavigationSystem::NavigationSystem(Scene& scene) : scene_(scene) {
    // Scenes share the engine's cache by default. Without a cache, findBake() still has this
    // system's own recent bakes.
    setCache(&scene.engine().navMeshCache());
}

NavigationSystem::~NavigationSystem() {
    // Also resets crowdIndex_ on the agents still listed, so none keeps an index into a crowd that
    // is gone.
    freeMesh();
}

void NavigationSystem::reportError(const std::string& message) const {
    // The scene file first, as every runtime content error: a level's navigation comes from it.
    scene_.engine().reportContentError(scene_.contentSource() + ": " + message);
}

void NavigationSystem::setSettings(const NavBakeSettings& s) {
    codeSettings_ = s;
    hasCodeSettings_ = true;
    // Set even when the settings are equal to the old ones; bake() then finds the same key and
    // keeps the mesh.
    dirty_ = true;
}

NavBakeSettings NavigationSystem::settings() const {
    // Code settings win even when they hold plain defaults, which is why a flag records them.
    // Otherwise the first active component in registration order decides, so disabling it hands
    // over to the next one.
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
    // Entries whose Ref has become null are swept out in the same pass; the other unregister
    // functions do the same.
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
    // Flags come first, because the paths requested by retargetAll() have to be planned against
    // the new state.
    refreshObstacleFlags();
    // Detour keeps following paths that are still valid, so a path that went round (or stopped
    // short of) the obstacle is not planned again by itself.
    retargetAll();
}

void NavigationSystem::addAgent(NavAgent& a) {
    // A second entry would put the agent into the crowd twice and lose track of the first crowd
    // index.
    for (auto& r : agents_)
        if (r == &a) return;
    agents_.emplace_back(&a);
    // Without a crowd the agent is just listed; install() sizes the next crowd from that list.
    if (crowd_) addToCrowd(a);
}

void NavigationSystem::removeAgent(NavAgent& a) {
    // An index of -1 means the agent has no place in the crowd, as after freeMesh() or when it was
    // not near the mesh.
    if (crowd_ && a.crowdIndex_ >= 0) crowd_->removeAgent(a.crowdIndex_);
    a.crowdIndex_ = -1;
    agents_.erase(std::remove_if(agents_.begin(), agents_.end(), [&](auto& r) { return !r || r == &a; }),
                  agents_.end());
}

void NavigationSystem::freeMesh() {
    // Projections remembered under the old version expire here, even if no new mesh follows.
    ++meshVersion_;
    // The indices refer to slots of the crowd about to be freed.
    for (auto& r : agents_)
        if (r) r->crowdIndex_ = -1;
    crowd_.reset();
    query_.reset();
    mesh_.reset();
    crowdCapacity_ = 0;
    bakedObstacles_.clear();
    obstaclePolys_.clear();
    bakedKey_ = 0;
    bakedBytes_.reset();
    ground_.reset();
}

namespace {

// A baked mesh as read from its bytes, checked before any of it reaches Detour.
struct MeshImage {
    // A span is an offset into the bytes that were read, not a copy, so the image is useful only
    // while those bytes live. tx and tz serve the error text; Detour takes a tile's place from the
    // tile's own header.
    struct TileSpan {
        int tx, tz;
        size_t pos;
        uint32_t size;
    };
    uint64_t key = 0;
    dtNavMeshParams params{};
    std::vector<TileSpan> spans;
    // Per obstacle of the scene, the (tile, polygon) pairs it covers.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> owned;
};

// Reads in file order: magic, format, key, body hash, mesh parameters, tiles, then one polygon
// list per obstacle. Reads are made in groups and rd.ok is tested after each group, so values are
// not trusted before that test. On failure img may be partly filled and must be dropped.
bool readMeshImage(const std::vector<uint8_t>& bytes, size_t obstacleCount, MeshImage& img,
                   std::string& error) {
    Reader rd{bytes};
    if (rd.u32() != kMagic || rd.u32() != kFormat) {
        error = "not navigation data of this version";
        return false;
    }
    img.key = rd.u64();
    const uint64_t bodyHash = rd.u64();
    // Detour trusts its tile data, so a damaged copy must not reach it.
    Hasher check;
    // The hash covers the bytes after its own field: the parameters, the tiles and the obstacle
    // lists.
    if (rd.ok) check.bytes(bytes.data() + rd.pos, bytes.size() - rd.pos);
    if (!rd.ok || check.h != bodyHash) {
        error = "the data is damaged";
        return false;
    }
    dtNavMeshParams& params = img.params;
    std::memset(&params, 0, sizeof params);
    params.orig[0] = rd.f32();
    params.orig[1] = rd.f32();
    params.orig[2] = rd.f32();
    params.tileWidth = params.tileHeight = rd.f32();
    params.maxTiles = static_cast<int>(rd.u32());
    params.maxPolys = static_cast<int>(rd.u32());
    const uint32_t tileCount = rd.u32();
    for (uint32_t i = 0; i < tileCount && rd.ok; ++i) {
        // Braces evaluate their items from left to right, so the three reads happen in file order:
        // tx, tz, size.
        MeshImage::TileSpan sp{static_cast<int>(rd.u32()), static_cast<int>(rd.u32()), 0, rd.u32()};
        sp.pos = rd.pos;
        // An empty tile or one running past the end clears rd.ok, which ends the loop and makes
        // the test below refuse the whole image, including the span still pushed here.
        if (!rd.ok || sp.size == 0 || rd.pos + sp.size > bytes.size()) rd.ok = false;
        rd.pos += sp.size;
        img.spans.push_back(sp);
    }
    const uint32_t stored = rd.u32();
    // The lists carry no names: list k belongs to obstacle k of the gathered input, so the counts
    // must agree.
    if (!rd.ok || stored != obstacleCount) {
        error = rd.ok ? "the data holds " + std::to_string(stored) + " obstacles, the scene has " +
                            std::to_string(obstacleCount)
                      : "the data is damaged";
        return false;
    }
    img.owned.resize(stored);
    for (auto& list : img.owned) {
        uint32_t n = rd.u32();
        // A pair takes 8 bytes, so 8000 bytes cannot hold more than 1000 pairs. Refusing larger
        // counts here keeps a bad one from growing the list without end.
        if (!rd.ok || n > bytes.size() / 8) {
            error = "the data is damaged";
            return false;
        }
        for (uint32_t i = 0; i < n; ++i) {
            // Read into a local first, because the order in which function arguments are evaluated
            // is not fixed and the tile comes before the polygon.
            uint32_t t = rd.u32();
            list.emplace_back(t, rd.u32());
        }
    }
    // Bytes left over after the last list are refused as well as missing ones.
    if (!rd.ok || rd.pos != bytes.size()) {
        error = "the data is damaged";
        return false;
    }
    return true;
}

// Hands Detour a copy of each tile (it frees them with the mesh).
bool addTiles(dtNavMesh& mesh, const MeshImage& img, const std::vector<uint8_t>& bytes,
              std::vector<const dtMeshTile*>& tiles, std::string& error) {
    for (const MeshImage::TileSpan& sp : img.spans) {
        auto* data = static_cast<unsigned char*>(dtAlloc(static_cast<int>(sp.size), DT_ALLOC_PERM));
        std::memcpy(data, bytes.data() + sp.pos, sp.size);
        dtTileRef ref = 0;
        // The mesh takes ownership of the copy when addTile succeeds; after a failure it is still
        // ours to free.
        if (dtStatusFailed(mesh.addTile(data, static_cast<int>(sp.size), DT_TILE_FREE_DATA, 0, &ref))) {
            dtFree(data);
            error = "Detour could not load tile " + std::to_string(sp.tx) + "," + std::to_string(sp.tz);
            return false;
        }
        // Kept in file order, since the obstacle lists name tiles by their position in it.
        tiles.push_back(mesh.getTileByRef(ref));
    }
    return true;
}

} // namespace

bool NavigationSystem::install(const std::shared_ptr<const std::vector<uint8_t>>& bytes, const BakeInput& in,
                               std::string& error) {
    MeshImage img;
    // Parsed before anything is freed, so refused bytes leave the old mesh in place. Failures
    // after this point leave no mesh at all.
    if (!readMeshImage(*bytes, in.obstacles.size(), img, error)) return false;

    freeMesh();
    mesh_.reset(dtAllocNavMesh());
    if (!mesh_ || dtStatusFailed(mesh_->init(&img.params))) {
        freeMesh();
        error = "Detour could not set up the mesh";
        return false;
    }
    std::vector<const dtMeshTile*> tiles;
    if (!addTiles(*mesh_, img, *bytes, tiles, error)) {
        freeMesh();
        return false;
    }
    query_.reset(dtAllocNavMeshQuery());
    if (!query_ || dtStatusFailed(query_->init(mesh_.get(), kQueryNodes))) {
        freeMesh();
        error = "out of memory for the mesh query";
        return false;
    }
    // Obstacle boxes may overlap, so a polygon can have several owners. One under obstacles 0 and
    // 2 is stored with {0, 2} and opens again when neither blocks.
    std::map<dtPolyRef, std::vector<uint32_t>> owners;
    for (size_t k = 0; k < img.owned.size(); ++k) {
        BakedObstacle b;
        b.obstacle = in.obstacles[k];
        for (auto& [t, p] : img.owned[k]) {
            if (t >= tiles.size() || p >= static_cast<uint32_t>(tiles[t]->header->polyCount)) continue;
            // The base ref holds the tile's part with the polygon bits zero, so the polygon index
            // can be or-ed in.
            dtPolyRef ref = mesh_->getPolyRefBase(tiles[t]) | static_cast<dtPolyRef>(p);
            b.polys.push_back(ref);
            owners[ref].push_back(static_cast<uint32_t>(k));
        }
        bakedObstacles_.push_back(std::move(b));
    }
    obstaclePolys_.assign(owners.begin(), owners.end());
    bakedKey_ = img.key;
    bakedSettings_ = in.settings;
    bakedBytes_ = bytes;
    ground_ = std::make_unique<GroundGrid>(in);
    // Needs the obstacle tables filled above, and runs before the crowd is made so that agents
    // placed on the new mesh meet the current blocks.
    refreshObstacleFlags();
    int capacity = kInitialCrowdCapacity;
    // Doubles until the listed agents fit: from a start of 16, 40 agents would give 32, then 64.
    while (capacity < static_cast<int>(agents_.size()))
        capacity *= 2;
    rebuildCrowd(capacity);
    // rebuildCrowd() returns nothing; a missing crowd is how its failure shows.
    if (!crowd_) {
        freeMesh();
        error = "out of memory for the crowd";
        return false;
    }
    return true;
}

std::shared_ptr<const std::vector<uint8_t>> NavigationSystem::findBake(uint64_t key) const {
    for (auto& e : recentBakes_)
        if (e.first == key) return e.second;
    if (cache_) return cache_->find(key);
    return nullptr;
}

void NavigationSystem::rememberBake(uint64_t key, std::shared_ptr<const std::vector<uint8_t>> bytes) {
    // The cache gets a copy of the pointer before it is moved into recentBakes_ below; both share
    // the same bytes.
    if (cache_) cache_->store(key, bytes);
    for (auto it = recentBakes_.begin(); it != recentBakes_.end(); ++it)
        if (it->first == key) {
            recentBakes_.erase(it);
            break;
        }
    recentBakes_.emplace_back(key, std::move(bytes));
    // Keeps the four newest bakes, so switching among up to four states of the content needs no
    // cache.
    while (recentBakes_.size() > 4)
        recentBakes_.pop_front();
}

bool NavigationSystem::bake() {
    // A call made from inside a running bake must not start another; it reports whether a mesh is
    // in place right now.
    if (baking_) return isBaked();
    baking_ = true;
    // Cleared before the work, so a change flagged during the bake stays pending, and a failed
    // bake is not tried again until something changes.
    dirty_ = false;
    BakeInput in = gather(true);
    bool ok = false;
    // Nothing walkable is not a content error: the old mesh goes, and a log line is written if
    // surfaces exist.
    if (in.tris.empty()) {
        freeMesh();
        if (!surfaces_.empty()) scene_.engine().log().write("navigation", "no walkable surface to bake");
    } else if (mesh_ && in.key == bakedKey_) {
        // Same content as the mesh in place (a surface went off and on again): keep it and the
        // crowd as they are; only the obstacle components may be new objects.
        for (size_t k = 0; k < bakedObstacles_.size() && k < in.obstacles.size(); ++k)
            bakedObstacles_[k].obstacle = in.obstacles[k];
        // The new components may be enabled where the old ones were not, so the flags are worked
        // out again.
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
                // Counted before the outcome is known, so failed runs count too.
                ++recastRuns_;
                if (build(in, *built, error)) bytes = std::move(built);
            }
            if (bytes) {
                // Bytes that were found are stored again as well, which makes them the newest
                // entry in both places and puts them where they were missing.
                rememberBake(in.key, bytes);
                ok = install(bytes, in, error);
            }
        }
        if (!ok) {
            // install() can refuse bytes without touching the old mesh, which no longer matches
            // the content and must go too.
            freeMesh();
            reportError("navigation mesh not baked: " + error);
        }
    }
    baking_ = false;
    return ok;
}

bool NavigationSystem::ensureBaked() {
    if (dirty_ && !baking_) bake();
    // Answers for the mesh in place, not for the bake just run. During a bake it does not wait for
    // the result.
    return isBaked();
}

std::vector<uint8_t> NavigationSystem::bakeData() const {
    return bakedBytes_ ? *bakedBytes_ : std::vector<uint8_t>{};
}

bool NavigationSystem::loadData(const std::vector<uint8_t>& bytes) {
    BakeInput in = gather(false);
    Reader rd{bytes};
    // The key is compared before the bytes are copied or parsed further. A refusal leaves the mesh
    // and dirty_ as they were, so a pending bake still happens.
    bool header = rd.u32() == kMagic && rd.u32() == kFormat;
    uint64_t key = rd.u64();
    if (!rd.ok || !header || key != in.key) {
        scene_.engine().log().write("navigation", rd.ok && header ? "baked data is for other content; ignored"
                                                                  : "baked data is damaged; ignored");
        return false;
    }
    // bakedBytes_ and the caches keep the data beyond this call, so they need a copy of the
    // caller's vector.
    auto shared = std::make_shared<const std::vector<uint8_t>>(bytes);
    std::string error;
    if (!install(shared, in, error)) {
        scene_.engine().log().write("navigation", "baked data not loaded: " + error);
        return false;
    }
    rememberBake(key, shared);
    // The mesh now matches the content as gathered above, so the next need does not bake over it.
    dirty_ = false;
    return true;
}

// ---- obstacles ----

void NavigationSystem::refreshObstacleFlags() {
    if (!mesh_) return;
    // Raised on each call, whether or not a flag ends up different.
    ++meshVersion_;
    for (auto& [ref, owners] : obstaclePolys_) {
        bool blocked = false;
        for (uint32_t k : owners) {
            NavObstacle* o = bakedObstacles_[k].obstacle.get();
            // One blocking owner is enough. An obstacle whose Ref has become null counts as open.
            if (o && o->blocking()) blocked = true;
        }
        // The flags are replaced whole: 3 while blocked, 1 when open, so nothing is left from the
        // previous state.
        mesh_->setPolyFlags(ref, blocked ? (kWalkable | kBlocked) : kWalkable);
    }
}

void NavigationSystem::retargetAll() {
    // Agents without a place in the crowd have no path to renew.
    for (auto& r : agents_)
        if (r && r->crowdIndex_ >= 0) r->applyRequest(true);
}

int NavigationSystem::polygonCount() const {
    if (!mesh_) return 0;
    int n = 0;
    for (int i = 0; i < mesh_->getMaxTiles(); ++i) {
        // The cast picks the public const overload of getTile(); the other one is private to
        // Detour. Slots without a tile have no header.
        const dtMeshTile* t = static_cast<const dtNavMesh*>(mesh_.get())->getTile(i);
        if (t && t->header) n += t->header->polyCount;
    }
    return n;
}

int NavigationSystem::blockedPolygonCount() const {
    if (!mesh_) return 0;
    int n = 0;
    for (int i = 0; i < mesh_->getMaxTiles(); ++i) {
        const dtMeshTile* t = static_cast<const dtNavMesh*>(mesh_.get())->getTile(i);
        if (!t || !t->header) continue;
        for (int j = 0; j < t->header->polyCount; ++j)
            if (t->polys[j].flags & kBlocked) ++n;
    }
    return n;
}

int NavigationSystem::crowdAgentCount() const {
    if (!crowd_) return 0;
    int n = 0;
    // getAgentCount() gives the number of slots, not of agents in use, hence the test of active.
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
    // With queryExtent 4 the radius is 2 and the box comes out as 4, 3, 4. Without a crowd the
    // settings are those of the last installed mesh, or the defaults.
    float r = crowdMaxAgentRadius(bakedSettings_);
    return {r * 2.0f, r * 1.5f, r * 2.0f}; // what dtCrowd::init derives from its agent radius
}

bool NavigationSystem::projectPoint(glm::vec3 p, glm::vec3& onMesh, unsigned int& polyRef) const {
    if (!query_ || !crowd_) return false;
    dtPolyRef ref = 0;
    float nearest[3];
    LibraryProbeScope probe(scene_.engine().libraryProbe(), LibraryCall::Query);
    // Detour reports success with a ref of 0 when no polygon lies in the box, so both are tested.
    // The outputs are written on success alone.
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
    // Replaces just the height; x and z stay at the projected point, and the polygon ref is
    // dropped.
    onMesh = onGround(onMesh);
    return true;
}

} // namespace hr
