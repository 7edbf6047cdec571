// A field table in the common area and a current record for formula tests.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/suite/common_area.h"
#include "formula/formula.h"

namespace kxtest {

// Field numbers of the test table.
enum FieldNumber {
    NAME = 1,    // text 20, key 6
    FIRST = 2,   // text 10, no key
    LAST = 3,    // text 12, key 12
    STATE = 4,   // text 2, key 2
    AMOUNT = 5,  // numeric 10.2, key 5
    QTY = 6,     // numeric 5, key 5
    BIRTH = 7,   // date 8 (BIRTHDATE), key 8
    CITY = 8,    // text 16, no key
    FLAG = 9,    // type 3, length 1, key 1
    CODE = 10,   // text 4, key 4
    kFieldCount = 10
};

// The values of one record, in field order (numbers as text).
struct Record {
    std::string name = "Smith", first = "John", last = "Smith", state = "CA", amount = "1234.50", qty = "12",
                birth = "12/25/87", city = "San Francisco", flag = "1", code = "AB12";
};

// Sets up the common area with the field table and defaults.
void SetUpTable();
// Stores rec in fieldBuffer and its import-rule key parts in indexKeyBuffer.
void SetRecord(const Record& rec);

// Compiles; fails the test on a compile error.
kx::FormulaPtr MustCompile(const std::string& text,
                           kx::FormulaContext ctx = kx::FormulaContext::ReportField);
// The compiler's message ("" when it compiles).
std::string CompileMessage(const std::string& text,
                           kx::FormulaContext ctx = kx::FormulaContext::ReportField);
// Evaluates on the current record.
kx::FormulaResult Eval(const std::string& text, kx::FormulaContext ctx = kx::FormulaContext::ReportField);

class FormulaTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace kxtest
