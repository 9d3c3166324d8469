#pragma once
// The preference store: integers and floats kept under string keys, with defaults when absent.
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace hr {

using PrefValue = std::variant<int, float>;

class Prefs {
public:
    virtual ~Prefs() = default;

    // A key holds one kind at a time; reading it as the other kind gives the default.
    virtual int getInt(std::string_view key, int defaultValue = 0) = 0;
    virtual float getFloat(std::string_view key, float defaultValue = 0.0f) = 0;
    virtual void setInt(std::string_view key, int value) = 0;
    virtual void setFloat(std::string_view key, float value) = 0;
    virtual bool hasKey(std::string_view key) = 0;
    virtual void deleteKey(std::string_view key) = 0;
    virtual void deleteAll() = 0;
    // Every stored key with its value, sorted by key (for reports and tests).
    virtual std::map<std::string, PrefValue> all() = 0;
    // Once a frame: a store whose last write could not reach its file (another program held it)
    // tries again now and then. Nothing to do for a store that writes nowhere.
    virtual void retryPendingWrites() {}
};

// A store that lives only as long as the process: tests and throwaway runs.
class MemoryPrefs : public Prefs {
public:
    int getInt(std::string_view key, int defaultValue = 0) override;
    float getFloat(std::string_view key, float defaultValue = 0.0f) override;
    void setInt(std::string_view key, int value) override { values_[std::string(key)] = value; }
    void setFloat(std::string_view key, float value) override { values_[std::string(key)] = value; }
    bool hasKey(std::string_view key) override { return values_.count(std::string(key)) != 0; }
    void deleteKey(std::string_view key) override { values_.erase(std::string(key)); }
    void deleteAll() override { values_.clear(); }
    std::map<std::string, PrefValue> all() override { return values_; }

private:
    std::map<std::string, PrefValue> values_;
};

} // namespace hr
