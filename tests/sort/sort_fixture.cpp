/*
 * These helpers build a database on disk, load it into the common area, run the sort engine on it
 * without the dialogue and read the resulting index back. They pass data to each other through the
 * globals ca and sortState rather than through arguments. A database therefore has to be made
 * before RunEngine, and ReadIndex splits the file by the widths of the database loaded last.
 */
#include "sort_fixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "platform/backend.h"
#include "reference_merge.h"
#include "sort/sortengine.h"
#include "sort/sortscreens.h"

namespace fs = std::filesystem;

namespace kxtest {

void MakeSortDatabase(const std::string& base, const std::vector<Field>& fields,
                      const std::vector<std::vector<std::string>>& records, int pointerWidth) {
    using namespace kx;
    kxtest::MakeDatabase(base, fields, records, pointerWidth);
    // Defaults go in before the load, so that what the load sets is not overwritten by them.
    FillCommonDefaults(ca, DefaultsOptions{});
    LoadDatabaseIntoCommonArea(base);
    ca.soundOn = ca.falseValue;
}

void SetLevels(const std::vector<Level>& levels) {
    using namespace kx::csort;
    // Level arrays count from 1, so levels[0] goes to element 1; elements beyond levelCount keep
    // their earlier values.
    sortState.levelCount = int(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        sortState.levelField[i + 1] = levels[i].field;
        sortState.levelFirst[i + 1] = levels[i].first;
        sortState.levelKeyLength[i + 1] = levels[i].length;
        sortState.levelOrder[i + 1] = levels[i].order;
    }
}

bool RunEngine(const std::vector<Level>& levels, bool pairwise) {
    using namespace kx::csort;
    SetLevels(levels);
    // A cancelled run before this one would otherwise make the result false.
    sortState.sortCancelled = false;
    OpenDataFile();
    // When PlanSort fails no merge starts, but the data file is still closed below.
    bool done = PlanSort() && (pairwise ? RunGroupsPairwise() : RunGroups());
    CloseDataFile();
    return done && !sortState.sortCancelled;
}

std::vector<Entry> ReadIndex(const std::string& base) {
    std::string bytes = ReadFile(base + ".IDX");
    std::vector<Entry> out;
    size_t k = size_t(kx::ca.indexRecordLength), p = size_t(kx::ca.indexPointerWidth);
    // A tail shorter than one entry is left out.
    for (size_t pos = 0; pos + k <= bytes.size(); pos += k)
        out.push_back({bytes.substr(pos, k - p), kx::DecodePointer(bytes.data() + pos + k - p, int(p))});
    return out;
}

std::vector<double> Pointers(const std::string& base) {
    std::vector<double> out;
    for (auto& e : ReadIndex(base)) out.push_back(e.pointer);
    return out;
}

bool Exists(const std::string& path) { return fs::exists(path); }

void UseHeadless() {
    kx::csort::ResetSortState();
    kx::csort::SetSortHost(&kx::csort::SortScreens());
    kx::plat::SetBackend(kx::plat::MakeHeadlessBackend());
    kx::plat::HeadlessClearKeys();
    kx::plat::HeadlessThrowWhenExhausted(true);
}

}  // namespace kxtest
