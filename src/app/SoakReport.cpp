/*
 * Turns a finished soak session into text on standard output, either an aligned table or a single
 * JSON object. The totals are worked out once, ahead of the choice of format, so both forms rest
 * on the same figures. Races, menu visits and check results arrive already recorded and judged;
 * the one thing measured here is the process's peak memory. Nothing is returned, and a failed
 * check only shows up in the text.
 */
#include "app/SoakReport.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

namespace hr {

namespace {

// Both race starts and menu entries go through here, so their samples carry the same keys and can
// be compared field by field. The ordered JSON type keeps the keys in the order they are assigned.
nlohmann::ordered_json sampleJson(const SoakSample& s) {
    nlohmann::ordered_json j;
    j["rss_kb"] = s.rssKb;
    j["file_rss_kb"] = s.fileRssKb;
    j["heap_kb"] = s.heapKb;
    j["heap_system_kb"] = s.heapSystemKb;
    j["live_objects"] = s.liveObjects;
    j["live_routine_frames"] = s.liveRoutineFrames;
    j["scene_objects"] = s.sceneObjects;
    j["components"] = s.components;
    j["routines"] = s.routines;
    j["scheduled_calls"] = s.scheduledCalls;
    j["cached_files"] = s.cachedFiles;
    j["cached_templates"] = s.cachedTemplates;
    j["cached_assets"] = s.cachedAssets;
    j["parsed_files"] = s.parsedFiles;
    j["navmesh_cache"] = s.navMeshes;
    j["log_lines"] = s.logLines;
    j["audio_records"] = s.audioRecords;
    return j;
}

// "Canvas/LevelComplete/NextButton" -> "LevelComplete/NextButton"
std::string exitName(const char* button) {
    std::string b = button;
    size_t first = b.find('/');
    return first == std::string::npos ? b : b.substr(first + 1);
}

// The kernel's high-water mark for resident memory, in kB, so it also covers peaks between the
// samples. Gives 0 when the file or the line cannot be read.
long peakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

} // namespace

void printSoakReport(const SoakRun& run, const std::vector<SoakCheck>& checks, int warmup, double wall,
                     bool json) {
    const auto& records = run.races();
    std::set<int> distinct;
    for (auto& r : records)
        distinct.insert(r.level);
    std::map<std::string, int> ends;
    for (auto& r : records)
        ++ends[r.outcome];
    // Index `warmup` is the first race after the warm-up: with 10 warm-up races it is the
    // eleventh. The caller must therefore pass more finished races than `warmup`, and `warmup`
    // must not be negative.
    const SoakRace& base = records[warmup];
    const SoakRace& last = records.back();
    const long peak = peakRssKb();

    if (json) {
        nlohmann::ordered_json j;
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (auto& r : records) {
            nlohmann::ordered_json e;
            e["race"] = r.index;
            // Stays 0-based here, while the table prints level + 1: level 0 in JSON is 1 there.
            e["level"] = r.level;
            e["plan"] = soakPlanName(r.plan);
            e["outcome"] = r.outcome;
            e["exit"] = exitName(r.exit);
            e["via_menu"] = r.viaMenu;
            e["seconds"] = r.seconds;
            e["at_start"] = sampleJson(r.atStart);
            list.push_back(e);
        }
        j["races"] = list;
        nlohmann::ordered_json menus = nlohmann::ordered_json::array();
        for (auto& m : run.menus()) {
            nlohmann::ordered_json e;
            e["before_race"] = m.beforeRace;
            e["at_entry"] = sampleJson(m.atEntry);
            menus.push_back(e);
        }
        j["menus"] = menus;
        nlohmann::ordered_json s;
        s["races"] = records.size();
        s["warmup"] = warmup;
        s["levels"] = distinct.size();
        s["outcomes"] = ends;
        s["menu_visits"] = run.menus().size();
        s["simulated_seconds"] = run.simulatedSeconds();
        s["wall_seconds"] = wall;
        s["rss_kb_after_warmup"] = base.atStart.rssKb;
        // Sampled at the last race's scene load, so what that race itself went on to allocate is
        // not in it.
        s["rss_kb_at_end"] = last.atStart.rssKb;
        s["peak_rss_kb"] = peak;
        s["heap_kb_after_warmup"] = base.atStart.heapKb;
        s["heap_kb_at_end"] = last.atStart.heapKb;
        j["summary"] = s;
        nlohmann::ordered_json cj = nlohmann::ordered_json::array();
        for (auto& c : checks)
            cj.push_back({{"check", c.name}, {"ok", c.ok}, {"detail", c.detail}});
        j["checks"] = cj;
        // Dumped without indentation, which puts the whole report on one line.
        std::printf("%s\n", j.dump().c_str());
    } else {
        std::printf("%5s %5s %-9s %-15s %-26s %6s %9s %9s %6s %5s %6s %5s %5s %5s\n", "race", "level", "plan",
                    "end", "left by", "sim s", "rss", "heap", "live", "objs", "comps", "rout", "calls",
                    "files");
        for (auto& r : records) {
            const SoakSample& a = r.atStart;
            std::printf("%5d %5d %-9s %-15s %-26s %6.1f %9s %9s %6lld %5zu %6zu %5zu %5zu %5zu\n", r.index,
                        r.level + 1, soakPlanName(r.plan), r.outcome.c_str(), exitName(r.exit).c_str(),
                        r.seconds, soakMb(a.rssKb).c_str(), soakMb(a.heapKb).c_str(),
                        static_cast<long long>(a.liveObjects), a.sceneObjects, a.components, a.routines,
                        a.scheduledCalls, a.cachedFiles);
        }
        std::string endList;
        // The map is sorted by outcome name, giving for example "2 abandoned, 5 win".
        for (auto& [k, v] : ends)
            endList += (endList.empty() ? "" : ", ") + soakNum(v) + " " + k;
        std::printf("\n%zu races over %zu levels (%s), %zu visits to the main menu, warm-up %d races\n",
                    records.size(), distinct.size(), endList.c_str(), run.menus().size(), warmup);
        std::printf(
            "%.0f simulated s in %.1f wall s; resident %s after the warm-up, %s at the last race, peak %s\n",
            run.simulatedSeconds(), wall, soakMb(base.atStart.rssKb).c_str(),
            soakMb(last.atStart.rssKb).c_str(), soakMb(peak).c_str());
        for (auto& c : checks)
            std::printf("%-4s %s: %s\n", c.ok ? "ok" : "FAIL", c.name.c_str(), c.detail.c_str());
    }
}

} // namespace hr
