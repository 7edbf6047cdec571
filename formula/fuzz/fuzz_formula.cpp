// The first byte chooses the context, the rest is the formula text. Whatever
// compiles is also evaluated on a record, on its key parts and in a width.
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/dbfiles.h"
#include "common/defaults.h"
#include "formula/formula.h"

namespace {

using namespace kx;

// Builds a one-record table in the common area. Defaults go in first, because the settings below
// replace some of them.
void SetUpTable() {
    FillCommonDefaults(ca, DefaultsOptions{});
    StoreFormulaCodes(ca);
    struct F {
        const char* name;
        int length, key, type;
        const char* value;
    };
    // The key widths cover a part shorter than its field (NAME), a whole one (STATE) and none
    // (LAST NAME), so the index stage meets all three.
    const F fields[] = {{"NAME", 20, 6, 1, "Smith~John"}, {"STATE", 2, 2, 1, "CA"},
                        {"AMOUNT", 10, 5, 5, "   1234.50"}, {"QTY", 5, 5, 5, "   12"},
                        {"BIRTHDATE", 8, 8, 2, "12/25/87"}, {"FLAG", 1, 1, 3, "1"},
                        {"LAST NAME", 12, 0, 1, "de la Cruz"}};
    ca.fieldCount = int(sizeof fields / sizeof fields[0]);
    for (int i = 1; i <= ca.fieldCount; ++i) {
        const F& f = fields[i - 1];
        ca.fieldName[i] = FieldName12(f.name);
        ca.fieldLength[i] = f.length;
        ca.fieldKeyWidth[i] = f.key;
        ca.fieldType[i] = f.type;
        std::string v = f.value;
        // Values are padded to the field length first, as the key part below is made from the
        // padded text.
        v.resize(size_t(f.length), ' ');
        ca.fieldBuffer[i] = v;
        ca.indexKeyBuffer[i] = KeyPartImport(v, f.type, f.key);
    }
    ca.recordNumber = 3;
    // A fixed clock makes date and time keywords repeatable between runs.
    SetFormulaClock(1987, 12, 25, 14, 5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer runs the setup once, on the first call.
    static bool ready = (SetUpTable(), true);
    (void)ready;
    // Without a first byte there is no context to read, and size - 1 would wrap around.
    if (size == 0) return 0;
    const FormulaContext ctx = FormulaContext(data[0] % 5);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    FormulaPtr f;
    std::string message;
    if (CompileFormula(text, ctx, f, message) != 0) return 0;
    FormulaResult r;
    EvaluateFormula(*f, FieldSource::Record, r, 12);
    TestSelection(*f, FieldSource::IndexEntry);
    TestSelection(*f, FieldSource::Record);
    FormatFormulaResult(*f, r, 12);
    return 0;
}
