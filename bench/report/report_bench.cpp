// Prints a report format over a database to a disk file, headless, as the
// report program's print step does: kx-rpt-bench BASE REPORT.REP OUT
// The printer codes are left out and the last page is not ended, so the file
// holds the report lines alone; prints the seconds of the run on stdout.
#include <chrono>
#include <cstdio>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "platform/backend.h"
#include "platform/errors.h"
#include "report/design.h"
#include "report/engine.h"
#include "report/output.h"

using namespace kx;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: kx-rpt-bench BASE REPORT.REP OUT\n", stderr);
        return 2;
    }
    try {
        plat::SetBackend(plat::MakeHeadlessBackend());
        FillCommonDefaults(ca, DefaultsOptions{});
        LoadDatabaseIntoCommonArea(argv[1]);
        OpenDatabaseFiles(plat::RecordFile::ReadOnly);
        rpt::ReportDesign d;
        rpt::ClearDesign(d);
        rpt::LoadDesign(argv[2], d, ca.fieldCount);
        ca.printerInitCodes.clear();
        ca.printerRegularCode.clear();
        ca.printerSixLpiCode.clear();
        rpt::PrintSettings o;
        o.destination = rpt::Destination::Disk;
        o.outputPath = argv[3];
        o.rightColumn = d.paperWidth;
        o.noFinalEject = true;
        const auto t0 = std::chrono::steady_clock::now();
        const rpt::PrintSummary s = rpt::PrintDesign(d, o);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        std::printf("%.3f %lld\n", secs, static_cast<long long>(s.printed));
    } catch (const SuiteError& e) {
        std::fprintf(stderr, "kx-rpt-bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
