// Databases built for the sort tests and the engine run without the dialogue.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "program_runner.h"

namespace kxtest {

struct Level {
    int field;
    int first;
    int length;  // portion length (numeric and date fields: the field length)
    int order;   // 1 ascending, 0 descending
};

// Writes BASE.HDR/.DTA/.IDX (index in record order, import rule) and loads
// the database into the common area over the suite's defaults.
void MakeSortDatabase(const std::string& base, const std::vector<Field>& fields,
                      const std::vector<std::vector<std::string>>& records, int pointerWidth = 4);

// Sets the levels as the dialogue would leave them.
void SetLevels(const std::vector<Level>& levels);

// Plans and runs the sort on the common area's database; false = cancelled
// (or not enough room). pairwise: through the reference merge
// (reference_merge.h) instead of the sort's own.
bool RunEngine(const std::vector<Level>& levels, bool pairwise = false);

struct Entry {
    std::string key;
    double pointer;
};
std::vector<Entry> ReadIndex(const std::string& base);
std::vector<double> Pointers(const std::string& base);

inline void WriteTextFile(const std::string& path, const std::string& text) { kxtest::WriteFile(path, text); }
bool Exists(const std::string& path);

// A fresh sort state, kx-sort's screens as the sort's host, and a headless
// backend that throws instead of ending when the keys run out.
void UseHeadless();

}  // namespace kxtest
