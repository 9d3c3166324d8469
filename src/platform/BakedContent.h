#pragma once
// The content folder's JSON files baked when the game is built (tools/contentbake writes
// baked/content.bin beside the programs): each file's tree in a binary form that loads into the
// same nlohmann tree without reading text. Building the tree from text cost six times as many
// instructions as building it from this form (a level file: 25.8 M against 4 M). Each entry
// carries a hash of the JSON bytes it was made from, so a file changed since the bake is read as
// JSON again.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hr {

// Bumped whenever the layout below or the value encoding changes.
inline constexpr uint32_t kBakedContentVersion = 1;

// A fast 64-bit hash of bytes (eight at a time): tells a changed file from the baked one. Not for
// anything an attacker chooses.
uint64_t bytesHash(const uint8_t* data, size_t size);

// One value in the binary form, appended to `out`. Binary JSON values are refused (text JSON
// never has them).
void encodeBakedValue(const nlohmann::json& value, std::vector<uint8_t>& out);
// The value back. A payload that does not decode throws std::runtime_error starting "byte N: ",
// N counted from `base` (where the payload sits in its file).
nlohmann::json decodeBakedValue(const uint8_t* data, size_t size, uint64_t base = 0);

// The pack of every JSON file under `contentRoot`, in file-name order, the same bytes for the same
// files. A file that does not parse is left out and named in `skipped` (the game then reads it as
// JSON and reports the mistake as it always does).
std::vector<uint8_t> bakeContentPack(const std::filesystem::path& contentRoot,
                                     std::vector<std::string>* skipped = nullptr);

// A pack opened for lookups. Only its index is read at open; each lookup reads one entry.
class BakedContent {
public:
    explicit BakedContent(std::filesystem::path pack);
    ~BakedContent();
    BakedContent(const BakedContent&) = delete;
    BakedContent& operator=(const BakedContent&) = delete;

    // False when the pack is missing, of another format version or damaged; `error()` says which
    // (naming the file, and the byte where it is damaged). Every lookup then misses.
    bool usable() const { return file_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::filesystem::path& path() const { return path_; }

    enum class Miss { None, NotBaked, Changed, Damaged };
    // The tree of `file` ("Levels/Level3.json") when the pack holds it baked from exactly the
    // `sourceSize` bytes at `source` (the JSON the game has just read); otherwise nullopt, `miss`
    // says why and `why` (for Damaged) names the byte.
    std::optional<nlohmann::json> find(std::string_view file, const uint8_t* source, size_t sourceSize,
                                       Miss& miss, std::string& why);
    std::optional<nlohmann::json> find(std::string_view file, const std::vector<uint8_t>& source, Miss& miss,
                                       std::string& why) {
        return find(file, source.data(), source.size(), miss, why);
    }

private:
    struct Entry {
        uint64_t sourceHash = 0;
        uint64_t offset = 0;
        uint64_t size = 0;
        uint64_t payloadHash = 0;
    };
    bool open();

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    uint64_t fileSize_ = 0;
    std::map<std::string, Entry, std::less<>> index_;
    std::string error_;
};

} // namespace hr
