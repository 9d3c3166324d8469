#pragma once
// Content files by resource path, confined to the content root, parsed once and cached.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Asset.h"
#include "platform/FileSource.h"
#include "platform/Prefab.h"

namespace hr {

class BakedContent;

// A content file read whole in one call (a character at a time cost a fifth of a level's load).
// Missing (or a folder) and unreadable are told apart for the callers' messages. The bytes come
// through `source` (content reads pass their Resources' source, see Resources::readFile). A file
// that is on the file system is read only when it is a regular file of at most `maxBytes`; for
// any other refusal `why` (when given) says what it is.
enum class FileRead { Ok, Missing, Unreadable };
// JSON content and baked navigation meshes (the largest level is under 300 kB).
inline constexpr size_t kMaxContentFileBytes = size_t{16} << 20;
// Sound clips (the longest shipped clip is 350 kB; a minute of 48 kHz stereo is 11 MB).
inline constexpr size_t kMaxClipFileBytes = size_t{64} << 20;
FileRead readWholeFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes,
                       const FileSource& source = PlainFileSource{}, size_t maxBytes = kMaxContentFileBytes,
                       std::string* why = nullptr);
// The first `headBytes` of such a file (all of it when it is shorter), under the same checks;
// `fileSize` is the length of the whole file.
FileRead readFileHead(const std::filesystem::path& file, std::vector<uint8_t>& bytes, size_t headBytes,
                      uint64_t& fileSize, const FileSource& source, size_t maxBytes, std::string* why);

// JSON nested deeper than this is refused before it is parsed: copying or printing a value recurses
// once per level, so a file of 50,000 nested lists would run the stack out on those paths. The
// game's content nests fewer than twenty levels.
inline constexpr int kMaxJsonNesting = 256;
// The deepest nesting of arrays and objects in `text` (strings skipped), stopping once past `limit`.
int jsonNesting(const uint8_t* text, size_t size, int limit = kMaxJsonNesting);

class Resources {
public:
    explicit Resources(std::filesystem::path contentRoot);

    const std::filesystem::path& root() const { return root_; }

    // Every content read goes through this source: plain files unless a front end installs its
    // own (the SDL one, which also opens a phone app's packed assets). Install it before loading.
    void setFileSource(std::shared_ptr<const FileSource> source);
    const FileSource& fileSource() const { return *files_; }
    // For what reads content later, past the Resources' own life (a clip's samples).
    std::shared_ptr<const FileSource> sharedFileSource() const { return files_; }
    // readWholeFile() through this source, for the asset loaders.
    FileRead readFile(const std::filesystem::path& file, std::vector<uint8_t>& bytes,
                      size_t maxBytes = kMaxContentFileBytes, std::string* why = nullptr) const {
        return readWholeFile(file, bytes, *files_, maxBytes, why);
    }

    // JSON files are taken from `pack` where it holds them baked from the very bytes on disk;
    // each one read as JSON instead gets one line through `note` (naming the file and why), with
    // `damaged` set when the pack itself is at fault. A pack that cannot be used is noted once.
    using BakedNote = std::function<void(const std::string& line, bool damaged)>;
    void useBakedContent(std::shared_ptr<BakedContent> pack, BakedNote note);
    size_t bakedFileCount() const { return bakedCount_; }
    // Takes over the trees `other` (a Resources of the same content folder that read ahead, such
    // as the --level check before the session) decoded from the same pack: they are the trees this
    // one would decode. What `other` parsed from text is left, so it is read, and noted, again.
    void adoptBakedTrees(Resources&& other);

    // The file for a resource path such as "Levels/Level3" + ".json". A path that is absolute,
    // climbs with "..", or leads outside the root through a link is refused with a LoadError.
    std::filesystem::path resolve(std::string_view resourcePath, std::string_view extension) const;

    // "Levels/Level3" -> content/Levels/Level3.json, whose top value is one object.
    Prefab loadTemplate(std::string_view resourcePath);
    // A JSON file under the root, by its relative file name ("scenes/GamePlay.json").
    std::shared_ptr<const nlohmann::json> loadJson(std::string_view relativeFile);

    // Asset kinds register a loader under the key scene data uses for them ("clip", "material").
    using AssetLoader = std::function<std::shared_ptr<Asset>(Resources&, const std::string& path)>;
    void registerAssetKind(std::string key, AssetLoader loader);
    std::shared_ptr<Asset> loadAsset(std::string_view kind, std::string_view resourcePath);

    template <class A>
    std::shared_ptr<A> cachedAsset(std::string_view kind, const std::string& path,
                                   const std::function<std::shared_ptr<A>()>& make) {
        std::string key = std::string(kind) + ":" + path;
        auto it = assets_.find(key);
        if (it != assets_.end()) return std::dynamic_pointer_cast<A>(it->second);
        std::shared_ptr<A> a = make();
        a->setResourcePath(path);
        assets_[key] = a;
        return a;
    }

    size_t parsedFileCount() const { return parseCount_; }
    // Entries held by the caches (leak checks: bounded by the distinct files a run has used).
    size_t cachedFileCount() const { return json_.size(); }
    size_t cachedTemplateCount() const { return templates_.size(); }
    size_t cachedAssetCount() const { return assets_.size(); }
    // Forget parsed files (tools and tests that rewrite content while running).
    void clearCache() {
        json_.clear();
        fromPack_.clear();
        canonicalFolders_.clear();
        templates_.clear();
        assets_.clear();
    }

private:
    std::filesystem::path root_;
    std::filesystem::path canonicalRoot_;
    std::shared_ptr<const FileSource> files_ = std::make_shared<const PlainFileSource>();
    std::map<std::string, std::shared_ptr<const nlohmann::json>, std::less<>> json_;
    std::map<std::string, std::shared_ptr<const TemplateData>, std::less<>> templates_;
    std::map<std::string, std::shared_ptr<Asset>, std::less<>> assets_;
    std::map<std::string, AssetLoader, std::less<>> loaders_;
    size_t parseCount_ = 0;
    std::shared_ptr<BakedContent> baked_;
    BakedNote bakedNote_;
    size_t bakedCount_ = 0;
    // The files of `json_` whose trees came from the pack.
    std::set<std::string, std::less<>> fromPack_;

    // Content folders as weakly_canonical() gives them, by their path under the root.
    mutable std::map<std::string, std::string, std::less<>> canonicalFolders_;

    // weakly_canonical() of a file under the root with its folder's part remembered: resolving a
    // path asks the file system about each of its components, a dozen system calls a file (650 of
    // the 2,100 a race's start made). A file that is itself a link is resolved whole every time.
    // Plain strings: splitting each path into its components again and again was a third of the
    // instructions of resolving one.
    std::string canonicalFile(const std::string& full, std::error_code& ec) const;
    // A content file's tree: from the pack when it matches, else parsed.
    nlohmann::json readTree(std::string_view relativeFile);
};

} // namespace hr
