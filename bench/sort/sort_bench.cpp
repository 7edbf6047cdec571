// Times the index sort on a generated database against GNU sort on the same
// records and keys (STATE, CITY as text, AMOUNT as a number), in one run.
//
//   kx-sort-bench --db BASE [--gnu-sort PATH] [--repeat N]
//
// BASE comes from kx-gendb. Both sorts run N times (3), the fastest run of
// each counts (the phases are those of the sort's fastest run). Prints the
// engine's phases, its peak memory, GNU sort's time and the ratio.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/system.h"
#include "sort/sortengine.h"

using namespace kx;
using namespace kx::csort;

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Fields of the generated database used as keys.
constexpr int kCity = 3, kState = 4, kAmount = 8;

std::string Field(const std::string& rec, int f) {
    int start = 0;
    for (int i = 1; i < f; ++i) start += ca.fieldLength[i];
    return rec.substr(size_t(start), size_t(ca.fieldLength[f]));
}

std::string SortText(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = char(c - 32);
        if (c == '~') c = ' ';
        if (c == '|' || c == '\n') c = ' ';
    }
    return s;
}

// One line per record: the keys as the sort sees them, then the record.
void WriteText(const std::string& path) {
    plat::RecordFile data;
    data.Open(ca.dataFileName, ca.dataRecordLength, plat::RecordFile::ReadOnly);
    std::ofstream out(path, std::ios::binary);
    std::string rec(size_t(ca.dataRecordLength), ' ');
    int64_t n = int64_t(ca.recordCount);
    for (int64_t r = 1; r <= n; ++r) {
        data.Read(r, rec.data());
        std::string amount = Field(rec, kAmount);
        size_t a = amount.find_first_not_of(' ');
        amount = a == std::string::npos ? "0" : amount.substr(a);
        out << SortText(Field(rec, kState)) << '|' << SortText(Field(rec, kCity)) << '|' << amount << '|'
            << SortText(rec.substr(0, rec.size() - 1)) << '\n';
    }
}

// Writes every dirty page back before a timed run: the set-up's files (the
// database, the text file) and the previous run's would otherwise be written
// back while the next run is timed, and more of them the larger the database.
void Settle() {
    if (std::system("sync") != 0) std::fprintf(stderr, "sync failed\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::string base, gnuSort = "sort";
    int repeat = 3;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (a == "--db" && i + 1 < argc)
            base = argv[++i];
        else if (a == "--gnu-sort" && i + 1 < argc)
            gnuSort = argv[++i];
    }
    if (base.empty()) {
        std::fprintf(stderr, "usage: kx-sort-bench --db BASE [--gnu-sort PATH] [--repeat N]\n");
        return 2;
    }
    FillCommonDefaults(ca, DefaultsOptions{});
    LoadDatabaseIntoCommonArea(base);
    ca.soundOn = ca.falseValue;
    ca.sortWorkPrefix = ca.dataPath;
    plat::SetBackend(plat::MakeHeadlessBackend());

    std::string text = base + ".bench.txt";
    WriteText(text);
    std::string original = base + ".bench.idx";
    std::string copy = "cp '" + ca.indexFileName + "' '" + original + "'";
    if (std::system(copy.c_str()) != 0) return 1;

    sortState.levelCount = 3;
    sortState.levelField = {0, kState, kCity, kAmount};
    sortState.levelFirst = {0, 1, 1, 1};
    sortState.levelKeyLength = {0, ca.fieldLength[kState], ca.fieldLength[kCity], ca.fieldLength[kAmount]};
    sortState.levelOrder = {0, orderAscending, orderAscending, orderAscending};

    double ours = 1e30, oursCpu = 0, gnu = 1e30;
    SortStats best;
    for (int run = 0; run < repeat; ++run) {
        Settle();
        double t0 = Now();
        std::clock_t c0 = std::clock();
        OpenDataFile();
        bool ok = PlanSort() && RunGroups();
        CloseDataFile();
        double t = Now() - t0;
        if (!ok) {
            std::fprintf(stderr, "sort did not complete\n");
            return 1;
        }
        if (t < ours) {
            ours = t;
            oursCpu = double(std::clock() - c0) / CLOCKS_PER_SEC;
            best = sortState.sortStats;
        }
    }
    double peakMb = double(plat::PeakMemory()) / (1 << 20);
    sortState.sortStats = best;

    std::string cmd = "LC_ALL=C '" + gnuSort + "' --parallel=1 -t'|' -k1,1 -k2,2 -k3,3n '" + text + "' > '" + text +
                      ".sorted'";
    for (int run = 0; run < repeat; ++run) {
        Settle();
        double g0 = Now();
        int rc = std::system(cmd.c_str());
        gnu = std::min(gnu, Now() - g0);
        if (rc != 0) return 1;
    }

    std::printf("records            %lld\n", (long long)ca.recordCount);
    std::printf("groups             %lld of %lld (capacity %lld), work entry %d bytes%s\n",
                (long long)sortState.groupCount, (long long)sortState.groupSize, (long long)sortState.groupCapacity,
                sortState.workEntryWidth,
                sortState.pointersOnly ? " (pointers only)" : "");
    std::printf("key cache          %lld records\n", (long long)sortState.cacheRecords);
    std::printf("load groups        %.3f s\n", sortState.sortStats.loadSeconds);
    std::printf("sort groups        %.3f s\n", sortState.sortStats.sortSeconds);
    std::printf("work-file merges   %.3f s (%lld merges, %.1f MB read, %.1f MB written)\n", sortState.sortStats.mergeSeconds,
                (long long)sortState.sortStats.merges, sortState.sortStats.workBytesRead / 1e6, sortState.sortStats.workBytesWritten / 1e6);
    std::printf("final merge/index  %.3f s\n", sortState.sortStats.indexSeconds);
    std::printf("kx sort total      %.3f s (fastest of %d)\n", ours, repeat);
    std::printf("kx sort cpu        %.3f s\n", oursCpu);
    std::printf("peak memory        %.1f MB\n", peakMb);
    std::printf("GNU sort           %.3f s (fastest of %d)\n", gnu, repeat);
    std::printf("ratio kx/GNU       %.2f\n", ours / gnu);

    // Leave the database as generated.
    std::string back = "cp '" + original + "' '" + ca.indexFileName + "' && rm -f '" + original + "' '" + text +
                       "' '" + text + ".sorted'";
    return std::system(back.c_str()) == 0 ? 0 : 1;
}
