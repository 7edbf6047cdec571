// Feeds bytes to the report format reader. Whatever it accepts must write
// back to a text that reads again to the same text, and the model's
// procedures must work on it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "platform/errors.h"
#include "report/design.h"

namespace {

using namespace kx;

void SetUpTable() {
    FillCommonDefaults(ca, DefaultsOptions{});
    const char* names[] = {"NAME", "CITY", "AMOUNT", "BORN"};
    const int lengths[] = {20, 12, 10, 8};
    const int types[] = {1, 1, 5, 2};
    ca.fieldCount = 4;
    for (int i = 1; i <= ca.fieldCount; ++i) {
        ca.fieldName[size_t(i)] = FieldName12(names[i - 1]);
        ca.fieldLength[size_t(i)] = lengths[i - 1];
        ca.fieldType[size_t(i)] = types[i - 1];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (SetUpTable(), true);
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    rpt::ReportDesign d;
    rpt::ClearDesign(d);
    try {
        rpt::ParseReportFile(text, d, ca.fieldCount);
    } catch (const SuiteError&) {
        return 0;
    }
    const std::string once = rpt::FormatReportFile(d);
    rpt::ReportDesign again;
    rpt::ClearDesign(again);
    rpt::ParseReportFile(once, again, ca.fieldCount);
    if (rpt::FormatReportFile(again) != once) std::abort();
    rpt::UsedFields(again, ca.fieldCount);
    for (int i = 1; i <= again.detailLineCount; ++i)
        for (int c = 1; c <= rpt::kMaxColumns; ++c) rpt::PlacementWidth(again.detail[size_t(i)], c);
    rpt::ComputeReportWidth(again);
    return 0;
}
