// `horserace levels`: the difficulty curve. Every level is raced by four riders, each race in a
// process of its own (forked, as many at once as the machine has cores), and the reports are
// gathered into one table: outcome, finish time, placing and margin per rider and level.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "app/RaceCommand.h"
#include "race/RaceStandings.h"
#include "session/GameSession.h"
#include "session/InputScript.h"

namespace hr {

namespace {

// One way of racing every level. The key also names the rider's entry in each table row, so gather
// and printTable must use the same one.
struct Rider {
    const char* key;   // in --json
    std::string title; // in the table
    int horse = 0;
    double skill = 1.0;
    // Holds Run through a script for the whole race in place of the autopilot, so skill has no
    // effect.
    bool runOnly = false;
};

// One race and the child process that runs it. The pid stays -1 until start succeeds, which is how
// runJobs notices a failure; out and status are filled once the child has ended.
struct Job {
    int level = 0;
    size_t rider = 0;
    pid_t pid = -1;
    int fd = -1;
    std::string out;
    int status = 0;
};

// Level count and rider settings from the content the races will load.
bool readContent(const std::string& root, int& levels, int& bestHorse, double& sloppySkill) {
    try {
        std::ifstream scene(root + "/scenes/GamePlay.json");
        nlohmann::json s = nlohmann::json::parse(scene);
        levels = 0;
        // The level count is the length of the GameManager's leveltime list. A missing key or
        // malformed file throws and ends in the catch below; a scene without a GameManager leaves
        // 0, which returns false.
        for (const auto& o : s.at("objects"))
            for (const auto& c : o.value("components", nlohmann::json::array()))
                if (c.value("type", "") == "GameManager") levels = static_cast<int>(c.at("leveltime").size());
        std::ifstream pilot(root + "/autopilot.json");
        nlohmann::json p = nlohmann::json::parse(pilot);
        bestHorse = p.at("table").at("bestHorse").get<int>();
        sloppySkill = p.at("table").at("sloppySkill").get<double>();
        return levels > 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "error: %s: %s\n", root.c_str(), e.what());
        return false;
    }
}

// Forks a child that runs one race with its standard output turned into a pipe, and leaves the
// pipe's read end in job.fd for runJobs. When no pipe can be made, job.pid stays -1.
void start(Job& job, const Rider& rider, const Options& base, const InputScript& runOnly) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // Text still buffered here would be copied into the child and flushed into the pipe ahead of
    // the report, which would then fail to parse.
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDOUT_FILENO);
        close(fds[1]);
        // The child starts from default options and takes only the content folder and seed from
        // the caller. No preference path is passed on, so races cannot affect each other through a
        // store.
        Options o;
        o.command = "race";
        o.content = base.content;
        o.seed = base.seed;
        o.level = job.level;
        o.horse = rider.horse;
        o.json = true;
        o.autopilot = !rider.runOnly;
        o.autopilotSkill = rider.skill;
        int rc = runRace(o, rider.runOnly ? &runOnly : nullptr);
        std::fflush(stdout);
        // _exit skips the exit handlers and stream buffers inherited from the parent, hence the
        // explicit flush before it.
        _exit(rc);
    }
    // The parent must drop its copy of the write end, or reading the pipe would never reach end of
    // file. Doing it before the next start also keeps later children from inheriting it.
    close(fds[1]);
    job.pid = pid;
    job.fd = fds[0];
}

// Reduces a race report to what the table shows. With a limit of 90 and a finish time of 82.4 the
// margin is 7.6; without a finish time it is null.
nlohmann::ordered_json cell(const nlohmann::json& report) {
    nlohmann::ordered_json c;
    c["outcome"] = report.at("outcome");
    c["finish_time"] = report.at("finish_time");
    c["placing"] = report.at("placing");
    // Seconds to spare at the line: the limit less the race time at the crossing.
    if (report.at("finish_time").is_number())
        c["margin"] = report.at("time_limit").get<double>() - report.at("finish_time").get<double>();
    else
        c["margin"] = nullptr;
    return c;
}

// A win shows time, placing out of the field and margin, for instance "win 82.40 s" and "+7.6 s".
// A race that reached the line without winning shows its crossing time and placing, and any other
// shows the outcome alone.
std::string text(const nlohmann::ordered_json& c, int field) {
    char buf[96];
    std::string outcome = c["outcome"].get<std::string>();
    if (outcome == "win")
        std::snprintf(buf, sizeof buf, "win %.2f s, %s/%d, +%.1f s", c["finish_time"].get<double>(),
                      RaceStandings::ordinal(c["placing"].get<int>()).c_str(), field,
                      c["margin"].get<double>());
    else if (c["finish_time"].is_number())
        std::snprintf(buf, sizeof buf, "%s (line at %.2f s, %s)", outcome.c_str(),
                      c["finish_time"].get<double>(),
                      RaceStandings::ordinal(c["placing"].get<int>()).c_str());
    else
        std::snprintf(buf, sizeof buf, "%s", outcome.c_str());
    return buf;
}

// Runs every job, as many at once as the machine has cores; false when a race cannot be started.
bool runJobs(std::vector<Job>& jobs, const std::vector<Rider>& riders, const Options& o,
             const InputScript& runOnly) {
    // hardware_concurrency may return 0 when the count is unknown; at least one race must run for
    // the loop to advance.
    const size_t width = std::max(1u, std::thread::hardware_concurrency());
    size_t next = 0, running = 0;
    std::map<pid_t, size_t> byPid;
    while (next < jobs.size() || running > 0) {
        while (running < width && next < jobs.size()) {
            start(jobs[next], riders[jobs[next].rider], o, runOnly);
            if (jobs[next].pid < 0) {
                std::fprintf(stderr, "error: cannot start a race process\n");
                return false;
            }
            byPid[jobs[next].pid] = next;
            ++next;
            ++running;
        }
        // A report is a few hundred bytes, well inside a pipe's buffer: a child never blocks on
        // its output, so waiting for any child first and reading its pipe after is safe.
        int status = 0;
        pid_t done = waitpid(-1, &status, WNOHANG);
        if (done <= 0) done = waitpid(-1, &status, 0);
        auto it = byPid.find(done);
        // A result that matches no job leaves the running count alone and waits again.
        if (it == byPid.end()) continue;
        Job& job = jobs[it->second];
        char buf[4096];
        ssize_t n;
        // The child has exited, so its end of the pipe is closed and the loop stops at end of file
        // after the whole report.
        while ((n = read(job.fd, buf, sizeof buf)) > 0)
            job.out.append(buf, static_cast<size_t>(n));
        close(job.fd);
        job.status = status;
        // Once a child is reaped the system may reuse its pid for a later race, so the old entry
        // must go.
        byPid.erase(it);
        --running;
    }
    return true;
}

// One row a level from the races' reports, and the first rider's finish times for --reference;
// false when a race gave no report.
bool gather(std::vector<Job>& jobs, const std::vector<Rider>& riders, size_t riderCount, int levels,
            nlohmann::ordered_json& table, std::vector<double>& reference) {
    for (int level = 0; level < levels; ++level) {
        nlohmann::ordered_json row;
        row["level"] = level;
        for (size_t r = 0; r < riderCount; ++r) {
            // Must match the order in which runLevelsCommand adds the jobs: with four riders,
            // level 2 and rider 1 give index 9.
            Job& job = jobs[static_cast<size_t>(level) * riderCount + r];
            nlohmann::json report;
            try {
                report = nlohmann::json::parse(job.out);
            } catch (const std::exception&) {
                // Levels count from 0 inside and from 1 in messages and the printed table. A child
                // ended by a signal has no exit code and shows -1.
                std::fprintf(stderr, "error: level %d, rider %s: the race gave no report (exit status %d)\n",
                             level + 1, riders[r].key, WIFEXITED(job.status) ? WEXITSTATUS(job.status) : -1);
                return false;
            }
            row["time_limit"] = report.at("time_limit");
            row["field"] = report.at("field");
            row[riders[r].key] = cell(report);
            if (r == 0 && report.at("finish_time").is_number())
                reference[level] = report.at("finish_time").get<double>();
        }
        table.push_back(row);
    }
    return true;
}

bool writeReference(const Options& o, const std::vector<double>& reference) {
    nlohmann::ordered_json ref;
    ref["about"] = "finish times of the autopilot on horse 0, seed " + std::to_string(o.seed) +
                   "; written by horserace levels --reference, read by levelgen for the medal times";
    ref["finish_times"] = reference;
    std::ofstream out(o.reference, std::ios::binary);
    out << ref.dump(1) << "\n";
    if (!out) {
        std::fprintf(stderr, "error: %s: cannot be written\n", o.reference.c_str());
        return false;
    }
    return true;
}

// Prints a Markdown table with two fixed columns and one for each rider; the separator row must
// have as many cells as the header.
void printTable(const nlohmann::ordered_json& table, const std::vector<Rider>& riders) {
    std::printf("| level | limit |");
    for (const Rider& r : riders)
        std::printf(" %s |", r.title.c_str());
    std::printf("\n|---|---|");
    for (size_t r = 0; r < riders.size(); ++r)
        std::printf("---|");
    std::printf("\n");
    for (const auto& row : table) {
        int field = row["field"].get<int>();
        std::printf("| %d | %.0f s |", row["level"].get<int>() + 1, row["time_limit"].get<double>());
        for (const Rider& r : riders)
            std::printf(" %s |", text(row[r.key], field).c_str());
        std::printf("\n");
    }
}

} // namespace

// Reads the content, races every level with every chosen rider, then writes the reference file,
// the table or both. Returns 2 when neither is asked for and 1 when a step fails.
int runLevelsCommand(const Options& o) {
    if (!o.table && o.reference.empty()) {
        std::fprintf(stderr, "horserace levels: give --table, --reference FILE or both\n");
        return 2;
    }
    std::string root = GameSession::findContentRoot(o.content);
    int levels = 0, bestHorse = 0;
    double sloppySkill = 0.5;
    if (!readContent(root, levels, bestHorse, sloppySkill)) return 1;
    // The first rider must remain the autopilot on horse 0: a run with only --reference races no
    // other, gather takes the reference times from index 0, and the file's "about" text describes
    // that rider.
    const std::vector<Rider> riders = {
        {"autopilot", "(a) autopilot, horse 0", 0, 1.0, false},
        {"best_horse", "(b) autopilot, horse " + std::to_string(bestHorse), bestHorse, 1.0, false},
        {"sloppy", "(c) sloppy, skill " + nlohmann::json(sloppySkill).dump(), 0, sloppySkill, false},
        {"run_only", "(d) Run held only", 0, 1.0, true},
    };
    const size_t riderCount = o.table ? riders.size() : 1;
    InputScript runOnly = InputScript::parse(R"({"actions": [{"at": 0, "hold": "Run"}]})", "run-only");

    std::vector<Job> jobs;
    for (int level = 0; level < levels; ++level)
        for (size_t r = 0; r < riderCount; ++r) {
            Job& job = jobs.emplace_back();
            job.level = level;
            job.rider = r;
        }
    if (!runJobs(jobs, riders, o, runOnly)) return 1;

    nlohmann::ordered_json table = nlohmann::ordered_json::array();
    // A level the first rider does not finish keeps 0 here.
    std::vector<double> reference(static_cast<size_t>(levels), 0.0);
    if (!gather(jobs, riders, riderCount, levels, table, reference)) return 1;
    if (!o.reference.empty() && !writeReference(o, reference)) return 1;
    // printTable reads a column for every rider, and those exist only when --table was given.
    if (!o.table) return 0;
    if (o.json) {
        std::printf("%s\n", table.dump().c_str());
        return 0;
    }
    printTable(table, riders);
    return 0;
}

} // namespace hr
