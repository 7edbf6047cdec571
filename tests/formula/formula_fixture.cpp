/*
 * Gives each formula test the same small world: a table of ten fields and one current record in
 * the global ca, a fixed clock and no report values. FormulaTest::SetUp calls SetUpTable, which
 * fills the table before it calls SetRecord, since SetRecord pads and cuts values by the table's
 * lengths and types. Eval then compiles a text through MustCompile and evaluates it on that
 * record; a test may store another record in between.
 */
#include "formula_fixture.h"

#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"

namespace kxtest {

using namespace kx;

namespace {

struct Def {
    const char* name;
    int length, key, type;
};
// Entry 0 is a filler, as field numbers start at 1.
const Def kDefs[kFieldCount + 1] = {
    {"", 0, 0, 0},          {"Name", 20, 6, 1},  {"FIRST", 10, 0, 1}, {"LAST", 12, 12, 1},
    {"STATE", 2, 2, 1},     {"AMOUNT", 10, 5, 5}, {"QTY", 5, 5, 5},    {"BIRTHDATE", 8, 8, 2},
    {"CITY", 16, 0, 1},     {"FLAG", 1, 1, 3},   {"CODE", 4, 4, 1},
};

}  // namespace

void SetUpTable() {
    ca = CommonArea{};
    FillCommonDefaults(ca, DefaultsOptions{});
    StoreFormulaCodes(ca);
    ca.fieldCount = kFieldCount;
    for (int f = 1; f <= kFieldCount; ++f) {
        ca.fieldName[f] = FieldName12(kDefs[f].name);
        ca.fieldLength[f] = kDefs[f].length;
        ca.fieldKeyWidth[f] = kDefs[f].key;
        ca.fieldType[f] = kDefs[f].type;
        ca.fieldDecimals[f] = f == AMOUNT ? 2 : 0;
        ca.fieldInitial[f] = 0;
    }
    ca.recordNumber = 7;
    // Otherwise a formula kept from the preceding test could be given back.
    ForgetCompiledFormula();
    SetReportValues(nullptr);
    SetFormulaClock(1987, 12, 25, 14, 5);
    SetRecord(Record{});
}

void SetRecord(const Record& r) {
    const std::string* v[kFieldCount + 1] = {nullptr, &r.name,  &r.first, &r.last, &r.state, &r.amount,
                                             &r.qty,  &r.birth, &r.city,  &r.flag, &r.code};
    for (int f = 1; f <= kFieldCount; ++f) {
        std::string s = v[f]->substr(0, size_t(ca.fieldLength[f]));
        const size_t pad = size_t(ca.fieldLength[f]) - s.size();
        // AMOUNT and QTY (type 5) are right-aligned: 12 in QTY is stored as three blanks and 12.
        if (ca.fieldType[f] >= 5)
            s.insert(0, pad, ' ');
        else
            s.append(pad, ' ');
        ca.fieldBuffer[f] = s;
        ca.indexKeyBuffer[f] = KeyPartImport(s, ca.fieldType[f], ca.fieldKeyWidth[f]);
    }
}

FormulaPtr MustCompile(const std::string& text, FormulaContext ctx) {
    FormulaPtr f;
    std::string message;
    EXPECT_EQ(CompileFormula(text, ctx, f, message), 0) << text << ": " << message;
    return f;
}

std::string CompileMessage(const std::string& text, FormulaContext ctx) {
    FormulaPtr f;
    std::string message;
    CompileFormula(text, ctx, f, message);
    return message;
}

FormulaResult Eval(const std::string& text, FormulaContext ctx) {
    FormulaResult r;
    FormulaPtr f = MustCompile(text, ctx);
    // MustCompile has already recorded the failure; returning here avoids evaluating a null
    // formula.
    if (!f) {
        r.error = -1;
        return r;
    }
    EvaluateFormula(*f, FieldSource::Record, r);
    return r;
}

void FormulaTest::SetUp() { SetUpTable(); }
void FormulaTest::TearDown() {
    ClearFormulaClock();
    SetReportValues(nullptr);
}

}  // namespace kxtest
