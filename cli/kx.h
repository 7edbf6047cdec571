// kx: the suite's jobs from the command line. Every subcommand hands its
// job to the engine the menus use; this layer only reads arguments, opens
// the database and reports.
#pragma once
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/db/dbfiles.h"
#include "formula/formula.h"

namespace kx::cli {

// The exit codes every subcommand keeps to.
enum Exit : int {
    exitDone = 0,
    exitNothing = 1,   // nothing matched or changed
    exitUsage = 2,     // bad usage or bad input
    exitRejects = 3,   // done, with rejects written to NAME.BAD
    exitFile = 4,      // a file or lock problem
};

// What the command line asked for, filled by the option table.
struct Args {
    std::string database, second, layout, input, output = "-", format, fields, where, separator = ",";
    std::string today, topic, generate;
    std::string report, pages;  // kx report: the format, FROM-TO
    bool json = false, yes = false, eval = false, flip = false, bom = false, noHeadings = false;
    bool noQuotes = false, lines = false, keepBlanks = false, show = false;
    int width = -1;
    // the search jobs
    std::vector<std::string> by, set;
    std::vector<std::string> newFields;
    std::string table;  // sqlite: the table written or read  // kx clone --new NAME:LENGTH
    std::string deleteWhich, list;  // `by` also holds kx sort's levels
    bool dryRun = false, comparedOnly = false;
};

// The option table: parsing, --help, the man page and the completions
// are all made from it.
void BuildApp(CLI::App& app, Args& args);

// The man page and the shell completions of the table.
std::string ManPage(const CLI::App& app);
std::string BashCompletion(const CLI::App& app);
std::string ZshCompletion(const CLI::App& app);
std::string FishCompletion(const CLI::App& app);

// A message on stderr: "kx COMMAND: text".
void Say(const char* command, const std::string& text);

// The summary of --json: one object on stdout, with the time taken.
class Summary {
public:
    explicit Summary(const char* command) : start_(std::chrono::steady_clock::now()) { j_["command"] = command; }
    nlohmann::json& operator[](const char* key) { return j_[key]; }
    int Done(bool wanted, int code) {
        if (wanted) {
            j_["exit"] = code;
            j_["seconds"] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
            std::fflush(stdout);
            std::cout << j_.dump() << "\n";
            std::cout.flush();
        }
        return code;
    }

private:
    std::chrono::steady_clock::time_point start_;
    nlohmann::json j_;
};

// A yes/no question on the terminal; without one, --yes is the answer.
bool Confirm(const char* command, const std::string& question, bool yes);
// The database of a job into the common area, as kx-exp --db opens it (an
// interrupted change rolled back first).
void OpenIntoCommonArea(const std::string& name);
// The field named (case and blanks ignored) or numbered; 0 when none.
int FieldOf(const DbLayout& layout, const std::string& text);
// The record selection of --where; false (message given) when it has an error.
bool CompileWhere(const char* command, const std::string& text, FormulaPtr& out);

// A progress line on stderr, only when it is a terminal (and not quiet),
// redrawn at most five times a second; cleared at the end.
class Progress {
public:
    Progress(const char* command, int64_t total, bool quiet);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    // Cheap to call for every record: the clock is read every 1024th.
    void At(int64_t n);
    // For callers that report seldom: the clock is read at every call.
    void Update(int64_t n);

private:
    const char* command_;
    int64_t total_;
    bool on_, shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// The subcommands (jobs.cpp, search.cpp); each returns its exit code.
int Info(const Args& a);
int Check(const Args& a);
int New(const Args& a);
int Undo(const Args& a);
int Query(const Args& a);
int Export(const Args& a);
int Import(const Args& a);
int Clone(const Args& a);
int Dupes(const Args& a);
int Replace(const Args& a);
int Delete(const Args& a);
int Report(const Args& a);
int Sort(const Args& a);

// kx help TOPIC: the text, or "" for an unknown topic.
std::string HelpTopic(const std::string& topic);
std::vector<std::string> HelpTopics();

}  // namespace kx::cli
