// The formula compiler and evaluator. The first byte chooses the context,
// the rest is the formula text. Whatever compiles is evaluated on every
// record of the fixture database (fuzz/fixtures/FUZZDB): on the record, on
// its index entry's key parts and as a report prints it in a placement.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "formula/formula.h"

namespace {

using namespace kx;

struct Row {
    std::vector<std::string> fields, keys;
    int64_t number = 0;
};
std::vector<Row> rows;
FixedReportValues report;

void LoadFixture() {
    FillCommonDefaults(ca, DefaultsOptions{});
    LoadDatabaseIntoCommonArea(KX_SOURCE_DIR "/fuzz/fixtures/FUZZDB");
    OpenDatabaseFiles(plat::RecordFile::ReadOnly);
    for (int64_t k = 1; k <= int64_t(ca.recordCount); ++k) {
        Row r;
        r.number = int64_t(ReadEntry(k));
        r.keys.assign(ca.indexKeyBuffer.begin(), ca.indexKeyBuffer.end());
        ReadRecord(r.number < 0 ? -r.number : r.number);
        r.fields.assign(ca.fieldBuffer.begin(), ca.fieldBuffer.end());
        rows.push_back(r);
    }
    CloseDatabaseFiles();
    report.previous = rows.front().fields;
    for (int f = 0; f < kFieldSlots; ++f) {
        report.grandTotal.push_back(1e6 * f);
        report.subtotal.push_back(-0.5 * f);
    }
    report.recordCounter = 4;
    report.levelCounter = 2;
    report.page = 3;
    report.line = 17;
    SetReportValues(&report);
    SetFormulaClock(1987, 12, 25, 14, 5);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    LoadFixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const FormulaContext ctx = FormulaContext(data[0] % 5);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    FormulaPtr f;
    std::string message;
    if (CompileFormula(text, ctx, f, message) != 0) return 0;
    for (const Row& r : rows) {
        for (int i = 1; i <= ca.fieldCount; ++i) {
            ca.fieldBuffer[i] = r.fields[size_t(i)];
            ca.indexKeyBuffer[i] = r.keys[size_t(i)];
        }
        ca.recordNumber = double(r.number);
        FormulaResult res;
        EvaluateFormula(*f, FieldSource::Record, res, 12);
        FormatFormulaResult(*f, res, 12);
        FormatFormulaResult(*f, res, 1, 3);
        TestSelection(*f, FieldSource::IndexEntry);
        TestSelection(*f, FieldSource::Record);
    }
    return 0;
}
