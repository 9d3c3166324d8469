/*
 * Checks the raw bytes of one Detour tile, so that indices stored in its polygons, detail meshes,
 * bounding-volume nodes and off-mesh connections stay inside the arrays they point into. The
 * header's counts give the offset of each array, and these must add up to the tile's size before a
 * record is read, since the later loops rely on that alone for their bounds. The first fault found
 * ends the check with a message.
 */
#include "platform/NavFileCheck.h"

#include <DetourNavMesh.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace hr {

namespace {

// Detour lays a tile out as these arrays after its header, each padded to four bytes.
size_t padded(size_t n) {
    // Adding 3 and clearing the two low bits rounds up: 13 gives 16, 16 stays 16.
    return (n + 3) & ~size_t(3);
}

// The tile's bytes may sit at any alignment inside the file: each record is copied out.
template <class T> T recordAt(const uint8_t* base, size_t offset, size_t index) {
    T v;
    std::memcpy(&v, base + offset + index * sizeof(T), sizeof(T));
    return v;
}

} // namespace

// Returns true and leaves error alone when the tile passes; otherwise error starts with name.
// Magic and version are not looked at here, as checkBakedData compares them before the call.
bool checkDetourTileIndices(const uint8_t* tile, size_t size, const std::string& name, std::string& error) {
    dtMeshHeader h;
    if (size < sizeof h) {
        error = name + " is shorter than a Detour tile header";
        return false;
    }
    std::memcpy(&h, tile, sizeof h);
    // Each offset is the previous one plus that array's padded size. A negative count turns into a
    // huge unsigned value here, so no offset is used until the counts are tested below.
    const size_t verts = padded(sizeof h);
    const size_t polys = verts + padded(size_t(h.vertCount) * 3 * sizeof(float));
    const size_t links = polys + padded(size_t(h.polyCount) * sizeof(dtPoly));
    const size_t details = links + padded(size_t(h.maxLinkCount) * sizeof(dtLink));
    const size_t detailVerts = details + padded(size_t(h.detailMeshCount) * sizeof(dtPolyDetail));
    const size_t detailTris = detailVerts + padded(size_t(h.detailVertCount) * 3 * sizeof(float));
    const size_t bvNodes = detailTris + padded(size_t(h.detailTriCount) * 4);
    const size_t offMesh = bvNodes + padded(size_t(h.bvNodeCount) * sizeof(dtBVNode));
    const size_t end = offMesh + padded(size_t(h.offMeshConCount) * sizeof(dtOffMeshConnection));
    auto fail = [&](const std::string& what) {
        error = name + ": " + what;
        return false;
    };
    if (h.vertCount < 0 || h.polyCount < 0 || h.maxLinkCount < 0 || h.detailMeshCount < 0 ||
        h.detailVertCount < 0 || h.detailTriCount < 0 || h.bvNodeCount < 0 || h.offMeshConCount < 0 ||
        end != size)
        return fail("its counts do not describe its " + std::to_string(size) + " bytes");
    // Ground polygons come first and off-mesh ones fill the rest, one per connection: with 10
    // polygons and a base of 8, exactly 2 connections must be listed.
    if (h.offMeshBase < 0 || h.offMeshBase > h.polyCount || h.polyCount - h.offMeshBase != h.offMeshConCount)
        return fail("off-mesh polygons start at " + std::to_string(h.offMeshBase) + " of " +
                    std::to_string(h.polyCount) + " but " + std::to_string(h.offMeshConCount) +
                    " connections are listed");
    // Detour looks up the detail mesh of every ground polygon by the polygon's index.
    if (h.detailMeshCount < h.offMeshBase)
        return fail(std::to_string(h.detailMeshCount) + " detail meshes for " +
                    std::to_string(h.offMeshBase) + " ground polygons");
    // i counts single floats, three to a vertex, so float 7 belongs to vertex 2.
    for (int i = 0; i < 3 * h.vertCount; ++i)
        if (!std::isfinite(recordAt<float>(tile, verts, size_t(i))))
            return fail("vertex " + std::to_string(i / 3) + " is not a finite point");

    for (int p = 0; p < h.polyCount; ++p) {
        const auto poly = recordAt<dtPoly>(tile, polys, size_t(p));
        const std::string which = "polygon " + std::to_string(p);
        const bool offMeshPoly = p >= h.offMeshBase;
        if (poly.getType() != (offMeshPoly ? DT_POLYTYPE_OFFMESH_CONNECTION : DT_POLYTYPE_GROUND))
            return fail(which + " has the wrong type for its place");
        // An off-mesh polygon is a segment with two ends, a ground polygon needs three corners.
        // The upper limit is the length of verts and neis, which keeps the loop below inside them.
        if (poly.vertCount < (offMeshPoly ? 2 : 3) || poly.vertCount > DT_VERTS_PER_POLYGON)
            return fail(which + " has " + std::to_string(poly.vertCount) + " vertices");
        for (int k = 0; k < poly.vertCount; ++k) {
            if (poly.verts[k] >= h.vertCount)
                return fail(which + " names vertex " + std::to_string(poly.verts[k]) + " of " +
                            std::to_string(h.vertCount));
            // Zero means no neighbour, and DT_EXT_LINK marks an edge on the tile's border. Other
            // values are the polygon index plus one: of 10 polygons, 10 names the last and 11 is
            // refused.
            const unsigned short nei = poly.neis[k];
            if (nei != 0 && !(nei & DT_EXT_LINK) && nei > h.polyCount)
                return fail(which + " names neighbour " + std::to_string(nei - 1) + " of " +
                            std::to_string(h.polyCount) + " polygons");
        }
        if (offMeshPoly) continue;
        const auto d = recordAt<dtPolyDetail>(tile, details, size_t(p));
        // Summed in 64 bits, so a base near the 32-bit limit cannot wrap round to a small value
        // and pass.
        if (uint64_t(d.vertBase) + d.vertCount > uint64_t(h.detailVertCount) ||
            uint64_t(d.triBase) + d.triCount > uint64_t(h.detailTriCount))
            return fail("the detail mesh of " + which + " lies outside the tile's detail arrays");
        for (unsigned t = 0; t < d.triCount; ++t)
            for (int k = 0; k < 3; ++k) {
                // A detail triangle takes four bytes, three vertex indices and then flags, so k
                // stops before the fourth.
                const uint8_t v = tile[detailTris + (size_t(d.triBase) + t) * 4 + size_t(k)];
                // Low indices name the polygon's own corners and the following ones its detail
                // vertices: 5 corners and 2 detail vertices allow 0 to 6.
                if (v >= poly.vertCount + d.vertCount)
                    return fail("a detail triangle of " + which + " names vertex " + std::to_string(v) +
                                " of " + std::to_string(poly.vertCount + d.vertCount));
            }
    }
    for (int n = 0; n < h.bvNodeCount; ++n) {
        // A skip may land just past the last node but no further: at node 7 of 10, -3 is accepted
        // and -4 refused. Widening before the negation keeps the lowest int from overflowing.
        const auto node = recordAt<dtBVNode>(tile, bvNodes, size_t(n));
        // A leaf names a polygon; an inner node (negative) says how many nodes to skip.
        if (node.i >= h.polyCount || (node.i < 0 && -int64_t(node.i) > h.bvNodeCount - n))
            return fail("bounding-volume node " + std::to_string(n) + " names " + std::to_string(node.i) +
                        ", outside the tile");
    }
    for (int c = 0; c < h.offMeshConCount; ++c) {
        const auto con = recordAt<dtOffMeshConnection>(tile, offMesh, size_t(c));
        // A connection has to name a polygon from the off-mesh range, not a ground polygon.
        if (con.poly < h.offMeshBase || con.poly >= h.polyCount)
            return fail("off-mesh connection " + std::to_string(c) + " names polygon " +
                        std::to_string(con.poly));
    }
    return true;
}

} // namespace hr
