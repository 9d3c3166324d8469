/*
 * Loads a navigation mesh baked ahead of time in place of baking it here. installBakedFile takes
 * the path from bakedFile, reads the file into memory, has checkBakedData walk it front to back,
 * compares the stored key with that of the current bake input, and only then calls install. The
 * order matters, because the key means nothing until the check has passed. When reading, checking
 * or installing fails, the reason is logged or reported and false is returned.
 */
#include "platform/NavMesh.h"
// Baked files: the checks a file read from content passes before Detour sees it, and reading the
// file a NavSurface names.
#include <DetourNavMesh.h>

#include <filesystem>

#include "platform/Engine.h"
#include "platform/LoadError.h"
#include "platform/Log.h"
#include "platform/NavFileCheck.h"
#include "platform/NavMeshInternal.h"
#include "platform/NavSurface.h"
#include "platform/Scene.h"

namespace hr {

using namespace navmesh;

namespace {

// Bytes of a Detour tile whose header holds these counts (dtNavMesh::addTile's layout); -1 when
// a count is negative.
int64_t detourTileSize(const dtMeshHeader& h) {
    // Negative counts are refused first: in the sum below one could cancel against a larger count
    // and still give the expected size.
    const int counts[] = {h.vertCount,       h.polyCount,      h.maxLinkCount, h.detailMeshCount,
                          h.detailVertCount, h.detailTriCount, h.bvNodeCount,  h.offMeshConCount};
    for (int c : counts)
        if (c < 0) return -1;
    // Rounds each array up to four bytes in 64-bit arithmetic: 13 bytes take 16, 16 stay 16, and a
    // huge count cannot wrap round to a small size.
    auto part = [](int64_t count, size_t each) { return (count * int64_t(each) + 3) & ~int64_t(3); };
    return part(1, sizeof(dtMeshHeader)) + part(h.vertCount, sizeof(float) * 3) +
           part(h.polyCount, sizeof(dtPoly)) + part(h.maxLinkCount, sizeof(dtLink)) +
           part(h.detailMeshCount, sizeof(dtPolyDetail)) + part(h.detailVertCount, sizeof(float) * 3) +
           part(h.detailTriCount, 4) + part(h.bvNodeCount, sizeof(dtBVNode)) +
           part(h.offMeshConCount, sizeof(dtOffMeshConnection));
}

} // namespace

// ---- baked files ----

bool NavigationSystem::checkBakedData(const std::vector<uint8_t>& bytes, uint64_t& key, std::string& error) {
    // Reads go in file order, each after a test that its bytes are there. key is written once the
    // header is accepted, so it can be set even when the result is false.
    Reader rd{bytes};
    // A short file says where it ends.
    auto shortAt = [&](uint64_t need, const std::string& what) {
        // need is 64 bits wide, so a tile size near 4 GB cannot wrap the sum.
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
    // Slots times polygons may reach 4194304, or 22 bits: 1024 slots of 4096 polygons meet that
    // limit exactly. Detour packs tile index, polygon index and a salt into one reference, so
    // larger products leave fewer bits for the salt.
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
        // The data begins after the 4-byte size read next. The first tile's header starts at 24 +
        // 28 = 52, so its data is at 52 + 8 + 4 = 64.
        const size_t at = rd.pos + 4;
        const uint32_t size = rd.u32();
        if (shortAt(size, tile() + ", which declares " + std::to_string(size) + " bytes")) return false;
        // Detour reads a tile by the counts in its header: they must describe exactly its bytes.
        dtMeshHeader h;
        bool fits = size >= sizeof h;
        if (fits) {
            std::memcpy(&h, bytes.data() + at, sizeof h);
            // The order matters: detourTileSize gives -1 for a negative count, which never equals
            // size, so polyCount is known not to be negative when it is cast.
            fits = h.magic == DT_NAVMESH_MAGIC && h.version == DT_NAVMESH_VERSION &&
                   detourTileSize(h) == size && static_cast<uint32_t>(h.polyCount) <= maxPolys;
        }
        if (!fits) {
            error = tile() + " at byte " + std::to_string(at) + " is not a Detour tile of " +
                    std::to_string(size) + " bytes";
            return false;
        }
        if (!checkDetourTileIndices(bytes.data() + at, size, tile() + " at byte " + std::to_string(at),
                                    error))
            return false;
        rd.pos += size;
    }
    if (shortAt(4, "the obstacle list")) return false;
    const uint32_t obstacles = rd.u32();
    for (uint32_t k = 0; k < obstacles; ++k) {
        // rd.pos never passes the end, so left cannot wrap. With 20 bytes left, n = 2 needs
        // exactly the 16 after the count and fits; n = 3 does not.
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
    // The hash starts after the 24-byte header, which holds the hash itself. Magic and format were
    // compared above, and installBakedFile compares the key.
    check.bytes(bytes.data() + 24, bytes.size() - 24);
    if (check.h != bodyHash) {
        error = "its checksum does not match its " + std::to_string(bytes.size()) +
                " bytes (the file was changed)";
        return false;
    }
    return true;
}

// The first active surface in list order that names a file wins; an empty result means none does.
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
    const FileRead read = scene_.engine().resources().readFile(file, *raw);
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
    // An intact file can still be outdated: the key ties it to the geometry and settings it was
    // baked from.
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
    // Remembered and counted only after install succeeded, so a refused file changes neither.
    rememberBake(key, bytes);
    ++fileLoads_;
    return true;
}

} // namespace hr
