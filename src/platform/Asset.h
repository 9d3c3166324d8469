#pragma once
// Base of loaded resources that scene data can name (sound clips, materials, animator graphs).
#include <memory>
#include <string>

namespace hr {

class Asset {
public:
    virtual ~Asset() = default;
    const std::string& resourcePath() const { return path_; }
    void setResourcePath(std::string p) { path_ = std::move(p); }

private:
    std::string path_;
};

} // namespace hr
