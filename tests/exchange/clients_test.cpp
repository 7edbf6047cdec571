// Outside programs read what kx-exp writes and write what it reads:
// Gnumeric's ssconvert (DIF), Python's csv module (mail-merge) and, where
// installed, LibreOffice.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/db/dbfiles.h"
#include "program_runner.h"
#include "temp_dir.h"

using kxtest::RunProgram;

namespace {

// std::system runs the string through the shell, so the builtin "command -v" can look the tool up
// on the PATH; it exits with 0 only when it finds it.
bool Have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command in dir; its standard output.
std::string Shell(const std::string& dir, const std::string& cmd, int* status = nullptr) {
    // The redirection takes effect after the cd, so dir has to be an absolute path; the single
    // quotes around it mean it may not contain one itself. Each call overwrites shell.out.
    const std::string out = dir + "/shell.out";
    const int rc = std::system(("cd '" + dir + "' && " + cmd + " >'" + out + "' 2>/dev/null").c_str());
    // The raw value from std::system, good for comparing with 0 but not an exit code as such.
    if (status) *status = rc;
    return kxtest::ReadFile(out);
}

// Every test gets a fixture object of its own and so a new database with three records; whatever
// an import appends starts at record 4.
class Clients : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp.Dir();
        base = dir + "/CUST";
        // The values are chosen for the formats: a comma inside a city, an apostrophe, an empty
        // text field, a negative amount and an empty amount.
        kxtest::MakeDatabase(base,
                             {{"NAME", 20, 6, 1}, {"CITY", 14, 0, 1}, {"AMOUNT", 10, 8, 5, 2}},
                             {{"Smith", "Albany, NY", "12.50"},
                              {"O'Brien", "", "-3.25"},
                              {"Jones", "Troy", ""}});
    }
    
    kxtest::RunResult Exp(const std::string& keys) { return RunProgram("kx-exp", {"--db", "CUST"}, keys, dir); }
    // The records of the database from record `from` on, fields trimmed and joined by "|".
    std::vector<std::string> Records(int from) {
        kx::DbLayout l = kx::ReadHeader(base + ".HDR");
        const std::string dta = kxtest::ReadFile(base + ".DTA");
        std::vector<std::string> out;
        // Records count from 1, so record 4 starts at 3 * dataRecordLength. The condition leaves
        // out an incomplete record at the end of the file.
        for (size_t at = size_t(from - 1) * size_t(l.dataRecordLength); at + size_t(l.dataRecordLength) <= dta.size();
             at += size_t(l.dataRecordLength)) {
            // A backslash in a record's first byte ends the list.
            if (dta[at] == '\\') break;
            std::string rec;
            for (int f = 1; f <= l.FieldCount(); ++f) {
                std::string v = dta.substr(at + size_t(l.fieldOffset[f]), size_t(l.fields[f].length));
                v.erase(0, v.find_first_not_of(' '));
                // For an all-blank field find_first_not_of gives npos and the whole value goes;
                // the next line then computes npos + 1 = 0 and erases nothing more.
                v.erase(v.find_last_not_of(' ') + 1);
                rec += (f > 1 ? "|" : "") + v;
            }
            out.push_back(rec);
        }
        return out;
    }
    kxtest::TempDir temp{"clients"};
    std::string dir, base;
};

TEST_F(Clients, GnumericOpensADifExport) {
    if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert missing: scripts/setup.sh installs gnumeric";
    Exp("2D-<ENTER><F10>N<ENTER>OUT<ENTER>N");
    int rc = 0;
    Shell(dir, "ssconvert -T Gnumeric_stf:stf_csv OUT.DIF out.csv", &rc);
    ASSERT_EQ(rc, 0);
    // Amounts pass through as numbers here: 12.50 comes out as 12.5 and the empty one as 0.
    EXPECT_EQ(kxtest::ReadFile(dir + "/out.csv"), "Smith,\"Albany, NY\",12.5\nO'Brien,,-3.25\nJones,Troy,0\n");
}

TEST_F(Clients, PythonCsvReadsARegularMailMerge) {
    if (!Have("python3")) GTEST_SKIP() << "python3 missing";
    Exp("2R-<ENTER><F10><ENTER>OUT<ENTER>N");
    const std::string got = Shell(
        dir, "python3 -c 'import csv,sys\nfor row in csv.reader(open(\"OUT.WS\", newline=\"\")): print(\"|\".join(row))'");
    // Mail-merge carries text, so 12.50 keeps its zero and the empty amount stays empty.
    EXPECT_EQ(got, "Smith|Albany, NY|12.50\nO'Brien||-3.25\nJones|Troy|\n");
}

TEST_F(Clients, LibreOfficeOpensADifExport) {
    if (!Have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) not installed here: skipped";
    Exp("2D-<ENTER><F10>N<ENTER>OUT<ENTER>N");
    int rc = 0;
    // HOME points into the test's directory so that soffice keeps its profile there and not in the
    // user's home.
    Shell(dir, "HOME='" + dir + "' soffice --headless --convert-to csv OUT.DIF", &rc);
    ASSERT_EQ(rc, 0);
    const std::string csv = kxtest::ReadFile(dir + "/OUT.csv");
    EXPECT_NE(csv.find("Smith,\"Albany, NY\",12.5"), std::string::npos) << csv;
}

TEST_F(Clients, GnumericDifImports) {
    if (!Have("ssconvert")) GTEST_SKIP() << "ssconvert missing: scripts/setup.sh installs gnumeric";
    kxtest::WriteFile(dir + "/in.csv", "Adams,\"Rome, NY\",7.25\nBaker,01/02/2020,1234567.891\n");
    int rc = 0;
    Shell(dir, "ssconvert -T Gnumeric_dif:dif in.csv IN.DIF", &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_NE(kxtest::ReadFile(dir + "/IN.DIF").find("GNUMERIC"), std::string::npos);
    auto r = Exp("1DIN.DIF<ENTER>" + std::string(4, ' '));
    EXPECT_NE(r.screen.find("Importing complete"), std::string::npos) << r.screen;
    // Gnumeric writes 6 significant digits and turns the date into its serial number.
    EXPECT_EQ(Records(4), (std::vector<std::string>{"Adams|Rome, NY|7.25", "Baker|43832|1234570.00"}));
}

TEST_F(Clients, PythonWrittenCsvImports) {
    if (!Have("python3")) GTEST_SKIP() << "python3 missing";
    Shell(dir, "python3 -c 'import csv\nw = csv.writer(open(\"IN.TXT\", \"w\", newline=\"\"))\n"
               "w.writerow([\"Adams\", \"Rome, NY\", \"7.25\"])\nw.writerow([\"Baker\", \"\", \"-1\"])'");
    auto r = Exp("1RIN.TXT<ENTER>" + std::string(4, ' '));
    EXPECT_NE(r.screen.find("Importing complete"), std::string::npos) << r.screen;
    // Unlike the DIF import above, the amount is stored as written: "-1" gets no decimals.
    EXPECT_EQ(Records(4), (std::vector<std::string>{"Adams|Rome, NY|7.25", "Baker||-1"}));
}

}  // namespace
