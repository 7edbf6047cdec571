// A compiled selection driving the record walk: decided on whole key parts,
// passed on to the record when a key part is too short to tell.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "common/db/dbfiles.h"
#include "common/db/records.h"
#include "formula/selection.h"
#include "formula_fixture.h"
#include "platform/errors.h"
#include "program_runner.h"

namespace kxtest {
namespace {

using namespace kx;

class WalkOnFiles : public FormulaTest {
protected:
    kxtest::TempDir temp_{"walksel"};
    void SetUp() override {
        FormulaTest::SetUp();
        dir = temp_.Dir();
        layout = LayoutFromCommonArea();
        data.Open(dir + "/T.DTA", layout, plat::RecordFile::Create);
        index.Open(dir + "/T.IDX", layout, plat::RecordFile::Create);
    }
    void TearDown() override {
        data.Close();
        index.Close();
        FormulaTest::TearDown();
    }
    void Add(int n, const char* name, const char* code, const char* amount = "") {
        data.Clear();
        data.SetField(NAME, name);
        data.SetField(CODE, code);
        data.SetFieldRight(AMOUNT, amount);
        data.Write(n);
        kx::BuildIndexEntryImport(data, index, n);
        index.Write(n);
    }
    std::vector<int64_t> Select(const std::string& text, int64_t count) {
        FormulaPtr f = MustCompile(text, FormulaContext::RecordSelection);
        std::vector<int64_t> selected;
        if (!f) return selected;
        FormulaSelection selection(*f);
        WalkOptions options;
        options.selection = &selection;
        RecordWalk walk(data, &index, count, options);
        while (walk.NextSelected()) selected.push_back(walk.RecordNumber());
        EXPECT_EQ(walk.Checked(), std::min<int64_t>(count, index.EntriesInFile()));
        return selected;
    }
    std::string dir;
    DbLayout layout;
    DataFile data;
    IndexFile index;
};

TEST_F(WalkOnFiles, UndecidedOnAShortKeyPartTheRecordDecides) {
    // NAME keeps 6 of its 20 characters in the entry: no entry can tell
    // SMITHSON from SMITHS... or from SMITH, so every record decides.
    Add(1, "Smith", "AB12");
    Add(2, "Smithers", "XY00");
    Add(3, "Smithson", "AB12");
    Add(4, "Jones", "XY00");
    EXPECT_EQ(Select("NAME = SMITHSON", 4), (std::vector<int64_t>{3}));
}

TEST_F(WalkOnFiles, RejectedOnWholeKeyPartsWithoutReadingTheRecord) {
    Add(1, "Smith", "AB12");
    Add(2, "Smithers", "XY00");
    Add(3, "Smithson", "AB12");
    // Entry 4 names record 5, which the data file lacks: reading it would fail.
    index.SetKeyPart(CODE, "ZZ99");
    index.SetPointer(5);
    index.Write(4);
    EXPECT_EQ(Select("CODE = AB12", 5), (std::vector<int64_t>{1, 3}));
    EXPECT_THROW(Select("NAME = SMITHSON", 5), SuiteError);  // undecided: the record is read
}

// Entries whose key parts repeat: each entry's index-stage verdict through
// the selection (which keeps verdicts for key contents seen before) is the
// formula's own verdict on that entry, also where the verdict depends on
// more than the key parts (the record number) or on a short key part.
TEST_F(WalkOnFiles, EveryEntryGetsTheFormulasOwnIndexVerdict) {
    const char* names[] = {"Smith", "Smithson", "Jones", "smith"};
    const char* codes[] = {"AB12", "ab12", "XY00", "A B", "AB"};
    const int entries = 40;
    for (int n = 1; n <= entries; ++n) Add(n, names[n % 4], codes[(n / 2) % 5]);
    const char* formulas[] = {
        "CODE = AB12",          "CODE = AB12 AND # > 20",     "CODE = EXACTLY \"ab12\" OR # = 3",
        "NAME = SMITHSON",      "CODE = XY00 OR NAME = JONES", "NOT CODE CONTAINS \"B\"",
        "# MOD 2 = 0",          "CODE = AB OR XY AND NAME GT A",
    };
    for (const char* text : formulas) {
        SCOPED_TRACE(text);
        FormulaPtr f = MustCompile(text, FormulaContext::RecordSelection);
        ASSERT_TRUE(f);
        FormulaSelection selection(*f);
        for (int pass = 0; pass < 2; ++pass) {
            for (int n = 1; n <= entries; ++n) {
                SCOPED_TRACE(n);
                ASSERT_TRUE(index.Read(n));
                const StageVerdict kept = selection.TestEntry(index, n);
                ca.recordNumber = n;
                for (int i = 1; i <= kFieldCount; ++i) ca.indexKeyBuffer[i].assign(index.KeyPart(i));
                const Verdict own = TestSelection(*f, FieldSource::IndexEntry);
                ASSERT_NE(own, Verdict::Error);
                EXPECT_EQ(int(kept), own == Verdict::Reject ? int(StageVerdict::Reject)
                                     : own == Verdict::Accept ? int(StageVerdict::Accept)
                                                              : int(StageVerdict::Undecided));
            }
        }
    }
}

// More distinct key contents than the selection keeps verdicts for: those
// beyond it are decided by running the formula, each time alike.
TEST_F(WalkOnFiles, ManyDistinctKeyPartsKeepTheirVerdicts) {
    const int entries = 1500;
    for (int n = 1; n <= entries; ++n) {
        char code[5];
        std::snprintf(code, sizeof code, "%c%03d", 'A' + n / 1000, n % 1000);
        Add(n, "Smith", code);
    }
    FormulaPtr f = MustCompile("CODE > A500 AND CODE < B200", FormulaContext::RecordSelection);
    ASSERT_TRUE(f);
    FormulaSelection selection(*f);
    for (int pass = 0; pass < 2; ++pass) {
        for (int n = 1; n <= entries; ++n) {
            ASSERT_TRUE(index.Read(n));
            const bool accept = n > 500 && n < 1200;
            ASSERT_EQ(int(selection.TestEntry(index, n)),
                      int(accept ? StageVerdict::Accept : StageVerdict::Reject)) << "entry " << n << " pass " << pass;
        }
    }
}

// The record stage keeps verdicts per content of the fields read, as the
// index stage does per key parts: each record's verdict through the
// selection is the formula's own on that record, also where the verdict
// depends on the record number, and where the contents hardly repeat (the
// selection gives up keeping them) or repeat after the table has filled.
TEST_F(WalkOnFiles, EveryRecordGetsTheFormulasOwnVerdict) {
    const char* names[] = {"Smith", "Smithson", "Jones", "smith", "SMITH X"};
    const char* codes[] = {"AB12", "ab12", "XY00", "A B", "AB"};
    const char* amounts[] = {"100", "100.00", "99.5", "", "1E3"};
    struct Case {
        const char* what;
        int distinct;  // distinct names (each with a number) beyond the five
    } cases[] = {{"few contents", 0}, {"more than are kept, then repeats", 1500}, {"hardly any repeat", 9000}};
    const char* formulas[] = {
        "NAME = SMITH",           "NAME = EXACTLY \"Smith\" OR CODE = AB", "AMOUNT = 100 AND CODE CONTAINS \"B\"",
        "CODE = AB12 AND # > 20", "NAME = ..SON OR AMOUNT > 99",           "# MOD 3 = 0 OR NAME = JONES",
        "CODE = AB OR XY AND NAME GT S",
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int entries = c.distinct > 0 ? c.distinct + 2000 : 60;
        for (int n = 1; n <= entries; ++n) {
            char name[21];
            if (n <= c.distinct)
                std::snprintf(name, sizeof name, "Smith%05d", n);
            else
                std::snprintf(name, sizeof name, "%s", names[n % 5]);
            Add(n, name, codes[(n / 2) % 5], amounts[(n / 3) % 5]);
        }
        for (const char* text : formulas) {
            SCOPED_TRACE(text);
            FormulaPtr f = MustCompile(text, FormulaContext::RecordSelection);
            ASSERT_TRUE(f);
            FormulaSelection selection(*f);
            int differ = 0;
            for (int pass = 0; pass < 2; ++pass) {
                for (int n = 1; n <= entries; ++n) {
                    ASSERT_TRUE(data.Read(n));
                    const bool kept = selection.TestRecord(data, n);
                    ca.recordNumber = n;
                    for (int i = 1; i <= kFieldCount; ++i) ca.fieldBuffer[i].assign(data.Field(i));
                    const Verdict own = TestSelection(*f, FieldSource::Record);
                    ASSERT_NE(own, Verdict::Error);
                    if (kept != (own == Verdict::Accept) && ++differ <= 5) ADD_FAILURE() << "record " << n;
                }
            }
            EXPECT_EQ(differ, 0);
        }
    }
}

TEST_F(WalkOnFiles, ASelectionThatCannotRunStopsTheWalkWithItsMessage) {
    Add(1, "Smith", "AB12");
    FormulaPtr f = MustCompile("NAME", FormulaContext::RecordSelection);
    ASSERT_TRUE(f);
    FormulaSelection selection(*f);
    WalkOptions options;
    options.selection = &selection;
    RecordWalk walk(data, &index, 1, options);
    std::string message;
    try {
        walk.NextSelected();
    } catch (const SelectionError& e) {
        message = e.what();
    }
    EXPECT_EQ(message, "Search criteria are unclear. Must be a comparison or number.");
}

}  // namespace
}  // namespace kxtest
