// kx: the suite's jobs from the command line. Every subcommand hands its
// job to the engine the menus use; this layer only reads arguments, opens
// the database and reports.
#pragma once
#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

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
    bool json = false, yes = false, eval = false, flip = false, bom = false, noHeadings = false;
    bool noQuotes = false, lines = false, keepBlanks = false, show = false;
    int width = -1;
    // the search jobs
    std::vector<std::string> by, set;
    std::string deleteWhich, list;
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

// A progress line on stderr, only when it is a terminal (and not quiet),
// redrawn at most five times a second; cleared at the end.
class Progress {
public:
    Progress(const char* command, int64_t total, bool quiet);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
    void At(int64_t n);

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

// kx help TOPIC: the text, or "" for an unknown topic.
std::string HelpTopic(const std::string& topic);
std::vector<std::string> HelpTopics();

}  // namespace kx::cli
