// The index stage of a selection decides only from key parts that hold the
// whole field and never rejects a record that the record stage accepts.
#include <random>

#include "common/db/dbfiles.h"
#include "formula_fixture.h"

namespace kxtest {
namespace {

using namespace kx;

using IndexStage = FormulaTest;

Verdict Stage(const std::string& text, FieldSource src) {
    FormulaPtr f = MustCompile(text, FormulaContext::RecordSelection);
    if (!f) return Verdict::Error;
    return TestSelection(*f, src);
}

TEST_F(IndexStage, ShortenedKeyPartsPassTheRecordOn) {
    struct C {
        const char* text;
        Record rec;
    };
    Record smithson;
    smithson.name = "SMITHSON";  // key part "SMITHS" (width 6)
    Record amount;
    amount.amount = "1234.56";  // key part "1234." (width 5)
    Record city;                // CITY has no key part
    const C cases[] = {
        {"NAME = SMITHSON", smithson},
        {"NAME = EXACTLY \"SMITHSON\"", smithson},
        {"AMOUNT > 1234.5", amount},
        {"AMOUNT = 1234.56", amount},
        {"CITY = SAN", city},
        {"FIRST + LAST = JOHNSMITH", city},
        {"SUM(AMOUNT, QTY) > 1246", city},
        {"FIRST THROUGH LAST CONTAINS \"John\"", city},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.text);
        SetRecord(c.rec);
        EXPECT_EQ(Stage(c.text, FieldSource::IndexEntry), Verdict::Undecided);
        EXPECT_EQ(Stage(c.text, FieldSource::Record), Verdict::Accept);
    }
}

TEST_F(IndexStage, WholeKeyPartsDecide) {
    Record ny;
    ny.state = "NY";
    SetRecord(ny);
    // STATE (width 2) and QTY (width 5) are whole in the index entry.
    EXPECT_EQ(Stage("STATE = CA", FieldSource::IndexEntry), Verdict::Reject);
    EXPECT_EQ(Stage("STATE = NY", FieldSource::IndexEntry), Verdict::Accept);
    EXPECT_EQ(Stage("STATE = \"ny\"", FieldSource::IndexEntry), Verdict::Accept);
    EXPECT_EQ(Stage("QTY > 100", FieldSource::IndexEntry), Verdict::Reject);
    EXPECT_EQ(Stage("QTY * 2 = 24", FieldSource::IndexEntry), Verdict::Accept);
    EXPECT_EQ(Stage("BIRTHDATE BEFORE 01/01/88", FieldSource::IndexEntry), Verdict::Accept);
    EXPECT_EQ(Stage("CODE = AB12", FieldSource::IndexEntry), Verdict::Accept);
    EXPECT_EQ(Stage("10 / 0", FieldSource::IndexEntry), Verdict::Reject);
    // A test that fails on a whole key part settles AND; one that holds settles OR.
    EXPECT_EQ(Stage("STATE = CA AND CITY = X", FieldSource::IndexEntry), Verdict::Reject);
    EXPECT_EQ(Stage("STATE = NY OR CITY = X", FieldSource::IndexEntry), Verdict::Accept);
    EXPECT_EQ(Stage("STATE = CA OR CITY = X", FieldSource::IndexEntry), Verdict::Undecided);
    // The AMOUNT test only adds an empty text to NY, so STATE alone decides.
    EXPECT_EQ(Stage("STATE IS CA OR NY AND AMOUNT GT 100", FieldSource::IndexEntry), Verdict::Accept);
    EXPECT_EQ(Stage("STATE = (\"NY\" AND CITY = X)", FieldSource::IndexEntry), Verdict::Accept);
    EXPECT_EQ(Stage("STATE = (CITY AND NY)", FieldSource::IndexEntry), Verdict::Undecided);
    Record tx;
    tx.state = "TX";
    SetRecord(tx);
    EXPECT_EQ(Stage("STATE IS CA OR NY AND AMOUNT GT 100", FieldSource::IndexEntry), Verdict::Reject);
}

TEST_F(IndexStage, UpperCasedKeyPartsDecideOnlyWhereCaseDoesNotMatter) {
    Record r;
    r.code = "ab12";  // key part "AB12"
    SetRecord(r);
    EXPECT_EQ(Stage("CODE = AB12", FieldSource::IndexEntry), Verdict::Accept);
    EXPECT_EQ(Stage("CODE = EXACTLY \"ab12\"", FieldSource::IndexEntry), Verdict::Undecided);
    EXPECT_EQ(Stage("CODE = EXACTLY \"ab12\"", FieldSource::Record), Verdict::Accept);
    EXPECT_EQ(Stage("ASC(CODE) = 97", FieldSource::IndexEntry), Verdict::Undecided);
    EXPECT_EQ(Stage("LCASE(CODE) = EXACTLY \"ab12\"", FieldSource::IndexEntry), Verdict::Accept);
    EXPECT_EQ(Stage("LEFT(CODE, 2) = EXACTLY \"ab\"", FieldSource::IndexEntry), Verdict::Undecided);
    // CONTAINS keeps case, so the upper-cased key part cannot decide it.
    EXPECT_EQ(Stage("CODE CONTAINS \"B1\"", FieldSource::IndexEntry), Verdict::Undecided);
    EXPECT_EQ(Stage("CODE CONTAINS \"B1\"", FieldSource::Record), Verdict::Reject);
    EXPECT_EQ(Stage("CODE CONTAINS \"b1\"", FieldSource::Record), Verdict::Accept);
}

TEST_F(IndexStage, KeyPartsWithBlanksOrADeletionMarkDecideNothing) {
    // The sort writes "~" as a blank, so a blank in a key part may stand for it.
    Record r;
    r.last = "Smith~Jo";
    SetRecord(r);
    ca.indexKeyBuffer[LAST] = KeyPartSort(ca.fieldBuffer[LAST], 1, 12);
    EXPECT_EQ(Stage("LAST = \"SMITH~JO\"", FieldSource::IndexEntry), Verdict::Undecided);
    EXPECT_EQ(Stage("LAST = \"SMITH~JO\"", FieldSource::Record), Verdict::Accept);
    // The sort marks a deleted record in the first byte of its entry.
    ca.fieldKeyWidth[NAME] = 20;
    Record full;
    full.name = "ABCDEFGHIJKLMNOPQRST";
    SetRecord(full);
    EXPECT_EQ(Stage("NAME = ABCDEFGHIJKLMNOPQRST", FieldSource::IndexEntry), Verdict::Accept);
    ca.indexKeyBuffer[NAME][0] = char(ca.deleteMark);
    EXPECT_EQ(Stage("NAME = ABCDEFGHIJKLMNOPQRST", FieldSource::IndexEntry), Verdict::Undecided);
}

TEST_F(IndexStage, RandomIsDrawnOnlyForTheRecord) {
    EXPECT_EQ(Stage("RANDOM < 2", FieldSource::IndexEntry), Verdict::Undecided);
    EXPECT_EQ(Stage("RANDOM < 2", FieldSource::Record), Verdict::Accept);
}

// Many records and formulas: whenever the record stage accepts, the index
// stage did not reject; a decided index stage agrees with the record stage.
TEST_F(IndexStage, NeverRejectsWhatTheRecordStageAccepts) {
    const char* formulas[] = {
        "STATE IS CA OR NY AND AMOUNT GT 100", "NAME = SMITHSON", "NAME = SM", "LAST = SMITH",
        "AMOUNT > 1234.5", "QTY >= 12 AND NAME CONTAINS IT", "NOT STATE = CA", "CODE = EXACTLY \"ab\"",
        "CODE > AB", "CODE SOUNDS LIKE ABC", "CODE CONTAINS \"B\"", "NOT CODE CONTAINS \"b\"", "LAST + FIRST = SMITHJOHN", "IF(QTY > 5, STATE = CA, CITY = SAN)",
        "BIRTHDATE AFTER 06/01/50", "LEN(CODE) = 4 OR CITY = SAN", "STATE = \"..A\"", "UCASE(LAST) = SMITH",
        "AMOUNT.TOTAL > 1000", "QTY MOD 3 = 0 AND STATE <> TX", "NAME = \"..TH..\" OR QTY < 3",
        "STATE = (\"NY\" AND CITY = SAN)", "STATE = CA OR (CITY AND NY)",
    };
    const char* names[] = {"Smith", "SMITHSON", "smithers", "Jones~Al", "Sm", "de la Cruz"};
    const char* states[] = {"CA", "NY", "TX", "ca"};
    const char* codes[] = {"AB12", "ab", "ABCD", "A B", "abc~"};
    const char* cities[] = {"San Diego", "Boston", ""};
    std::mt19937 rng(7);
    auto pick = [&](auto& list) { return list[rng() % (sizeof list / sizeof list[0])]; };
    for (int widthCase = 0; widthCase < 3; ++widthCase) {
        // Key widths: as the table has them, all whole, all none.
        for (int f = 1; f <= kFieldCount; ++f)
            ca.fieldKeyWidth[f] = widthCase == 0 ? ca.fieldKeyWidth[f] : widthCase == 1 ? ca.fieldLength[f] : 0;
        for (int i = 0; i < 300; ++i) {
            Record r;
            r.name = pick(names);
            r.last = pick(names);
            r.state = pick(states);
            r.code = pick(codes);
            r.city = pick(cities);
            r.amount = std::to_string(int(rng() % 3000) - 500) + "." + std::to_string(rng() % 100);
            r.qty = std::to_string(rng() % 30);
            r.birth = std::to_string(10 + rng() % 3) + "/1" + std::to_string(rng() % 10) + "/" +
                      std::to_string(40 + rng() % 60);
            SetRecord(r);
            if (i % 2) ca.indexKeyBuffer[LAST] = KeyPartSort(ca.fieldBuffer[LAST], 1, ca.fieldKeyWidth[LAST]);
            for (const char* text : formulas) {
                const Verdict index = Stage(text, FieldSource::IndexEntry);
                const Verdict record = Stage(text, FieldSource::Record);
                ASSERT_NE(record, Verdict::Undecided) << text;
                if (index != Verdict::Undecided) {
                    ASSERT_EQ(index, record) << text << " on " << r.name << "/" << r.last << "/" << r.code;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kxtest
