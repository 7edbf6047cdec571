// Databases and a scripted user for the search engine's tests.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "program_runner.h"
#include "search/csrch.h"

namespace srchtest {

using kxtest::Field;

// Writes BASE.HDR/.DTA/.IDX (index in record order), loads it into the
// common area over the suite's defaults and opens its files.
void OpenDatabase(const std::string& base, const std::vector<Field>& fields,
                  const std::vector<std::vector<std::string>>& records, int pointerWidth = 4);
void CloseDatabase();

// The index entries of a database: key parts and pointer.
struct Entry {
    std::string key;
    double pointer;
};
std::vector<Entry> ReadIndex(const std::string& base, int entryLength, int pointerWidth);
// Data record r (from 1) of a data file with records of length len.
std::string Record(const std::string& dataPath, int len, int64_t r);

// Answers the engine's questions from queues and records what it was told.
class ScriptedHost : public kx::csrch::SearchHost {
public:
    std::deque<int> decisions;           // for DecidePair; empty: decisionNone
    std::deque<kx::csrch::Confirm> confirms;  // for ConfirmRecord; empty: Yes
    int64_t cancelAtStep = -1;           // Step number (from 1) that cancels
    int steps = 0;
    int pairsAsked = 0;
    std::vector<std::pair<int64_t, int64_t>> pairs;  // record numbers asked about
    std::vector<std::string> screenLines;
    std::vector<std::string> errors;
    int changes = 0;

    bool Step(int64_t, int64_t) override { return ++steps == cancelAtStep; }
    int DecidePair(const std::string&, int64_t l, const std::string&, int64_t r) override;
    kx::csrch::Confirm ConfirmRecord(int64_t, int64_t) override;
    void ScreenLine(const std::string& line) override { screenLines.push_back(line); }
    void Changed() override { ++changes; }
    void SelectionError(const std::string& m) override { errors.push_back(m); }
};

}  // namespace srchtest
