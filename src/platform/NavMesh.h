#pragma once
// Navigation for one scene: the walkable mesh baked with Recast from NavSurface geometry, the
// DetourCrowd that moves the NavAgents over it, and the polygon flags that NavObstacles switch.
//
// Baking. The mesh is baked from every enabled NavSurface on an active object, transformed by
// its world transform, with the settings of the first NavMeshSettings component of the scene
// (or setSettings(), or the defaults). Nothing bakes while the scene is being assembled: the
// bake runs the first time the mesh is needed after the content changed - the first navigate()
// step (frame step 6, after every creation hook of the loaded scene has run), a NavAgent
// request (setDestination(), warp()), or an explicit bake(); read-only queries never bake. Adding,
// removing, enabling or disabling a NavSurface or NavMeshSettings, or adding a NavObstacle after
// the bake, marks the mesh stale and the next need bakes again; agents are then put back on the
// new mesh where they stand and their destinations are projected again. Geometry is static:
// moving a surface or an obstacle after the bake needs markDirty().
//
// Obstacles. Every NavObstacle known at bake time (enabled or not) has its box, widened by the
// agent radius, marked as its own area, so its polygons never merge with the track's. Those
// polygons carry the "blocked" flag that the crowd's filter excludes while the obstacle is
// enabled; disabling clears the flag with setPolyFlags and requests every agent's move target
// again (Detour would not re-plan a path that stays valid), enabling sets it again.
//
// Mesh and crowd. The bake runs in square tiles (tileSize cells) and only where there is
// geometry. A long way is planned whole when it is requested and handed to the crowd in legs
// of a few polygons (kLegPolys), since the crowd's cost grows with the length of its corridor.
//
// Caching. A bake is keyed by a hash of the world geometry, the obstacle boxes and the settings
// (contentKey()). The system keeps the bytes of its recent bakes, so content that goes back to a
// state already baked in this scene costs no Recast run. bakeData()/loadData() hand the bytes
// out and back, and setCache() attaches a NavMeshCache that the owner (the app, a test) keeps
// across scene loads, so replaying a level skips its bake. There is no global cache.
//
// Baked files. The content build bakes each level with this code and writes bakeData() beside
// it (content/Levels/Level7.nav); a NavSurface names that file in its "baked" field. When no
// bake in memory has the content's key, the file is read: its mesh is used only when its key is
// the key of the content as it stands, so a stale file costs a bake (and one log line), never a
// wrong mesh. A damaged file is one content error naming the file and the place; then it bakes.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/Math.h"
#include "platform/Object.h"
#include "platform/SceneSystem.h"

class dtNavMesh;
class dtNavMeshQuery;
class dtCrowd;
class dtQueryFilter;
struct dtCrowdAgentParams;

namespace hr {

// Detour's mesh, query and crowd, freed by Detour's own functions (NavMesh.cpp).
struct DetourFree {
    void operator()(dtNavMesh* p) const;
    void operator()(dtNavMeshQuery* p) const;
    void operator()(dtCrowd* p) const;
};

class Scene;
class NavAgent;
class NavObstacle;
class NavSurface;
class NavMeshSettings;

// Bake settings. Lengths in scene units, angles in degrees, areas in cells (cell size squared).
struct NavBakeSettings {
    float cellSize = 0.5f;
    float cellHeight = 0.2f;
    float agentRadius = 0.6f; // the walkable area keeps this far from edges and obstacle boxes
    float agentHeight = 2.0f; // least free height above a walkable cell
    float maxClimb = 0.4f;    // highest step walked up or down
    float maxSlope = 45.0f;
    int regionMinArea = 64;    // islands smaller than this are dropped
    int regionMergeArea = 400; // regions smaller than this merge into a neighbour
    int vertsPerPoly = 6;
    float detailSampleDist = 6.0f;     // in cells; below 0.9 the detail mesh samples no heights
    float detailSampleMaxError = 1.0f; // in cell heights
    float edgeMaxLength = 12.0f;
    float edgeMaxError = 1.3f; // in cells
    // Half width of the box in which destinations and agents are projected onto the mesh (its
    // height is three quarters of that). Horse targets may sit a little off the track.
    float queryExtent = 4.0f;
    // Side of a bake tile in cells. Tiles keep Recast's polygon building cheap on long tracks
    // (its cost grows faster than the size of a region) and skip ground that holds nothing.
    int tileSize = 64;

    bool operator==(const NavBakeSettings&) const = default;
};

// Baked mesh bytes by content key, kept by whoever outlives the scenes (the app, a benchmark).
class NavMeshCache : public Object {
public:
    using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
    explicit NavMeshCache(size_t capacity = 8) : capacity_(capacity) {}

    Bytes find(uint64_t key) const;
    // Stores or refreshes; the oldest entry goes when the cache is full.
    void store(uint64_t key, Bytes bytes);
    size_t size() const { return entries_.size(); }
    size_t capacity() const { return capacity_; }
    void clear() { entries_.clear(); }

private:
    size_t capacity_;
    std::deque<std::pair<uint64_t, Bytes>> entries_;
};

// Also an Object, so the agents that hold it (Ref) find it without a lookup and never outlive it.
class NavigationSystem : public SceneSystem, public Object {
public:
    // Polygon flags: every polygon can be walked; obstacle polygons are also blocked while their
    // obstacle is enabled. The crowd's filter takes kWalkable and refuses kBlocked.
    static constexpr unsigned short kWalkable = 1;
    static constexpr unsigned short kBlocked = 2;

    explicit NavigationSystem(Scene& scene);
    ~NavigationSystem() override;
    NavigationSystem(const NavigationSystem&) = delete;

    // Frame step 6: the crowd advances and the agents write their objects' transforms.
    void navigate(float dt) override;

    // ---- baking ----
    // Bakes now from the current content (or takes the bytes from a cache); false when there is
    // nothing walkable or the bake failed (one content error says why).
    bool bake();
    // Bakes when the mesh is stale; true when a mesh is in place.
    bool ensureBaked();
    bool isBaked() const { return mesh_ != nullptr; }
    // Content changed in a way the components cannot see (a surface moved): bake again when needed.
    void markDirty() { dirty_ = true; }
    bool isDirty() const { return dirty_; }
    // Hash of what a bake would read now; the key of the mesh in place.
    uint64_t contentKey();
    uint64_t bakedKey() const { return bakedKey_; }
    // The bytes of the mesh in place (empty when none).
    std::vector<uint8_t> bakeData() const;
    // Installs bytes from bakeData(); refused (false, one log line) when they do not match the
    // current content's key or are damaged.
    bool loadData(const std::vector<uint8_t>& bytes);
    void setCache(NavMeshCache* cache) { cache_.reset(cache); }
    // Settings given in code win over a NavMeshSettings component.
    void setSettings(const NavBakeSettings& s);
    NavBakeSettings settings() const;
    // How many times Recast actually ran in this scene (cache hits do not count).
    int recastBakeCount() const { return recastRuns_; }
    // Baked files are read unless this is off (the content build, which bakes them afresh).
    void setBakedFilesEnabled(bool on) { useBakedFiles_ = on; }
    // The resource path the first enabled NavSurface names in "baked"; empty when none does.
    std::string bakedFile() const;
    // How many meshes came from baked files in this scene.
    int bakedFileLoads() const { return fileLoads_; }
    // Checks bytes read from a baked file: the header, the layout (the byte where it runs short),
    // the checksum and the size of every Detour tile. False with the reason; `key` is the content
    // key they were baked for.
    static bool checkBakedData(const std::vector<uint8_t>& bytes, uint64_t& key, std::string& error);

    // ---- queries on the mesh in place (they do not bake) ----
    // Nearest point of the mesh within the query box, obeying enabled obstacles, with its height
    // on the ground (see groundHeight).
    bool samplePosition(glm::vec3 p, glm::vec3& onMesh) const;
    // The same as Detour sees it (on the mesh, which lies up to a few cell heights above the
    // ground) with the polygon it lies on.
    bool projectPoint(glm::vec3 p, glm::vec3& onMesh, unsigned int& polyRef) const;
    // Changes whenever a projection could come out differently: a new mesh, a new crowd (its
    // query extents), an obstacle blocking or freeing polygons.
    uint64_t meshVersion() const { return meshVersion_; }
    // Recast's voxels put the mesh 1 to 2 cell heights above the surfaces it was baked from; the
    // positions handed out (objects, destinations) take the height of the baked surface under
    // a mesh point instead, so horses stand on the track. Unchanged where no surface is found.
    glm::vec3 onGround(glm::vec3 meshPoint) const;
    glm::vec3 queryHalfExtents() const;
    int polygonCount() const;
    int blockedPolygonCount() const;
    int agentCount() const { return static_cast<int>(agents_.size()); }
    // Agents the Detour crowd is simulating (a leak check: disabled agents must not be there).
    int crowdAgentCount() const;

    // ---- crowd settings, shared with the benchmark's bare crowd ----
    // Steering: turn anticipation, obstacle avoidance at low sampling quality and path
    // shortcuts by visibility; no topology optimisation and no separation (see NavMesh.cpp).
    static unsigned char crowdUpdateFlags();
    static void configureCrowd(dtCrowd& crowd);
    static void fillAgentParams(dtCrowdAgentParams& p, float radius, float height, float speed,
                                float acceleration);
    // Sizes the crowd so its query box is `queryExtent` wide on each side.
    static float crowdMaxAgentRadius(const NavBakeSettings& s) { return s.queryExtent * 0.5f; }
    dtNavMesh* detourMesh() const { return mesh_.get(); }
    dtNavMeshQuery* detourQuery() const { return query_.get(); }
    dtCrowd* detourCrowd() const { return crowd_.get(); }
    const dtQueryFilter* crowdFilter() const;

    // ---- called by the navigation components ----
    void surfaceChanged() { dirty_ = true; }
    void registerObstacle(NavObstacle& o);
    void unregisterObstacle(NavObstacle& o);
    void obstacleToggled(NavObstacle& o);
    void registerSurface(NavSurface& s);
    void unregisterSurface(NavSurface& s);
    void registerSettings(NavMeshSettings& s);
    void unregisterSettings(NavMeshSettings& s);
    void addAgent(NavAgent& a);
    void removeAgent(NavAgent& a);
    // Puts the agent's crowd twin at p (projected); false when p is not near the mesh.
    bool placeAgent(NavAgent& a, glm::vec3 p);
    // Plans the agent's way to its destination and hands the crowd its first leg.
    void planRoute(NavAgent& a);
    // Along the agent's whole way: its crowd corridor, then the rest of its route.
    float routeLength(const NavAgent& a) const;

    // A crowd corridor is walked in full by the funnel every step, so its length is what an
    // agent costs: the crowd gets a target at most this many polygons ahead (see planRoute).
    static constexpr int kLegPolys = 8;
    Scene& scene() const { return scene_; }

    // The bake's input and the ground under the mesh: engine-layer types of the navigation files
    // (defined in NavMeshInternal.h).
    struct BakeInput;
    struct ObstacleShape;
    struct GroundGrid;

private:
    BakeInput gather(bool report);
    bool build(const BakeInput& in, std::vector<uint8_t>& out, std::string& error);
    bool install(const std::shared_ptr<const std::vector<uint8_t>>& bytes, const BakeInput& in,
                 std::string& error);
    bool installBakedFile(const BakeInput& in);
    void freeMesh();
    void rebuildCrowd(int capacity);
    void addToCrowd(NavAgent& a);
    void refreshObstacleFlags();
    void retargetAll();
    void rememberBake(uint64_t key, std::shared_ptr<const std::vector<uint8_t>> bytes);
    std::shared_ptr<const std::vector<uint8_t>> findBake(uint64_t key) const;
    void advanceRoute(NavAgent& a);
    void issueWaypoint(NavAgent& a, int index);
    void syncFromTransform(NavAgent& a);
    void writeToTransform(NavAgent& a, float dt);
    void pushParams(NavAgent& a);
    void reportError(const std::string& message) const;

    Scene& scene_;
    NavBakeSettings codeSettings_;
    bool hasCodeSettings_ = false;
    Ref<NavMeshCache> cache_;
    std::vector<Ref<NavSurface>> surfaces_;
    std::vector<Ref<NavObstacle>> obstacles_;
    std::vector<Ref<NavMeshSettings>> settingsComponents_;
    std::vector<Ref<NavAgent>> agents_; // enabled agents, in the order they were enabled

    bool dirty_ = true;
    bool baking_ = false;
    uint64_t bakedKey_ = 0;
    NavBakeSettings bakedSettings_;
    std::shared_ptr<const std::vector<uint8_t>> bakedBytes_;
    std::deque<std::pair<uint64_t, std::shared_ptr<const std::vector<uint8_t>>>> recentBakes_;
    int recastRuns_ = 0;
    bool useBakedFiles_ = true;
    int fileLoads_ = 0;

    // Torn down crowd first, then the query, then the mesh both point into (see freeMesh).
    std::unique_ptr<dtNavMesh, DetourFree> mesh_;
    std::unique_ptr<dtNavMeshQuery, DetourFree> query_;
    std::unique_ptr<dtCrowd, DetourFree> crowd_;
    uint64_t meshVersion_ = 0;
    int crowdCapacity_ = 0;

    struct BakedObstacle {
        Ref<NavObstacle> obstacle;
        std::vector<unsigned int> polys; // polygon refs
    };
    std::vector<BakedObstacle> bakedObstacles_;
    // Obstacle polygons by ref, each with the baked obstacles covering it.
    std::vector<std::pair<unsigned int, std::vector<uint32_t>>> obstaclePolys_;
    std::vector<unsigned int> routeScratch_;
    std::unique_ptr<GroundGrid> ground_;
};

} // namespace hr
