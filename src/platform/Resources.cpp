#include "platform/Resources.h"

#include <fstream>
#include <sstream>

#include "platform/LoadError.h"

namespace hr {

namespace fs = std::filesystem;

Resources::Resources(fs::path contentRoot) : root_(std::move(contentRoot)) {
    std::error_code ec;
    canonicalRoot_ = fs::weakly_canonical(root_, ec);
    if (ec) canonicalRoot_ = fs::absolute(root_);
}

fs::path Resources::resolve(std::string_view resourcePath, std::string_view extension) const {
    std::string p(resourcePath);
    auto refuse = [&](const char* why) -> LoadError {
        return LoadError("resource path '" + p + "' refused: " + why);
    };
    if (p.empty()) throw refuse("empty");
    if (p.find('\0') != std::string::npos) throw refuse("contains a NUL byte");
    if (p.find('\\') != std::string::npos) throw refuse("contains a backslash");
    fs::path rel(p);
    if (rel.is_absolute() || p[0] == '/' || p[0] == '~') throw refuse("absolute paths are not allowed");
    for (const auto& part : rel)
        if (part == "..") throw refuse("it climbs out with '..'");
    fs::path full = root_ / (p + std::string(extension));
    // Links inside the content tree must not lead outside it.
    std::error_code ec;
    fs::path canon = fs::weakly_canonical(full, ec);
    if (ec) throw refuse("cannot be resolved");
    auto rootStr = canonicalRoot_.string();
    auto canonStr = canon.string();
    if (canonStr.compare(0, rootStr.size(), rootStr) != 0 ||
        (canonStr.size() > rootStr.size() && canonStr[rootStr.size()] != '/'))
        throw refuse("it leads outside the content folder");
    return full;
}

std::shared_ptr<const nlohmann::json> Resources::loadJson(std::string_view relativeFile) {
    auto it = json_.find(relativeFile);
    if (it != json_.end()) return it->second;
    fs::path file = resolve(relativeFile, "");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw LoadError(std::string(relativeFile) + ": file not found in the content folder");
    std::stringstream ss;
    ss << in.rdbuf();
    std::shared_ptr<nlohmann::json> j;
    try {
        j = std::make_shared<nlohmann::json>(nlohmann::json::parse(ss.str()));
    } catch (const nlohmann::json::parse_error& e) {
        throw LoadError(std::string(relativeFile) + ": malformed JSON at byte " + std::to_string(e.byte) + ": " +
                        e.what());
    }
    ++parseCount_;
    json_.emplace(std::string(relativeFile), j);
    return j;
}

Prefab Resources::loadTemplate(std::string_view resourcePath) {
    auto it = templates_.find(resourcePath);
    if (it != templates_.end()) return Prefab(it->second);
    resolve(resourcePath, ".json"); // refuse bad paths before anything else
    std::string file = std::string(resourcePath) + ".json";
    std::shared_ptr<const nlohmann::json> j;
    try {
        j = loadJson(file);
    } catch (const LoadError& e) {
        throw LoadError("template '" + std::string(resourcePath) + "': " + e.what());
    }
    if (!j->is_object()) throw LoadError(file + ": /: a template must be one object");
    auto data = std::make_shared<TemplateData>();
    data->resourcePath = std::string(resourcePath);
    data->file = file;
    data->root = *j;
    templates_.emplace(std::string(resourcePath), data);
    return Prefab(data);
}

void Resources::registerAssetKind(std::string key, AssetLoader loader) { loaders_[std::move(key)] = std::move(loader); }

std::shared_ptr<Asset> Resources::loadAsset(std::string_view kind, std::string_view resourcePath) {
    auto it = loaders_.find(kind);
    if (it == loaders_.end()) throw LoadError("unknown asset kind '" + std::string(kind) + "'");
    return it->second(*this, std::string(resourcePath));
}

} // namespace hr
