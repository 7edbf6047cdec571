// kx as a whole program: each job gives the bytes the menus give for the
// same job (kx-exp driven by key scripts), the exit codes and --json
// summaries, stdin and stdout, the man page and the completions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "platform/files.h"
#include "program_runner.h"
#include "temp_dir.h"

using kxtest::ReadFile;
using kxtest::RunProgram;
using kxtest::RunResult;

namespace {

// Googletest builds a new fixture for each test, so each one starts with its own directory and a
// fresh CUST of 60 generated records. The helpers run programs in that directory, and a test may
// change or delete its files freely.
class Kx : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp.Dir();
        // Last~First names, dates, numbers, deleted records.
        ASSERT_EQ(RunProgram("kx-gendb", {"--records", "60", "--out", "CUST"}, "", dir).status, 0);
    }
    // Starts kx directly, without a shell, so arguments with blanks or quotes arrive as written.
    // Standard input is empty and no terminal, which is why questions cannot be answered and tests
    // that overwrite files pass --yes.
    RunResult Kx_(const std::vector<std::string>& args) { return RunProgram("kx", args, "", dir); }
    // Feeds the key script to kx-exp in the place where Kx_ passes an empty input.
    RunResult Menu(const std::string& keys, const std::string& db = "CUST") {
        return RunProgram("kx-exp", {"--db", db}, keys, dir);
    }
    // A shell command in the test directory; its stdout.
    std::string Shell(const std::string& cmd, int* status = nullptr) {
        // The redirection sits outside the parentheses, so it covers a whole pipeline and opens
        // both files in the test directory even when the command changes directory itself.
        // shell.err stays there for the caller to read until the next call overwrites it.
        const int rc = std::system(("cd '" + dir + "' && (" + cmd + ") >shell.out 2>shell.err").c_str());
        // A command ended by a signal has no exit code and gives -1, which no expected status
        // matches.
        if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
        return ReadFile(dir + "/shell.out");
    }
    // Full path of a program, needed for command lines that go through Shell.
    std::string Bin(const std::string& program) { return std::string(KX_BIN_DIR) + "/" + program; }
    // Joins header, data and index into one string, so a single comparison covers the three files.
    // The base may include a directory, as in "kx/CUST".
    std::string Database(const std::string& base) {
        std::string all;
        for (const char* e : {".HDR", ".DTA", ".IDX"}) all += ReadFile(dir + "/" + base + e) + "|";
        return all;
    }
    // Copies the three database files and nothing else. A test that needs the sort information in
    // .SRT as well has to write that file itself.
    void CopyDatabase(const std::string& from, const std::string& to) {
        for (const char* e : {".HDR", ".DTA", ".IDX"}) kxtest::WriteFile(dir + "/" + to + e, ReadFile(dir + "/" + from + e));
    }

    kxtest::TempDir temp{"kx"};
    std::string dir;
};

// One export described twice: as a key script for the menus and as arguments for kx. The two must
// ask for the same thing, since the test compares the files byte for byte. The first argument is
// the format name, because the test puts --format before it.
struct ExportCase {
    const char* what;
    std::string keys;  // kx-exp's key script writing OUT.<ext>
    const char* file;
    std::vector<std::string> args;  // kx export CUST ... after --format
};

// The rows also vary how fields are named. In the second one the menus pick fields 1 and 4 while
// kx gets "1,STATE"; STATE is field 4 of CUST, so number and name have to lead to the same column.
const ExportCase kExports[] = {
    {"csv, every field", "2C-<ENTER><F10>N<ENTER><ENTER>OUT<ENTER>N", "OUT.CSV", {"csv"}},
    {"csv, two fields by number and name, a selection, the mark, flipped",
     "2C1<ENTER>4<ENTER><F10>NYAMOUNT > 500<ENTER>OUT<ENTER>Y", "OUT.CSV",
     {"csv", "--fields", "1,STATE", "--where", "AMOUNT > 500", "--bom", "--flip"}},
    {"regular mail-merge", "2R-<ENTER><F10><ENTER>OUT<ENTER>N", "OUT.WS", {"mailmerge"}},
    {"special mail-merge", "2S-<ENTER><F10><ENTER><ENTER><ENTER><ENTER><ENTER>OUT<ENTER>N", "OUT.MM",
     {"mailmerge-special"}},
    {"special mail-merge: ';', no quotes, each field on a line",
     "2S-<ENTER><F10>N;YNNY<ENTER>OUT<ENTER>N", "OUT.MM",
     {"mailmerge-special", "--separator", ";", "--no-quotes", "--lines"}},
    {"WordPerfect", "2W-<ENTER><F10><ENTER>OUT<ENTER>N", "OUT.WP", {"wordperfect"}},
    {"DIF with headings", "2D-<ENTER><F10>Y<ENTER>OUT<ENTER>N", "OUT.DIF", {"dif"}},
    {"DIF without headings", "2D-<ENTER><F10>N<ENTER>OUT<ENTER>N", "OUT.DIF", {"dif", "--no-headings"}},
    {"fixed length, a range", "2F2-4<ENTER><F10>N<ENTER>OUT<ENTER>N", "OUT.FIX", {"fixed", "--fields", "2-4"}},
    {"fixed length, NAME and AMOUNT cut to 4", "2F1<ENTER>8<ENTER><F10>Y1<ENTER><DEL><DEL>4<ENTER>2<ENTER><DEL><DEL>4<ENTER><F10>"
     "<ENTER>OUT<ENTER>N", "OUT.FIX", {"fixed", "--fields", "NAME:4,AMOUNT:4"}},
    {"text editor (SDF)", "2T-<ENTER><F10>NSTATE IS NY<ENTER>OUT<ENTER>N", "OUT.SDF",
     {"sdf", "--where", "STATE IS NY"}},
};

TEST_F(Kx, ExportGivesTheMenusBytesToAFileAndToStdout) {
    for (const ExportCase& c : kExports) {
        // Several cases write to the same name, such as OUT.CSV or OUT.FIX. Without the deletion,
        // a menu run that failed would leave the previous case's file to be compared.
        kx::plat::DeleteFile(dir + "/" + c.file);
        Menu(c.keys);
        const std::string menu = ReadFile(dir + "/" + c.file);
        // Stops here on an empty file; otherwise two empty outputs would count as equal.
        ASSERT_FALSE(menu.empty()) << c.what << ": the menus wrote no " << c.file;
        std::vector<std::string> args = {"export", "CUST", "--format"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = Kx_(args);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.stderrText;
        EXPECT_EQ(r.stdoutText, menu) << c.what;
        EXPECT_EQ(r.stderrText, "") << c.what;
        // The same export again, now into a file. From the second case on kx.out already exists,
        // so --yes is needed to replace it. Standard output must then stay empty.
        args.insert(args.end(), {"-o", "kx.out", "--yes"});
        r = Kx_(args);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(ReadFile(dir + "/kx.out"), menu) << c.what;
        EXPECT_EQ(r.stdoutText, "") << c.what;
    }
}

TEST_F(Kx, CloneGivesTheMenusDatabase) {
    // Each pair holds the menus' keys and the matching clone options. In the third, "1:30" gives
    // the 24-character NAME a length of 30, which the key script does by deleting two digits and
    // typing 30.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"3-<ENTER><F10>N<ENTER>NEW<ENTER>NN", {}},
        {"34<ENTER>1<ENTER><F10>NSTATE IS NY<ENTER>NEW<ENTER>YN", {"--fields", "STATE,NAME", "--where", "STATE IS NY", "--flip"}},
        {"31<ENTER>8<ENTER><F10>Y1<ENTER><DEL><DEL>30<ENTER><F10><ENTER>NEW<ENTER>NN", {"--fields", "1:30,AMOUNT"}},
        // Two new empty fields after the chosen ones (Alt-N), one name with a blank.
        {"31<ENTER>4<ENTER><ALT-N>NOTES<ENTER>20<ENTER><ALT-N>CALLED ON<ENTER>8<ENTER><F10>N<ENTER>NEW<ENTER>NN",
         {"--fields", "NAME,STATE", "--new", "NOTES:20", "--new", "CALLED ON:8"}},
    };
    for (const auto& [keys, options] : cases) {
        // NEW has to be gone before the menus run, or the check below would find the index of the
        // previous case. KXNEW is simply overwritten, thanks to --yes.
        for (const char* e : {".HDR", ".DTA", ".IDX"}) kx::plat::DeleteFile(dir + "/NEW" + e);
        Menu(keys);
        ASSERT_TRUE(kx::plat::FileExists(dir + "/NEW.IDX")) << keys;
        std::vector<std::string> args = {"clone", "CUST", "KXNEW", "--yes"};
        args.insert(args.end(), options.begin(), options.end());
        const RunResult r = Kx_(args);
        EXPECT_EQ(r.status, 0) << r.stderrText;
        EXPECT_EQ(Database("KXNEW"), Database("NEW")) << keys;
    }
}

// A round trip for one format: the menus export CUST with exportKeys, then the resulting file is
// imported into copies of the same CUST. importKeys holds just the format letter; the test adds
// the "1" before it and the file name after it.
struct ImportCase {
    const char* format;
    const char* exportKeys;  // the file to import, written by the menus' export
    const char* file;
    const char* importKeys;  // after "1"
};

TEST_F(Kx, ImportGivesTheMenusDatabase) {
    const ImportCase cases[] = {
        {"csv", "2C-<ENTER><F10>N<ENTER><ENTER>OUT<ENTER>N", "OUT.CSV", "C"},
        {"mailmerge", "2R-<ENTER><F10><ENTER>OUT<ENTER>N", "OUT.WS", "R"},
        {"dif", "2D-<ENTER><F10>Y<ENTER>OUT<ENTER>N", "OUT.DIF", "D"},
        {"sdf", "2T-<ENTER><F10>N<ENTER>OUT<ENTER>N", "OUT.SDF", "T"},
    };
    for (const ImportCase& c : cases) {
        Menu(c.exportKeys);
        ASSERT_TRUE(kx::plat::FileExists(dir + "/" + c.file)) << c.format;
        // The same database twice under one name, in two directories.
        for (const char* sub : {"menu", "kx"}) {
            // The two imports must start from equal databases with equal names, so each gets a
            // directory of its own with a copy of CUST and of the exported file.
            std::filesystem::create_directories(dir + "/" + sub);
            for (const char* e : {".HDR", ".DTA", ".IDX"})
                kxtest::WriteFile(dir + "/" + sub + "/CUST" + e, ReadFile(dir + "/CUST" + e));
            kxtest::WriteFile(dir + "/" + sub + "/" + c.file, ReadFile(dir + "/" + c.file));
        }
        RunProgram("kx-exp", {"--db", "CUST"}, std::string("1") + c.importKeys + c.file + "<ENTER>", dir + "/menu");
        const RunResult r = RunProgram("kx", {"import", "CUST", "--format", c.format, c.file}, "", dir + "/kx");
        EXPECT_EQ(r.status, 0) << c.format << ": " << r.stderrText;
        const std::string menuDta = ReadFile(dir + "/menu/CUST.DTA");
        // Importing CUST's own export adds records, so the data file must have grown. Without this
        // check, two imports that both did nothing would pass as equal.
        EXPECT_GT(menuDta.size(), ReadFile(dir + "/CUST.DTA").size()) << c.format << ": the menus imported nothing";
        EXPECT_EQ(ReadFile(dir + "/kx/CUST.DTA"), menuDta) << c.format;
        EXPECT_EQ(ReadFile(dir + "/kx/CUST.IDX"), ReadFile(dir + "/menu/CUST.IDX")) << c.format;
        // Both directories go, so that the next format starts from the unchanged CUST and not from
        // one that already holds imported records.
        std::filesystem::remove_all(dir + "/menu");
        std::filesystem::remove_all(dir + "/kx");
    }
}

TEST_F(Kx, CsvRejectsGoToTheBadFileAsFromTheMenus) {
    // Three data lines with two problems: "abc" is no number for AMOUNT, and 31.12.1999 is not
    // taken as a date. The third line has an empty date, which counts as no problem. So three
    // records are added with two problems, and the exit code is 3.
    const std::string csv = "NAME,AMOUNT,BIRTHDATE\r\nOne,abc,01/02/1960\r\nTwo,5,31.12.1999\r\nThree,7,\r\n";
    for (const char* sub : {"menu", "kx"}) {
        std::filesystem::create_directories(dir + "/" + sub);
        for (const char* e : {".HDR", ".DTA", ".IDX"})
            kxtest::WriteFile(dir + "/" + sub + "/CUST" + e, ReadFile(dir + "/CUST" + e));
    }
    kxtest::WriteFile(dir + "/menu/IN.CSV", csv);
    RunProgram("kx-exp", {"--db", "CUST"}, "1CIN.CSV<ENTER>", dir + "/menu");
    // From stdin.
    int status = 0;
    // The backslashes are doubled so that printf, not the C++ compiler, turns them into line ends.
    // The bytes reaching kx are then those of the csv string above. The JSON summary goes to out,
    // the messages to shell.err.
    const std::string out =
        Shell("cd kx && printf '" + std::string("NAME,AMOUNT,BIRTHDATE\\r\\nOne,abc,01/02/1960\\r\\nTwo,5,31.12.1999\\r\\nThree,7,\\r\\n") +
                  "' | '" + Bin("kx") + "' import CUST --format csv --json -",
              &status);
    EXPECT_EQ(status, 3) << ReadFile(dir + "/shell.err");
    EXPECT_EQ(ReadFile(dir + "/kx/CUST.DTA"), ReadFile(dir + "/menu/CUST.DTA"));
    EXPECT_EQ(ReadFile(dir + "/kx/CUST.IDX"), ReadFile(dir + "/menu/CUST.IDX"));
    // The lines after the first (which names the input) are the same.
    auto body = [](const std::string& s) { return s.substr(s.find('\n') + 1); };
    const std::string menuBad = ReadFile(dir + "/menu/CUST.BAD");
    // The bodies are compared only when the menus did write rejects; otherwise two empty texts
    // would match.
    ASSERT_FALSE(menuBad.empty());
    EXPECT_EQ(body(ReadFile(dir + "/kx/CUST.BAD")), body(menuBad));
    const auto j = nlohmann::json::parse(out);
    EXPECT_EQ(j["added"], 3);
    EXPECT_EQ(j["problems"], 2);
    EXPECT_EQ(j["exit"], 3);
    EXPECT_TRUE(kxtest::Contains(ReadFile(dir + "/shell.err"), "AMOUNT: not a number, left blank (1)"))
        << ReadFile(dir + "/shell.err");
}

TEST_F(Kx, ImportThenUndoGivesTheDatabaseBack) {
    // Taken before the import. The undo at the end must bring back these exact bytes in header,
    // data and index, not merely the old record count.
    const std::string before = Database("CUST");
    kxtest::WriteFile(dir + "/IN.CSV", "NAME,STATE\r\nNew~One,NY\r\n");
    ASSERT_EQ(Kx_({"import", "CUST", "--format", "csv", "IN.CSV"}).status, 0);
    EXPECT_NE(Database("CUST"), before);
    RunResult r = Kx_({"undo", "CUST"});  // stdin is no terminal: no question, no undo
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(kxtest::Contains(r.stderrText, "give --yes")) << r.stderrText;
    // --show only describes the pending undo. The real undo further down still succeeds, which it
    // could not do if showing had used it up.
    r = Kx_({"undo", "--show", "CUST"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(kxtest::Contains(r.stdoutText, "import of 1 record,")) << r.stdoutText;
    EXPECT_EQ(Kx_({"undo", "--yes", "CUST"}).status, 0);
    EXPECT_EQ(Database("CUST"), before);
    EXPECT_EQ(Kx_({"undo", "--yes", "CUST"}).status, 1);  // nothing left to undo
}

TEST_F(Kx, ExitCodesAndJsonSummaries) {
    kxtest::WriteFile(dir + "/lay.txt", "pointer 4\nNAME,10,4,text,0\nAMOUNT,8,0,numeric,2\n");
    kxtest::WriteFile(dir + "/OLD.CSV", "old");
    // A null key means that only the exit code is checked. With a key, the output must be JSON
    // whose "exit" equals the status. A null value then asks only that the key is present, as for
    // "database" in the undo row.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* key;  // with --json: this key ...
        nlohmann::json value;  // ... holds this
    };
    // Order matters here. The first "new T" creates the database that the second one must refuse
    // to replace, and "undo" finds nothing because no row before it changes CUST. The last row
    // runs kx without arguments.
    const Case cases[] = {
        {{"info", "CUST", "--json"}, 0, "records", 60},
        {{"check", "CUST", "--json"}, 0, "findings", nlohmann::json::array()},
        {{"export", "CUST", "--format", "csv", "-o", "A.CSV", "--json"}, 0, "file", "A.CSV"},
        {{"export", "CUST", "--format", "csv", "--where", "AMOUNT > 99999999", "-o", "B.CSV", "--json"}, 1, "written", 0},
        {{"export", "CUST", "--format", "csv", "--where", "AMOUNT >"}, 2, nullptr, {}},
        {{"export", "CUST", "--format", "xml"}, 2, nullptr, {}},
        {{"export", "CUST", "--format", "dif", "--fields", "NAME:4"}, 2, nullptr, {}},  // no length changes there
        {{"export", "CUST", "--format", "fixed", "--fields", "AMOUNT:15"}, 2, nullptr, {}},  // a number has 14 at most
        {{"export", "CUST", "--format", "fixed", "--fields", "1-3:5"}, 2, nullptr, {}},
        {{"export", "CUST", "--format", "csv", "--json"}, 2, nullptr, {}},  // stdout holds the data
        {{"export", "CUST", "--format", "csv", "-o", "OLD.CSV"}, 2, nullptr, {}},  // no question without a terminal
        {{"export", "NOPE", "--format", "csv"}, 4, nullptr, {}},
        {{"clone", "CUST", "N1", "--new", "NOTES"}, 2, nullptr, {}},  // no length
        {{"clone", "CUST", "N2", "--new", "NOTES:251"}, 2, nullptr, {}},
        {{"clone", "CUST", "N3", "--new", "NO-TES:5"}, 2, nullptr, {}},  // a character the name entry refuses
        {{"clone", "CUST", "N4", "--new", "THIRTEEN CHAR:5"}, 2, nullptr, {}},
        {{"clone", "CUST", "N5", "--new", "   :5"}, 2, nullptr, {}},
        {{"import", "CUST", "--format", "csv", "MISSING.CSV"}, 4, nullptr, {}},
        {{"query", "CUST", "STATE IS ZZ"}, 1, nullptr, {}},
        {{"query", "CUST", "STATE IS"}, 2, nullptr, {}},
        {{"undo", "CUST", "--json"}, 1, "database", nullptr},
        {{"new", "T", "--layout", "lay.txt"}, 0, nullptr, {}},
        {{"new", "T", "--layout", "lay.txt"}, 2, nullptr, {}},  // exists, and no question without a terminal
        {{"new", "U", "--layout", "missing.lay"}, 2, nullptr, {}},
        {{"help", "dates"}, 0, nullptr, {}},
        {{"help", "nonsense"}, 2, nullptr, {}},
        {{"frobnicate"}, 2, nullptr, {}},
        {{}, 2, nullptr, {}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const RunResult r = Kx_(c.args);
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.stderrText;
        if (c.key) {
            // The false argument makes the parser return a discarded value instead of throwing, so
            // a bad summary is reported together with its command line.
            const auto j = nlohmann::json::parse(r.stdoutText, nullptr, false);
            ASSERT_FALSE(j.is_discarded()) << line << ": " << r.stdoutText;
            EXPECT_EQ(j["exit"], c.status) << line;
            EXPECT_TRUE(j.contains("seconds")) << line;
            if (c.value.is_null()) {
                EXPECT_TRUE(j.contains(c.key)) << line;
            } else {
                EXPECT_EQ(j[c.key], c.value) << line;
            }
        }
    }
    // The refused export in the list must have left the existing file as it was.
    EXPECT_EQ(ReadFile(dir + "/OLD.CSV"), "old");
    EXPECT_EQ(Kx_({"--version"}).stdoutText, "kx 1.0\n");
}

TEST_F(Kx, AFileInUseIsExitFour) {
    kx::DatabaseLock lock;
    // The test process holds the write lock until the function ends, so kx, running as a separate
    // process, meets a database in use.
    lock.ForWriting(dir + "/CUST");
    kxtest::WriteFile(dir + "/IN.CSV", "NAME\r\nX\r\n");
    const std::string before = Database("CUST");
    const RunResult r = Kx_({"import", "CUST", "--format", "csv", "IN.CSV"});
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(kxtest::Contains(r.stderrText, "in use")) << r.stderrText;
    EXPECT_EQ(Database("CUST"), before);
}

// kx sort and the Sort Section for the same levels: the same index and sort
// information, byte for byte, over several groups sorted on threads; from
// an index in another order, which the sort changes.
struct SortCase {
    const char* what;
    std::string keys;  // kx-sort's Sort Section, up to the drive question's Enter
    std::vector<std::string> by;
};

// The scripts follow the dialogue. Text fields get a portion question, which a bare Enter accepts
// as offered, while numeric fields such as 8 go straight to A or D. F10 ends the levels, but not
// after field 0 or the tenth level, where the dialogue ends by itself.
const SortCase kSorts[] = {
    {"one text level", "1<ENTER><ENTER>A<F10><ENTER>", {"NAME"}},
    {"a portion descending, a number descending, a whole date", "1<ENTER>3:6 <ENTER>D8<ENTER>D7<ENTER><ENTER>A<F10><ENTER>",
     {"NAME:3-6:desc", "AMOUNT:desc", "BIRTHDATE"}},
    {"fields by number, a date portion, the record number last", "4<ENTER><ENTER>A7<ENTER>1:2 <ENTER>A0<ENTER>D<ENTER>",
     {"4", "7:1-2", "0:desc"}},
    {"ten levels", "4<ENTER><ENTER>D3<ENTER>2:5 <ENTER>A9<ENTER>D8<ENTER>A1<ENTER><ENTER>A2<ENTER><ENTER>D"
                   "5<ENTER><ENTER>A6<ENTER><ENTER>A7<ENTER><ENTER>D10<ENTER><ENTER>A<ENTER>",
     {"STATE:desc", "CITY:2-5", "QTY:desc", "AMOUNT", "NAME", "COMPANY:desc", "ZIP", "PHONE:asc", "BIRTHDATE:desc",
      "NOTES"}},
    {"record-number order", "0<ENTER>", {"0"}},
};

TEST_F(Kx, SortGivesTheSortSectionsIndexAndUndoTakesItBack) {
    ASSERT_EQ(RunProgram("kx-gendb", {"--records", "3000", "--out", "BIG"}, "", dir).status, 0);
    // About 25 records a group.
    const std::vector<std::string> env = {"KESTRIX_SORT_MEMORY=3000"};
    // Sorts BIG by descending city first. Each case then starts from an order it has to change,
    // and a sort information file exists that undo can be checked against.
    ASSERT_EQ(RunProgram("kx", {"sort", "BIG", "--by", "CITY:desc"}, "", dir, env).status, 0);
    const std::string start = Database("BIG"), startInfo = ReadFile(dir + "/BIG.SRT");
    for (const SortCase& c : kSorts) {
        // Both programs get copies with equal contents but different names. The sort information
        // is written separately, as CopyDatabase does not carry it.
        CopyDatabase("BIG", "MENU");
        CopyDatabase("BIG", "LINE");
        kxtest::WriteFile(dir + "/MENU.SRT", startInfo);
        kxtest::WriteFile(dir + "/LINE.SRT", startInfo);
        const RunResult menu = RunProgram("kx-sort", {"--db", "MENU"}, c.keys, dir, env);
        // Sorted, then waiting at the transfer back to no program.
        ASSERT_EQ(menu.status, 3) << c.what << "\n" << menu.screen;
        // Had the menus left the index alone, a kx that did nothing would match it and the
        // comparison below would prove nothing.
        ASSERT_NE(ReadFile(dir + "/MENU.IDX"), ReadFile(dir + "/BIG.IDX")) << c.what << ": the menus sorted nothing";
        std::vector<std::string> args = {"sort", "LINE"};
        for (const std::string& by : c.by) args.insert(args.end(), {"--by", by});
        const RunResult r = RunProgram("kx", args, "", dir, env);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.stderrText;
        EXPECT_EQ(r.stderrText, "") << c.what;  // no progress without a terminal
        EXPECT_EQ(r.stdoutText, "") << c.what;
        // Compared inside EXPECT_TRUE, so that a mismatch prints the case name and not two whole
        // binary index files.
        EXPECT_TRUE(ReadFile(dir + "/LINE.IDX") == ReadFile(dir + "/MENU.IDX")) << c.what;
        EXPECT_EQ(ReadFile(dir + "/LINE.SRT"), ReadFile(dir + "/MENU.SRT")) << c.what;
        // Neither the work file nor any temporary file may remain after a finished sort.
        EXPECT_FALSE(kx::plat::FileExists(dir + "/INDEX.TMP")) << c.what;
        EXPECT_TRUE(kxtest::TemporariesIn(dir).empty()) << c.what;

        // Undo has to restore the sort information as well as the index, or the two would describe
        // different orders.
        ASSERT_EQ(Kx_({"undo", "--yes", "LINE"}).status, 0) << c.what;
        EXPECT_TRUE(Database("LINE") == start) << c.what;
        EXPECT_EQ(ReadFile(dir + "/LINE.SRT"), startInfo) << c.what;
    }
}

// Bad levels are exit 2 and a line naming what is wrong; a sort that cannot
// be done (a lock, no room) is exit 4; neither touches the database.
TEST_F(Kx, SortExitCodesMessagesAndJson) {
    kxtest::WriteFile(dir + "/lay.txt", "pointer 4\nNAME,10,4,text,0\nAMOUNT,8,0,numeric,2\n");
    ASSERT_EQ(Kx_({"new", "EMPTY", "--layout", "lay.txt"}).status, 0);
    // Builds a command line with eleven levels, one more than the ten allowed.
    std::vector<std::string> eleven = {"sort", "CUST"};
    for (int i = 0; i < 11; ++i) eleven.insert(eleven.end(), {"--by", "NAME"});
    // Like the exit code cases further up, with environment settings that limit disk and memory
    // for one run, and a piece of text that standard error must contain.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        const char* says;  // on stderr
    };
    // NAME is 24 characters long, so 0-3 and 20-30 both fall outside it and are refused. The Sort
    // Section is more lenient: there the same 20 to 30 is cut to 20 thru 24.
    const Case cases[] = {
        {{"sort", "CUST", "--by", "NOPE"}, {}, 2, "--by NOPE: no field NOPE"},
        {{"sort", "CUST", "--by", "NAME:0-3"}, {}, 2, "within 1-24"},
        {{"sort", "CUST", "--by", "NAME:20-30"}, {}, 2, "within 1-24"},
        {{"sort", "CUST", "--by", "NAME:9-3"}, {}, 2, "FROM not after TO"},
        {{"sort", "CUST", "--by", "NAME:5"}, {}, 2, "5: not FIELD[:FROM-TO][:desc]"},
        {{"sort", "CUST", "--by", "NAME:down"}, {}, 2, "down: not FIELD[:FROM-TO][:desc]"},
        {{"sort", "CUST", "--by", "AMOUNT:1-3"}, {}, 2, "AMOUNT is numeric"},
        {{"sort", "CUST", "--by", "0:desc"}, {}, 2, "ascending only"},
        {{"sort", "CUST", "--by", "STATE", "--by", "0", "--by", "NAME"}, {}, 2, "nothing can follow the record number"},
        {eleven, {}, 2, "at most 10 levels"},
        {{"sort", "CUST"}, {}, 2, "--by is required"},
        {{"sort", "CUST", "--by", "NAME"}, {"KESTRIX_SORT_DISK=0"}, 4, "not enough room for the new index"},
        // Room for the new index, then too little for the work file of several groups.
        {{"sort", "CUST", "--by", "NAME"}, {"KESTRIX_SORT_DISK=1500", "KESTRIX_SORT_MEMORY=300"}, 4,
         "INDEX.TMP needs 1 KB, the disk has 0 KB"},
        {{"sort", "NOPE", "--by", "NAME"}, {}, 4, "not found"},
    };
    const std::string before = Database("CUST");
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const RunResult r = RunProgram("kx", c.args, "", dir, c.env);
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.stderrText;
        EXPECT_TRUE(kxtest::Contains(r.stderrText, c.says)) << line << "\n" << r.stderrText;
        // Checked after each case, so a refused sort that still altered the database is reported
        // with its own command line. No sort information may appear either.
        EXPECT_EQ(Database("CUST"), before) << line;
        EXPECT_FALSE(kx::plat::FileExists(dir + "/CUST.SRT")) << line;
    }
    {
        // The braces end the lock's life before the sorts below, which need to write to CUST.
        kx::DatabaseLock lock;
        lock.ForWriting(dir + "/CUST");
        const RunResult r = Kx_({"sort", "CUST", "--by", "NAME"});
        EXPECT_EQ(r.status, 4);
        EXPECT_TRUE(kxtest::Contains(r.stderrText, "in use")) << r.stderrText;
        EXPECT_EQ(Database("CUST"), before);
    }

    RunResult r = Kx_({"sort", "CUST", "--by", "STATE:desc", "--by", "NAME:1-5", "--json"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    auto j = nlohmann::json::parse(r.stdoutText, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.stdoutText;
    EXPECT_EQ(j["exit"], 0);
    EXPECT_EQ(j["records"], 60);
    // STATE was given without a portion, so the summary states the whole two-character field as 1
    // to 2. NAME shows the portion asked for. The levels must come in the order of the --by
    // options.
    EXPECT_EQ(j["levels"], nlohmann::json::parse(R"([{"field":"STATE","number":4,"from":1,"to":2,"order":"descending"},
                                                      {"field":"NAME","number":1,"from":1,"to":5,"order":"ascending"}])"));
    EXPECT_TRUE(j.contains("seconds"));
    EXPECT_NE(Database("CUST"), before);

    // A database without records is neither an error nor a success: exit code 1, with a valid
    // summary that counts 0 records.
    r = Kx_({"sort", "EMPTY", "--by", "NAME", "--json"});
    EXPECT_EQ(r.status, 1) << r.stderrText;  // nothing to sort
    j = nlohmann::json::parse(r.stdoutText, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << r.stdoutText;
    EXPECT_EQ(j["records"], 0);
}

TEST_F(Kx, NewFromStdinIsKxMkdb) {
    kxtest::WriteFile(dir + "/lay.txt", "pointer 4\nNAME,10,4,text,0\nAMOUNT,8,0,numeric,2\n");
    // No heading line: both lines are data, matched to the layout's fields by position.
    kxtest::WriteFile(dir + "/in.csv", "Smith,12.5\nJones,3\n");
    ASSERT_EQ(RunProgram("kx-mkdb", {"lay.txt", "in.csv", "--out", "MK"}, "", dir).status, 0);
    int status = 0;
    // The "-" makes kx read in.csv from standard input, while kx-mkdb was given the file by name.
    // The databases must come out the same all the same.
    Shell("'" + Bin("kx") + "' new KXMK --layout lay.txt - < in.csv", &status);
    EXPECT_EQ(status, 0) << ReadFile(dir + "/shell.err");
    EXPECT_EQ(Database("KXMK"), Database("MK"));
    // No leftover file of this name may remain next to the finished database.
    EXPECT_FALSE(kx::plat::FileExists(dir + "/KXMK.CSV.new"));
}

TEST_F(Kx, QueryIsKxQuery) {
    // One selection and one formula evaluation, both given to kx-query and to "kx query" with the
    // same arguments. The first list spells out its type because the loop's element type is
    // deduced from it.
    for (const std::vector<std::string>& q :
         {std::vector<std::string>{"CUST", "AMOUNT > 300"}, {"--eval", "--width", "12", "CUST", "AMOUNT * 2"}}) {
        const RunResult a = RunProgram("kx-query", q, "", dir);
        std::vector<std::string> args = {"query"};
        args.insert(args.end(), q.begin(), q.end());
        const RunResult b = Kx_(args);
        EXPECT_EQ(a.status, 0);
        // Makes sure that there is output to compare, as two silent programs would also agree.
        EXPECT_FALSE(a.stdoutText.empty());
        EXPECT_EQ(b.stdoutText, a.stdoutText);
        EXPECT_EQ(b.status, 0);
    }
}

TEST_F(Kx, CheckNamesWhatIsWrong) {
    CopyDatabase("CUST", "BAD");
    // The layout supplies the entry length and pointer width, so the damage below hits the
    // intended bytes of the index.
    const kx::DbLayout l = kx::ReadHeader(dir + "/BAD.HDR");
    // Entry 1's key made to lag behind its record, entry 2 pointed past the records.
    std::string idx = ReadFile(dir + "/BAD.IDX");
    // Changes the first key byte of entry 1 to a different letter whatever it was, so that the key
    // no longer agrees with its record.
    idx[0] = idx[0] == 'Z' ? 'Y' : 'Z';
    // The pointer fills the last bytes of an entry, so entry 2's starts at twice the entry length
    // less the pointer width. With 20-byte entries and a 4-byte pointer that is offset 36. Record
    // 999 does not exist, as CUST has 60.
    kx::EncodePointer(999, &idx[size_t(l.indexRecordLength + l.indexRecordLength - l.pointerWidth)], l.pointerWidth);
    kxtest::WriteFile(dir + "/BAD.IDX", idx);
    const RunResult r = Kx_({"check", "BAD"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(kxtest::Contains(r.stdoutText, "entry 1: the key of NAME lags behind record")) << r.stdoutText;
    EXPECT_TRUE(kxtest::Contains(r.stdoutText, "entry 2: names record 999 of 60")) << r.stdoutText;
    // The undamaged original must give no output, which shows that the findings come from the two
    // changes.
    EXPECT_EQ(Kx_({"check", "CUST"}).stdoutText, "");
}

TEST_F(Kx, AClosedPipeEndsQuietly) {
    ASSERT_EQ(RunProgram("kx-gendb", {"--records", "20000", "--out", "BIG"}, "", dir).status, 0);
    // head leaves after 100 bytes while the export of 20000 records still has much to write, so kx
    // runs into a closed pipe. The status is not checked, because a pipeline reports that of its
    // last command, here head.
    const std::string out = Shell("'" + Bin("kx") + "' export BIG --format csv | head -c 100");
    EXPECT_EQ(out.size(), 100u);
    // kx must treat the closed pipe as a normal end and print no message about it.
    EXPECT_EQ(ReadFile(dir + "/shell.err"), "");
}

TEST_F(Kx, HelpOfACommandHasExamples) {
    const RunResult r = Kx_({"export", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(kxtest::Contains(r.stdoutText, "Examples:\n  kx export CUST --format csv -o cust.csv")) << r.stdoutText;
    EXPECT_TRUE(kxtest::Contains(Kx_({"help", "exit-codes"}).stdoutText, "3  done, with rejects"));
}

// Needs no database, hence a plain TEST with a temporary directory for the captured output.
// MANWIDTH fixes the line width, so that the page does not depend on the terminal the tests run
// in.
TEST(KxDocs, TheManPageReadsAndBashCompletesAnOption) {
    const std::string docs = KX_DOCS_DIR;
    kxtest::TempDir t("kxdocs");
    const std::string out = t.Path("out");
    ASSERT_EQ(std::system(("MANWIDTH=80 man -l '" + docs + "/kx.1' >'" + out + "' 2>&1").c_str()), 0);
    const std::string page = ReadFile(out);
    EXPECT_TRUE(kxtest::Contains(page, "kx export DB")) << page;
    EXPECT_TRUE(kxtest::Contains(page, "--where")) << page;
    // Calls the completion function by hand, with the variables bash would set. COMP_CWORD counts
    // from 0, so 2 names "--fo" and 1 names "ex". The replies, one line per call, must be the full
    // option and the full command.
    ASSERT_EQ(std::system(("bash -c 'source /usr/share/bash-completion/bash_completion; source \"" + docs +
                           "/kx.bash\"; COMP_WORDS=(kx export --fo); COMP_CWORD=2; _kx; echo \"${COMPREPLY[*]}\"; "
                           "COMP_WORDS=(kx ex); COMP_CWORD=1; _kx; echo \"${COMPREPLY[*]}\"' >'" + out + "' 2>&1")
                              .c_str()),
              0);
    EXPECT_EQ(ReadFile(out), "--format\nexport\n");
}

// fish completes through its own machinery; zsh's completion system needs a
// terminal, so its script runs with compadd and _describe printing what they
// are given: what zsh itself reads from the generated quoting.
TEST(KxDocs, ZshAndFishCompleteACommandAndAnOption) {
    const std::string docs = KX_DOCS_DIR;
    kxtest::TempDir t("kxdocs");
    const std::string out = t.Path("out");
    // With -C, fish prints the completions for the given command line, each with a tab and its
    // description.
    ASSERT_EQ(std::system(("fish -c \"source '" + docs + "/kx.fish'; complete -C'kx export --fo'; complete -C'kx qu'\" >'" +
                           out + "' 2>&1").c_str()),
              0);
    // The descriptions are compared word for word. Whoever changes the help text of --format or
    // query has to change it here and in the zsh check below.
    EXPECT_EQ(ReadFile(out), "--format\tthe form: csv, mailmerge, mailmerge-special, wordperfect, dif, fixed, sdf, sqlite\n"
                             "query\tthe numbers of the records a selection picks, or a formula's value per record\n");
    kxtest::WriteFile(t.Path("run.zsh"),
                      "compadd() { [[ $1 == -- ]] && shift; print -l -- \"$@\" }\n"
                      "_describe() { print -l -- \"${(@P)2}\" }\n"
                      "_files() { }\n"
                      "source '" + docs + "/_kx'\n"
                      "words=(kx export --fo); CURRENT=3; _kx | grep -x -- '--fo.*'\n"
                      "words=(kx qu); CURRENT=2; _kx | grep '^qu'\n");
    // With -f zsh skips the user's startup files, so personal settings cannot change the result.
    ASSERT_EQ(std::system(("zsh -f '" + t.Path("run.zsh") + "' >'" + out + "' 2>&1").c_str()), 0) << ReadFile(out);
    EXPECT_EQ(ReadFile(out), "--format\nquery:the numbers of the records a selection picks, or a formula's value per record\n");
}

}  // namespace

namespace {

// One search job, as keys for kx-main and as arguments for kx. The database in args has to be the
// one in db, and changes says whether the job alters any of the four databases.
struct SearchCase {
    const char* what;
    const char* function;  // kx-main --run
    std::string keys;
    const char* list;  // the list file both write
    std::vector<std::string> args;  // kx ... DB ...
    bool changes;
    const char* db = "CUST";
};

// A compared length is written in both forms: 24S in the keys is NAME:sound, the whole
// 24-character field, and 12S is NAME=NAME:12:sound. The extension of the list file depends on the
// job: .D1 within one database, .D2 between two, .RPL for replace and .DEL for delete.
const SearchCase kSearches[] = {
    {"duplicates within, listed", "dup-within", "4<ENTER><ENTER><F10>DAN <WAIT>", "CUST.D1",
     {"dupes", "CUST", "--by", "STATE"}, false},
    {"duplicates within on two fields, compared fields only, the second deleted", "dup-within",
     "4<ENTER><ENTER>3<ENTER>3<DELETE><ENTER><F10>DCYA <WAIT>", "CUST.D1",
     {"dupes", "CUST", "--by", "STATE", "--by", "CITY:3", "--compared-only", "--delete", "second"}, true},
    {"duplicates between two databases, the second deleted", "dup-between",
     "OTHER<ENTER>4<ENTER>4<ENTER><ENTER><F10>DAYA <WAIT>", "CUST.D2",
     {"dupes", "CUST", "--by", "STATE", "--between", "OTHER", "--delete", "second"}, true},
    {"duplicates within by the sound of the name, with the state", "dup-within",
     "1<ENTER>24S<ENTER>4<ENTER><ENTER><F10>DAN <WAIT>", "SOUND.D1",
     {"dupes", "SOUND", "--by", "NAME:sound", "--by", "STATE"}, false, "SOUND"},
    {"duplicates between by the sound of the name, the second deleted", "dup-between",
     "TWIN<ENTER>1<ENTER>1<ENTER>12S<ENTER><F10>DAYA <WAIT>", "SOUND.D2",
     {"dupes", "SOUND", "--by", "NAME=NAME:12:sound", "--between", "TWIN", "--delete", "second"}, true, "SOUND"},
    {"search and replace", "replace", "STATE = \"NY\"<ENTER>2<ENTER>\"ZZ\"<ENTER>9<ENTER>QTY + 1<ENTER><F10>AD <WAIT>",
     "CUST.RPL", {"replace", "CUST", "--where", "STATE = \"NY\"", "--set", "COMPANY=\"ZZ\"", "--set", "QTY=QTY + 1"}, true},
    {"search and delete", "delete", "STATE = \"ME\"<ENTER>AD <WAIT>", "CUST.DEL",
     {"delete", "CUST", "--where", "STATE = \"ME\""}, true},
};

TEST_F(Kx, SearchJobsGiveTheMenusListAndDatabaseAndADryRunChangesNothing) {
    ASSERT_EQ(RunProgram("kx-gendb", {"--records", "80", "--seed", "7", "--out", "OTHER"}, "", dir).status, 0);
    // Ten of SOUND's records are sound-alike variants of ten others; TWIN
    // holds the same records with the variants spelt as their bases.
    ASSERT_EQ(RunProgram("kx-gendb", {"--records", "60", "--planted", "10", "--truth", "T1", "--out", "SOUND"}, "", dir)
                  .status,
              0);
    ASSERT_EQ(RunProgram("kx-gendb",
                         {"--records", "60", "--planted", "10", "--truth", "T2", "--spelt-alike", "--out", "TWIN"}, "",
                         dir)
                  .status,
              0);
    const char* const dbs[] = {"CUST", "OTHER", "SOUND", "TWIN"};
    // Joins the four databases under one directory into a single string. A job that changes a
    // database it should leave alone then shows up too.
    auto all = [&](const std::string& in) {
        std::string s;
        for (const char* db : dbs) s += Database(in + db);
        return s;
    };
    const std::string original = all("");
    for (const SearchCase& c : kSearches) {
        // Each case works on fresh copies: one for the menus, one for the real kx run and one for
        // the dry run. The databases in the test directory itself stay untouched and serve as the
        // original.
        for (const char* sub : {"menu", "kx", "dry"}) {
            std::filesystem::remove_all(dir + "/" + sub);
            std::filesystem::create_directories(dir + "/" + sub);
            for (const char* db : dbs) CopyDatabase(db, std::string(sub) + "/" + db);
        }
        RunProgram("kx-main", {"--no-sound", "--run", c.function, c.db}, c.keys, dir + "/menu");
        const std::string menuList = ReadFile(dir + "/menu/" + c.list);
        ASSERT_FALSE(menuList.empty()) << c.what << ": the menus wrote no list";
        const std::string menuDb = all("menu/");
        // Checks the case's own claim against the menus, so that a listing that altered data or a
        // deletion that deleted nothing is noticed before kx is compared.
        EXPECT_EQ(menuDb != original, c.changes) << c.what;

        // Every case finds or changes something.
        EXPECT_FALSE(kxtest::Contains(menuList, "Found 0 ") || kxtest::Contains(menuList, "Found  0 ")) << c.what;
        RunResult r = RunProgram("kx", c.args, "", dir + "/kx");
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.stderrText;
        EXPECT_EQ(ReadFile(dir + "/kx/" + c.list), menuList) << c.what;
        EXPECT_EQ(all("kx/"), menuDb) << c.what;

        std::vector<std::string> dry = c.args;
        // The dry run has to write the same list as the real one, yet leave the databases as they
        // were and start no journal.
        dry.insert(dry.end(), {"--dry-run", "--json"});
        r = RunProgram("kx", dry, "", dir + "/dry");
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.stderrText;
        EXPECT_EQ(ReadFile(dir + "/dry/" + c.list), menuList) << c.what;
        EXPECT_EQ(all("dry/"), original) << c.what;
        EXPECT_FALSE(kx::plat::FileExists(dir + "/dry/" + c.db + ".JNL")) << c.what;
        const auto j = nlohmann::json::parse(r.stdoutText, nullptr, false);
        EXPECT_EQ(j["dry_run"], true) << c.what << ": " << r.stdoutText;

        // The jobs between two databases are left out, because the undo below is given only one of
        // them.
        if (c.changes && std::string(c.function) != "dup-between") {
            // The real run went through the journal: undo gives the database back.
            EXPECT_EQ(RunProgram("kx", {"undo", "--yes", c.db}, "", dir + "/kx").status, 0) << c.what;
            EXPECT_EQ(Database("kx/" + std::string(c.db)), Database(c.db)) << c.what;
        }
    }
}

TEST_F(Kx, SearchJobsExitCodes) {
    // Exit code 1 stands for a valid job that finds nothing, 2 for arguments that cannot be used,
    // and 4 for a database that is not there. NAME:25:sound is one character longer than NAME.
    const std::pair<std::vector<std::string>, int> cases[] = {
        {{"delete", "CUST", "--where", "AMOUNT > 99999999"}, 1},
        {{"delete", "CUST", "--where", "AMOUNT >"}, 2},
        {{"replace", "CUST", "--where", "ALL", "--set", "NOSUCH=1"}, 2},
        {{"replace", "CUST", "--where", "ALL", "--set", "QTY=QTY +"}, 2},
        {{"dupes", "CUST", "--by", "NOSUCH"}, 2},
        {{"dupes", "CUST", "--by", "STATE:3"}, 2},  // longer than the field
        {{"dupes", "CUST", "--by", "NAME:sond"}, 2},
        {{"dupes", "CUST", "--by", "NAME:25:sound"}, 2},
        {{"dupes", "CUST", "--by", "STATE", "--delete", "third"}, 2},
        {{"dupes", "CUST", "--by", "STATE", "--between", "NOSUCH"}, 4},
        {{"dupes", "CUST", "--by", "PHONE"}, 1},
    };
    const std::string before = Database("CUST");
    for (const auto& [args, status] : cases) {
        const RunResult r = Kx_(args);
        EXPECT_EQ(r.status, status) << args[0] << " " << args.back() << ": " << r.stderrText;
    }
    // None of these runs may touch the data, including those that were valid but found nothing.
    EXPECT_EQ(Database("CUST"), before);
}

}  // namespace

namespace {

TEST_F(Kx, SqliteHoldsWhatTheCsvFormHoldsWithRecordNumbersAndTypes) {
    // The database is read back with Python's sqlite3 module, so without it the test is skipped,
    // not failed.
    if (std::system("python3 -c 'import sqlite3' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3 with sqlite3 missing";
    // Screen characters (CP437): u-umlaut 0x81, the box corner 0xC9; a blank number and date.
    kxtest::MakeDatabase(dir + "/MIX", {{"NAME", 20, 6, 1}, {"AMOUNT", 10, 0, 5, 2}, {"BORN", 8, 0, 2}, {"NAME ", 5, 0, 1}},
                         {{"M\x81ller~J\x81rgen", "12.50", "05/02/75", "\xC9x"}, {"O'Brien \"Q\"", "", "", ""},
                          {"Zed", "-3", "12/31/99", "z"}});
    for (const char* db : {"CUST", "MIX"}) {
        const bool cust = std::string(db) == "CUST";
        // CUST is exported with a selection, so its record numbers have gaps; MIX is exported
        // whole. The same options go to the csv export, which serves as the reference.
        const std::vector<std::string> sel =
            cust ? std::vector<std::string>{"--where", "AMOUNT > 0", "--flip"} : std::vector<std::string>{"--flip"};
        std::vector<std::string> args = {"export", db, "--format", "sqlite", "-o", "out.db", "--yes", "--json"};
        args.insert(args.end(), sel.begin(), sel.end());
        const RunResult r = Kx_(args);
        ASSERT_EQ(r.status, 0) << r.stderrText;
        args = {"export", db, "--format", "csv", "-o", "out.csv", "--yes"};
        args.insert(args.end(), sel.begin(), sel.end());
        ASSERT_EQ(Kx_(args).status, 0);
        // "kx query" lists the numbers of the records the selection picks, one per line. For MIX
        // they are simply its three records.
        const std::string numbers0 = cust ? Kx_({"query", db, sel[1]}).stdoutText : "1\n2\n3\n";
        int status = 0;
        // The script pairs each table row with its csv line, leaving out the record column, which
        // csv does not have. An empty csv value must be NULL in a REAL column and in BORN, but an
        // empty string in other text columns. It prints the columns and then the record numbers on
        // one line.
        const std::string out = Shell(
            "python3 -c 'import csv, sqlite3, sys\n"
            "db = sqlite3.connect(\"out.db\")\n"
            "cols = [(c[1], c[2]) for c in db.execute(\"PRAGMA table_info(" + std::string(db) + ")\")]\n"
            "print(cols)\n"
            "rows = list(db.execute(\"SELECT * FROM " + std::string(db) + "\"))\n"
            "lines = list(csv.reader(open(\"out.csv\", newline=\"\", encoding=\"utf-8\")))\n"
            "assert len(rows) == len(lines) - 1, (len(rows), len(lines))\n"
            "for row, line in zip(rows, lines[1:]):\n"
            "    for (name, kind), value, text in zip(cols[1:], row[1:], line):\n"
            "        want = None if text == \"\" and kind == \"REAL\" else float(text) if kind == \"REAL\" else text\n"
            "        if text == \"\" and name == \"BORN\": want = None\n"
            "        assert value == want, (name, value, text)\n"
            "print(\" \".join(str(r[0]) for r in rows))'",
            &status);
        EXPECT_EQ(status, 0) << db << ": " << ReadFile(dir + "/shell.err");
        std::string numbers = numbers0;
        // Brings the numbers into the form the script prints: "1\n2\n3\n" becomes "1 2 3".
        for (char& c : numbers)
            if (c == '\n') c = ' ';
        if (!numbers.empty()) numbers.pop_back();
        // The line ends on both sides make this match a full line, so a longer list that merely
        // contains the numbers does not pass.
        EXPECT_TRUE(kxtest::Contains(out, "\n" + numbers + "\n")) << out;
        if (std::string(db) == "MIX") {
            // Numeric fields become REAL and dates TEXT. The fourth field, "NAME " with a blank at
            // the end, would clash with the first and is therefore called NAME_2.
            EXPECT_TRUE(kxtest::Contains(out, "[('record', 'INTEGER'), ('NAME', 'TEXT'), ('AMOUNT', 'REAL'), "
                                              "('BORN', 'TEXT'), ('NAME_2', 'TEXT')]"))
                << out;
            EXPECT_EQ(nlohmann::json::parse(r.stdoutText)["written"], 3);
        }
    }
    // Only to a file.
    EXPECT_EQ(Kx_({"export", "CUST", "--format", "sqlite"}).status, 2);
}

}  // namespace

namespace {

TEST_F(Kx, SqliteImportStoresWhatTheCsvImportStores) {
    ASSERT_EQ(Kx_({"export", "CUST", "--format", "sqlite", "-o", "out.db"}).status, 0);
    ASSERT_EQ(Kx_({"export", "CUST", "--format", "csv", "-o", "out.csv"}).status, 0);
    // Two empty databases of CUST's layout.
    for (const char* e : {"E1", "E2"}) ASSERT_EQ(Kx_({"clone", "CUST", e, "--where", "AMOUNT > 99999999"}).status, 1);
    RunResult r = Kx_({"import", "E1", "--format", "sqlite", "out.db", "--json"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_EQ(r.stderrText, "");  // the record column is not reported as a column without a field
    ASSERT_EQ(Kx_({"import", "E2", "--format", "csv", "out.csv"}).status, 0);
    EXPECT_TRUE(Database("E1") == Database("E2")) << kxtest::ReadFile(dir + "/E1.DTA").substr(0, 2000);
    // Shows that records were really added; two imports that stored nothing would leave E1 and E2
    // equal as well.
    EXPECT_GT(nlohmann::json::parse(r.stdoutText)["added"].get<int>(), 40);
    // A file whose tables name none of the database and are more than one.
    Shell("python3 -c 'import sqlite3\nc = sqlite3.connect(\"two.db\")\nc.execute(\"create table a (x)\")\n"
          "c.execute(\"create table b (x)\")\nc.commit()'");
    // two.db holds the tables a and b. Neither is called E1, and with two of them there is no
    // single table to fall back on.
    r = Kx_({"import", "E1", "--format", "sqlite", "two.db"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(kxtest::Contains(r.stderrText, "no table E1")) << r.stderrText;
    EXPECT_EQ(Kx_({"import", "E1", "--format", "sqlite", "-"}).status, 2);

    // --table names the table on both sides: a second table beside the first
    // in one file, read back by name; a name not there is refused even when
    // the file holds only one table.
    ASSERT_EQ(Kx_({"export", "CUST", "--format", "sqlite", "--table", "ny customers", "--where", "STATE IS NY",
                   "-o", "two.db", "--yes"}).status, 0);
    // two.db held a and b until now. Only the exported table is left, so the export replaced the
    // file and did not add to it.
    EXPECT_EQ(Shell("python3 -c 'import sqlite3\nc = sqlite3.connect(\"two.db\")\n"
                    "print(sorted(r[0] for r in c.execute(\"select name from sqlite_master\")))'"),
              "['ny customers']\n");
    ASSERT_EQ(Kx_({"clone", "CUST", "E3", "--where", "AMOUNT > 99999999"}).status, 1);
    ASSERT_EQ(Kx_({"clone", "CUST", "E4", "--where", "AMOUNT > 99999999"}).status, 1);
    // The name is given in capitals although the table was written in small letters, so the match
    // must ignore case. The csv import of the same selection into E4 gives the expected contents.
    r = Kx_({"import", "E3", "--format", "sqlite", "two.db", "--table", "NY CUSTOMERS", "--json"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    ASSERT_EQ(Kx_({"export", "CUST", "--format", "csv", "--where", "STATE IS NY", "-o", "ny.csv"}).status, 0);
    ASSERT_EQ(Kx_({"import", "E4", "--format", "csv", "ny.csv"}).status, 0);
    EXPECT_TRUE(Database("E3") == Database("E4"));
    r = Kx_({"import", "E3", "--format", "sqlite", "two.db", "--table", "E3"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(kxtest::Contains(r.stderrText, "no table E3")) << r.stderrText;
    // --table is refused for csv, on export and on import alike, instead of being ignored.
    EXPECT_EQ(Kx_({"export", "CUST", "--format", "csv", "--table", "T", "-o", "t.csv"}).status, 2);
    EXPECT_EQ(Kx_({"import", "E3", "--format", "csv", "--table", "T", "ny.csv"}).status, 2);
}

}  // namespace

namespace {

// kx report against kx-rpt printing the same saved format to disk: CUST
// (150 records, three pages of CUSTLIST) and SALES (the subtotal design).
class KxReport : public ::testing::Test {
protected:
    // Both programs print from the same two databases and saved formats. CUSTLIST is number 1 and
    // SUBTOT number 2 in the list, which the cases below rely on when they choose a format by
    // number.
    void SetUp() override {
        dir = temp.Dir();
        kxtest::MakeSmallDatabase(dir + "/CUST", 150);
        kxtest::MakeDatabase(dir + "/SALES",
                             {{"REGION", 8, 8, 1}, {"REP", 10, 10, 1}, {"CUSTOMER", 14, 0, 1},
                              {"AMOUNT", 9, 9, 5, 2}, {"QTY", 4, 4, 5}, {"NOTE", 10, 0, 1}},
                             {{"East", "Adams", "Acme Corp", "1200.50", "3", "rush"},
                              {"east", "Adams", "Bolt Inc", "300.00", "1", ""},
                              {"East", "Baker", "Cargo Ltd", "4500.25", "10", ""},
                              {"North", "Chen", "Echo LLC", "750.00", "5", ""},
                              {"West", "Diaz", "Fox~Ann", "10000.00", "1", ""},
                              {"West", "Evans", "Hill Co", "12.34", "0", ""}});
        // Report 1 and 2 of kx-rpt's list.
        for (const char* f : {"CUSTLIST.REP", "SUBTOT.REP"})
            kxtest::WriteFile(dir + "/" + f, ReadFile(std::string(KX_PRINT_TEST_DIR) + "/fixtures/" + f));
    }
    RunResult Kx_(const std::vector<std::string>& args) {
        // The date is fixed to the one Menu gives to kx-rpt, so a date printed in a report cannot
        // make the two differ.
        return RunProgram("kx", args, "", dir, {"KESTRIX_TODAY=12-05-2026"});
    }
    // kx-rpt prints format n to file: the selection typed over the saved one
    // (empty: kept), the output screen's From and To (empty: kept).
    std::string Menu(const std::string& db, int n, const std::string& selection, const std::string& from,
                     const std::string& to, const std::string& file) {
        // Several cases use the same output name, so an old report has to go before the keys are
        // played.
        kx::plat::DeleteFile(dir + "/" + file);
        std::string keys = "2" + std::to_string(n) + "<ENTER><F10><F10>";
        // Depends on the database name: SALES is used with the subtotal format, which shows two
        // more screens to pass with F10.
        if (db == "SALES") keys += "<F10><F10>";  // the screens of the two subtotal levels
        keys += selection + "<ENTER>nD<CTRL-HOME>" + file + "<ENTER>";
        // The page range is typed only when from is given; a value in to alone has no effect.
        if (!from.empty()) keys += "<ENTER><ENTER><ENTER><ENTER>" + from + "<ENTER>" + to + "<DEL><DEL><DEL><ENTER>";
        keys += "<F10>x";
        const RunResult r = RunProgram("kx-rpt", {"--db", db}, keys, dir, {"KESTRIX_TODAY=12-05-2026"});
        // EXPECT and not ASSERT, because googletest's ASSERT macros cannot be used in a function
        // that returns a value.
        EXPECT_TRUE(kxtest::Contains(kxtest::ScreenRow(r.screen, 25), "End of Report.")) << r.screen;
        return ReadFile(dir + "/" + file);
    }

    kxtest::TempDir temp{"kxrpt"};
    std::string dir;
};

TEST_F(KxReport, GivesKxRptsBytesToStdoutToAFileAndAsAPdf) {
    // Each row holds the menus' side (number, selection, page range) and the matching options for
    // kx. One names the format "custlist.rep", which must find the same format as CUSTLIST.
    const struct {
        const char* what;
        const char* db;
        int n;
        const char* format;
        const char* selection;
        const char* from;
        const char* to;
        std::vector<std::string> more;  // after DB FORMAT
    } cases[] = {
        {"plain", "CUST", 1, "CUSTLIST", "", "", "", {}},
        {"subtotals", "SALES", 2, "SUBTOT", "", "", "", {}},
        {"plain, a selection, pages 2-3", "CUST", 1, "CUSTLIST", "AMOUNT > 500", "2", "3",
         {"--where", "AMOUNT > 500", "--pages", "2-3"}},
        {"plain, page 3 to the last", "CUST", 1, "custlist.rep", "", "3", "LAST", {"--pages", "3-LAST"}},
        {"subtotals, a selection", "SALES", 2, "SUBTOT", "AMOUNT > 500", "", "", {"--where", "AMOUNT > 500"}},
    };
    for (const auto& c : cases) {
        const std::string menu = Menu(c.db, c.n, c.selection, c.from, c.to, "OUT.TXT");
        ASSERT_FALSE(menu.empty()) << c.what;
        std::vector<std::string> args = {"report", c.db, c.format};
        args.insert(args.end(), c.more.begin(), c.more.end());
        RunResult r = Kx_(args);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.stderrText;
        // Compared with == inside EXPECT_TRUE, so a difference prints the case name and not two
        // full reports.
        EXPECT_TRUE(r.stdoutText == menu) << c.what;
        EXPECT_EQ(r.stderrText, "") << c.what;
        // kx.txt stays from one case to the next, so --yes is needed to write over it.
        args.insert(args.end(), {"-o", "kx.txt", "--yes"});
        r = Kx_(args);
        EXPECT_EQ(r.status, 0) << c.what;
        EXPECT_EQ(r.stdoutText, "") << c.what;
        EXPECT_TRUE(ReadFile(dir + "/kx.txt") == menu) << c.what;
    }
    // A .pdf name gives the PDF, byte for byte the menus' one.
    const std::string pdf = Menu("CUST", 1, "", "", "", "out.pdf");
    // Checks the PDF signature first, so that two equal plain text files under a .pdf name would
    // not pass.
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    const RunResult r = Kx_({"report", "CUST", "CUSTLIST", "-o", "kx.pdf"});
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_TRUE(ReadFile(dir + "/kx.pdf") == pdf);
}

TEST_F(KxReport, ExitCodesAndJson) {
    kxtest::WriteFile(dir + "/OLD.TXT", "old");
    // A formula field that fails on one record (a text too long).
    kxtest::WriteFile(dir + "/ERRORS.REP", ReadFile(std::string(KX_PRINT_TEST_DIR) + "/fixtures/ERRORS.REP"));
    // A null key means that the exit code alone is checked. The ERRORS row pairs exit code 2 with
    // one formula error in the summary, and its output file is read further down. "cust.dta" in
    // small letters must still be recognised as the database's own data file.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* key;  // with --json: this key holds value
        nlohmann::json value;
    } cases[] = {
        {{"report", "CUST", "CUSTLIST", "-o", "A.TXT", "--json"}, 0, "printed", 150},
        {{"report", "CUST", "CUSTLIST", "-o", "B.TXT", "--json", "--where", "AMOUNT > 99999"}, 1, "printed", 0},
        {{"report", "CUST", "CUSTLIST", "--where", "AMOUNT >"}, 2, nullptr, {}},
        {{"report", "SALES", "ERRORS", "-o", "E.TXT", "--json"}, 2, "formulaErrors", 1},
        {{"report", "CUST", "CUSTLIST", "--pages", "0-2"}, 2, nullptr, {}},
        {{"report", "CUST", "CUSTLIST", "--pages", "3-2"}, 2, nullptr, {}},
        {{"report", "CUST", "CUSTLIST", "--pages", "two"}, 2, nullptr, {}},
        {{"report", "CUST", "CUSTLIST", "--json"}, 2, nullptr, {}},  // stdout holds the report
        {{"report", "CUST", "CUSTLIST", "-o", "OLD.TXT"}, 2, nullptr, {}},  // no question without a terminal
        {{"report", "CUST", "CUSTLIST", "-o", "cust.dta"}, 2, nullptr, {}},  // the database's own file
        {{"report", "CUST", "NOSUCH"}, 4, nullptr, {}},
        {{"report", "NOPE", "CUSTLIST"}, 4, nullptr, {}},
        {{"report", "CUST"}, 2, nullptr, {}},
    };
    const std::string data = ReadFile(dir + "/CUST.DTA");
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        const RunResult r = Kx_(c.args);
        EXPECT_EQ(r.status, c.status) << line << "\n" << r.stderrText;
        if (!c.key) continue;
        const auto j = nlohmann::json::parse(r.stdoutText, nullptr, false);
        ASSERT_FALSE(j.is_discarded()) << line << ": " << r.stdoutText;
        EXPECT_EQ(j["exit"], c.status) << line;
        EXPECT_EQ(j[c.key], c.value) << line;
    }
    // The refused runs must have left both the old output file and the database's data as they
    // were.
    EXPECT_EQ(ReadFile(dir + "/OLD.TXT"), "old");
    EXPECT_TRUE(ReadFile(dir + "/CUST.DTA") == data);
    EXPECT_TRUE(kxtest::Contains(ReadFile(dir + "/E.TXT"), "Echo LLC"));  // the run went on
    // One page alone.
    const RunResult one = Kx_({"report", "CUST", "CUSTLIST", "--pages", "2"});
    EXPECT_EQ(one.status, 0);
    EXPECT_TRUE(kxtest::Contains(one.stdoutText, "Page 2"));
    EXPECT_FALSE(kxtest::Contains(one.stdoutText, "Page 1"));
    EXPECT_FALSE(kxtest::Contains(one.stdoutText, "Page 3"));
    const RunResult help = Kx_({"report", "--help"});
    EXPECT_TRUE(kxtest::Contains(help.stdoutText, "Examples:\n  kx report CUST CUSTLIST -o cust.txt")) << help.stdoutText;
}

}  // namespace
