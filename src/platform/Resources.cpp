#include "platform/Resources.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <typeinfo>

#include "platform/BakedContent.h"
#include "platform/LoadError.h"
#include "platform/TextEscape.h"

namespace hr {

namespace fs = std::filesystem;

// What may be read at all, before anything is opened: a FIFO or a device would block the open or
// the read forever, and a file larger than its kind ever is (a sparse one of 64 GB, say) would
// only exhaust memory. A path the file system does not know is left to the source (a phone's
// packed assets are not files). One stat() tells the kind and the size.
static FileRead checkReadable(const fs::path& file, size_t maxBytes, std::string* why, bool& onDisk) {
    onDisk = false;
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FileRead::Ok : FileRead::Missing;
    if (S_ISDIR(st.st_mode)) return FileRead::Missing;
    auto refuse = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return FileRead::Unreadable;
    };
    if (!S_ISREG(st.st_mode)) return refuse("is not a regular file");
    const auto size = uintmax_t(st.st_size);
    if (size > maxBytes)
        return refuse("is " + std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
                      " a file of this kind may have");
    onDisk = true;
    return FileRead::Ok;
}

namespace {

// The checks and the read of readFileHead(), into the room `into(n)` gives for the n bytes to come.
template <class Room>
FileRead readFileInto(const fs::path& file, size_t headBytes, uint64_t& fileSize, const FileSource& source,
                      size_t maxBytes, std::string* why, Room&& into) {
    fileSize = 0;
    if (why) why->clear();
    bool onDisk = false;
    if (const FileRead checked = checkReadable(file, maxBytes, why, onDisk); checked != FileRead::Ok)
        return checked;

    std::unique_ptr<FileReader> in = source.open(file);
    std::error_code ec;
    // (A regular file a moment ago: asking again whether it is a folder is a system call a file.)
    if (!in || (!onDisk && fs::is_directory(file, ec))) return FileRead::Missing;
    const int64_t size = in->size();
    if (size < 0) return FileRead::Unreadable;
    if (static_cast<uintmax_t>(size) > maxBytes) { // grew since the check
        if (why) *why = "grew past the size a file of this kind may have while being read";
        return FileRead::Unreadable;
    }
    fileSize = uint64_t(size);
    const size_t n = std::min(static_cast<size_t>(size), headBytes);
    uint8_t* at = into(n);
    if (n > 0 && in->read(at, n) != n) return FileRead::Unreadable;
    return FileRead::Ok;
}

} // namespace

FileRead readWholeFile(const fs::path& file, std::vector<uint8_t>& bytes, const FileSource& source,
                       size_t maxBytes, std::string* why) {
    uint64_t size = 0;
    return readFileHead(file, bytes, SIZE_MAX, size, source, maxBytes, why);
}

FileRead readFileHead(const fs::path& file, std::vector<uint8_t>& bytes, size_t headBytes, uint64_t& fileSize,
                      const FileSource& source, size_t maxBytes, std::string* why) {
    bytes.clear();
    return readFileInto(file, headBytes, fileSize, source, maxBytes, why, [&](size_t n) {
        bytes.resize(n);
        return bytes.data();
    });
}

int jsonNesting(const uint8_t* text, size_t size, int limit) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < size && deepest <= limit; ++i) {
        const uint8_t c = text[i];
        if (inString) {
            if (c == '\\')
                ++i; // the escaped character cannot end the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

namespace {

struct ContentText {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    const uint8_t* data() const { return bytes.get(); }
};

// One content file read whole; `name` is how messages call it. Into memory not cleared first, as
// every byte is read over: clearing the 400 kB of JSON a race's start reads was 0.5 M instructions.
ContentText readContentFile(const FileSource& source, const fs::path& file, std::string_view name) {
    ContentText text;
    std::string why;
    uint64_t size = 0;
    const FileRead got =
        readFileInto(file, SIZE_MAX, size, source, kMaxContentFileBytes, &why, [&](size_t n) {
            text.bytes = std::make_unique_for_overwrite<uint8_t[]>(n);
            text.size = n;
            return text.bytes.get();
        });
    switch (got) {
    case FileRead::Missing:
        throw LoadError(std::string(name) + ": file not found in the content folder");
    case FileRead::Unreadable:
        throw LoadError(std::string(name) + ": " + (why.empty() ? "cannot be read" : why));
    case FileRead::Ok:
        break;
    }
    return text;
}

nlohmann::json parseJsonText(const ContentText& text, std::string_view name) {
    if (jsonNesting(text.data(), text.size) > kMaxJsonNesting)
        throw LoadError(std::string(name) + ": nests deeper than " + std::to_string(kMaxJsonNesting) +
                        " levels");
    try {
        return nlohmann::json::parse(text.data(), text.data() + text.size);
    } catch (const nlohmann::json::parse_error& e) {
        throw LoadError(std::string(name) + ": malformed JSON at byte " + std::to_string(e.byte) + ": " +
                        e.what());
    } catch (const nlohmann::json::exception& e) {
        // A number too large for a double is refused as out_of_range, not as a parse error.
        throw LoadError(std::string(name) + ": malformed JSON: " + e.what());
    }
}

} // namespace

Resources::Resources(fs::path contentRoot) : root_(std::move(contentRoot)) {
    std::error_code ec;
    canonicalRoot_ = fs::weakly_canonical(root_, ec);
    if (ec) canonicalRoot_ = fs::absolute(root_);
}

void Resources::setFileSource(std::shared_ptr<const FileSource> source) {
    files_ = source ? std::move(source) : std::make_shared<const PlainFileSource>();
    clearCache(); // what was read through the old source is not this source's content
}

fs::path Resources::resolve(std::string_view resourcePath, std::string_view extension) const {
    std::string p(resourcePath);
    auto refuse = [&](const char* why) -> LoadError {
        // Control bytes are spelled out: a NUL would cut the message short, a newline split it.
        return LoadError("resource path '" + oneLine(p) + "' refused: " + why);
    };
    if (p.empty()) throw refuse("empty");
    if (p.find('\0') != std::string::npos) throw refuse("contains a NUL byte");
    if (p.find('\\') != std::string::npos) throw refuse("contains a backslash");
    if (p[0] == '/' || p[0] == '~') throw refuse("absolute paths are not allowed");
    // A component ".." anywhere, between slashes (however many) or at either end.
    for (size_t at = 0; at <= p.size();) {
        const size_t end = std::min(p.find('/', at), p.size());
        if (p.compare(at, end - at, "..") == 0) throw refuse("it climbs out with '..'");
        at = end + 1;
    }
    std::string full = root_.native();
    if (!full.empty() && full.back() != '/') full += '/';
    full += p;
    full += extension;
    // Links inside the content tree must not lead outside it.
    std::error_code ec;
    const std::string canon = canonicalFile(full, ec);
    if (ec) throw refuse("cannot be resolved");
    const std::string& rootStr = canonicalRoot_.native();
    if (canon.compare(0, rootStr.size(), rootStr) != 0 ||
        (canon.size() > rootStr.size() && canon[rootStr.size()] != '/'))
        throw refuse("it leads outside the content folder");
    return fs::path(std::move(full));
}

std::string Resources::canonicalFile(const std::string& full, std::error_code& ec) const {
    const size_t slash = full.rfind('/');
    const std::string_view name =
        slash == std::string::npos ? std::string_view(full) : std::string_view(full).substr(slash + 1);
    struct stat st {};
    const bool link =
        ::lstat(full.c_str(), &st) == 0 ? S_ISLNK(st.st_mode) : errno != ENOENT && errno != ENOTDIR;
    // A link, a name that is no file's (empty, ".", ".."), a folder spelt with doubled slashes, or
    // a file the system cannot tell about: resolved whole, as weakly_canonical() does it.
    if (link || slash == std::string::npos || name.empty() || name == "." || name == ".." ||
        full.find("//") != std::string::npos)
        return fs::weakly_canonical(fs::path(full), ec).native();
    const std::string_view folder = std::string_view(full).substr(0, slash);
    auto it = canonicalFolders_.find(folder);
    if (it == canonicalFolders_.end()) {
        fs::path canon = fs::weakly_canonical(fs::path(folder), ec);
        if (ec) return {};
        it = canonicalFolders_.emplace(std::string(folder), std::move(canon).native()).first;
    }
    ec.clear();
    std::string canon = it->second;
    if (canon.empty() || canon.back() != '/') canon += '/';
    canon += name;
    return canon;
}

void Resources::useBakedContent(std::shared_ptr<BakedContent> pack, BakedNote note) {
    baked_ = std::move(pack);
    bakedNote_ = std::move(note);
    if (baked_ && !baked_->usable()) {
        if (bakedNote_) bakedNote_(baked_->error() + ": reading the content's JSON", true);
        baked_.reset();
    }
}

nlohmann::json Resources::readTree(std::string_view relativeFile) {
    const ContentText text = readContentFile(*files_, resolve(relativeFile, ""), relativeFile);
    ++parseCount_;
    if (baked_) {
        BakedContent::Miss miss = BakedContent::Miss::None;
        std::string why;
        if (std::optional<nlohmann::json> tree =
                baked_->find(relativeFile, text.data(), text.size, miss, why)) {
            ++bakedCount_;
            fromPack_.emplace(relativeFile);
            return std::move(*tree);
        }
        if (bakedNote_) {
            const std::string pack = baked_->path().filename().string();
            switch (miss) {
            case BakedContent::Miss::NotBaked:
                bakedNote_(std::string(relativeFile) + ": read as JSON (not in " + pack + ")", false);
                break;
            case BakedContent::Miss::Changed:
                bakedNote_(std::string(relativeFile) + ": read as JSON (changed since " + pack + " was made)",
                           false);
                break;
            case BakedContent::Miss::Damaged:
            case BakedContent::Miss::None:
                bakedNote_(why + ": reading " + std::string(relativeFile) + " as JSON", true);
                break;
            }
        }
    }
    return parseJsonText(text, relativeFile);
}

void Resources::adoptBakedTrees(Resources&& other) {
    const FileSource &mine = *files_, &theirs = *other.files_;
    if (!baked_ || !other.baked_ || other.baked_->path() != baked_->path() || other.root_ != root_ ||
        typeid(mine) != typeid(theirs))
        return;
    for (const std::string& file : other.fromPack_) {
        auto it = other.json_.find(file);
        if (it == other.json_.end() || json_.count(file)) continue;
        json_.emplace(file, it->second);
        fromPack_.insert(file);
    }
    other.clearCache();
}

std::shared_ptr<const nlohmann::json> Resources::loadJson(std::string_view relativeFile) {
    auto it = json_.find(relativeFile);
    if (it != json_.end()) return it->second;
    auto j = std::make_shared<const nlohmann::json>(readTree(relativeFile));
    json_.emplace(std::string(relativeFile), j);
    return j;
}

Prefab Resources::loadTemplate(std::string_view resourcePath) {
    auto it = templates_.find(resourcePath);
    if (it != templates_.end()) return Prefab(it->second);
    resolve(resourcePath, ".json"); // refuse bad paths before anything else
    std::string file = std::string(resourcePath) + ".json";
    auto data = std::make_shared<TemplateData>();
    auto parsed = json_.find(file);
    try {
        if (parsed != json_.end()) {
            data->root = *parsed->second; // read as plain JSON before
        } else {
            data->root = readTree(file);
        }
    } catch (const LoadError& e) {
        throw LoadError("template '" + std::string(resourcePath) + "': " + e.what());
    }
    if (!data->root.is_object()) throw LoadError(file + ": /: a template must be one object");
    data->resourcePath = std::string(resourcePath);
    data->file = file;
    templates_.emplace(std::string(resourcePath), data);
    // The template's tree is the file's parsed JSON too: parsed once, held once (level files are
    // large, and copying the tree cost as much as a tenth of a gameplay load).
    if (parsed == json_.end()) json_.emplace(file, std::shared_ptr<const nlohmann::json>(data, &data->root));
    return Prefab(data);
}

void Resources::registerAssetKind(std::string key, AssetLoader loader) {
    loaders_[std::move(key)] = std::move(loader);
}

std::shared_ptr<Asset> Resources::loadAsset(std::string_view kind, std::string_view resourcePath) {
    auto it = loaders_.find(kind);
    if (it == loaders_.end()) throw LoadError("unknown asset kind '" + std::string(kind) + "'");
    return it->second(*this, std::string(resourcePath));
}

} // namespace hr
