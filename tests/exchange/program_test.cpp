// kx-exp as a whole program, driven by key scripts: menus, transfers, the
// set-up screens, the exports and imports they lead to.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>

#include "common/db/dbfiles.h"
#include "program_runner.h"
#include "customers.h"
#include "temp_dir.h"

using kxtest::RunProgram;
using kxtest::ScreenRow;

namespace {

// For text whose exact place in a row or file does not matter; Cols is used where the columns
// count.
bool Contains(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// The two tones must follow each other directly in the recorded text, so a single 700 or 400 line
// does not match.
const char kBeep[] = "700 1\n400 1\n";

// Keys for the pause check of a run over n records while the script still
// has keys: each poll finds one, pauses, and the next one continues.
std::string Drain(int n) { return std::string(size_t(2 * n), ' '); }

// n screen columns from column col (1-based) of a UTF-8 screen row.
std::string Cols(const std::string& row, int col, int n) {
    // Counts characters, not bytes, because a screen row can hold multi-byte characters. If the
    // first character takes three bytes, i moves from 0 to 3 while c only goes from 1 to 2, so
    // column 2 starts at byte 3.
    std::string out;
    int c = 1;
    for (size_t i = 0; i < row.size();) {
        size_t len = 1;
        const unsigned char b = static_cast<unsigned char>(row[i]);
        // The lead byte gives the length of the sequence. The tests run from the highest range
        // down, since a four-byte lead also passes the lower limits.
        if (b >= 0xF0) len = 4; else if (b >= 0xE0) len = 3; else if (b >= 0xC0) len = 2;
        // Takes columns col to col+n-1, so 25 and 17 give columns 25 to 41. A row that ends sooner
        // gives a shorter string without padding, and the comparison then fails.
        if (c >= col && c < col + n) out += row.substr(i, len);
        i += len;
        ++c;
    }
    return out;
}

// Each call of Exp starts the program anew in the same directory, so a later run in a test sees
// the files an earlier one left. The tests expect status 3 when the keys run out with the program
// still waiting, and 0 after a confirmed quit.
class ExpProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp.Dir();
        base = dir + "/CUST";
        kxtest::MakeCustomers(base);
        // Taken before any program runs, as the state that an export must leave unchanged.
        files = DbFiles();
    }
    
    std::string DbFiles() {
        // Data, index and header are joined, so one comparison notices a change in any of the
        // three.
        return kxtest::ReadFile(base + ".DTA") + kxtest::ReadFile(base + ".IDX") + kxtest::ReadFile(base + ".HDR");
    }
    // The program runs inside the temporary directory, so CUST and the bare file names typed in
    // the scripts refer to files there.
    kxtest::RunResult Exp(const std::string& keys) { return RunProgram("kx-exp", {"--db", "CUST"}, keys, dir); }
    std::string Row(const kxtest::RunResult& r, int row) { return ScreenRow(r.screen, row); }
    std::string Out(const std::string& name) { return kxtest::ReadFile(dir + "/" + name); }

    kxtest::TempDir temp{"expprog"};
    std::string dir, base, files;
};

TEST_F(ExpProgram, MainMenuQuitAndRefusedKeys) {
    // With no keys at all, the captured screen is the first one the program shows.
    auto r = Exp("");
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(Row(r, 3), "Import/Export/Clone Menu")) << r.screen;
    EXPECT_EQ(Cols(Row(r, 8), 25, 17), "1 - Import a file");
    EXPECT_EQ(Cols(Row(r, 18), 25, 23), "O - QUIT all processing");
    EXPECT_EQ(Cols(Row(r, 24), 34, 9), "Selection");
    EXPECT_EQ(Cols(Row(r, 23), 57, 18), "<Esc> to Main Menu");
    // The letter O beeps, Enter does nothing; Q asks, Enter confirms.
    r = Exp("O<ENTER>Q<ENTER>");
    EXPECT_EQ(r.status, 0) << r.stderrText;
    EXPECT_TRUE(Contains(r.tones, kBeep)) << r.tones;
    EXPECT_EQ(Row(r, 12).substr(0, 29), "Kestrix normal termination...");
    // 0 asks too; N goes back to the menu.
    r = Exp("0N");
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(Contains(Row(r, 3), "Import/Export/Clone Menu"));
}

TEST_F(ExpProgram, StartSectionsFromKxMain) {
    // kx-main's Export choice lands in the Export menu; Esc there leads to the main menu.
    auto r = RunProgram("kx-main", {"--run", "export", "CUST"}, "", dir);
    EXPECT_TRUE(Contains(Row(r, 2), "Export Menu")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 7), "1 - Regular mail-merge (sequential)"));
    r = RunProgram("kx-main", {"--run", "export", "CUST"}, "<ESC>", dir);
    EXPECT_TRUE(Contains(Row(r, 3), "Import/Export/Clone Menu")) << r.screen;
    r = RunProgram("kx-main", {"--run", "import", "CUST"}, "", dir);
    EXPECT_TRUE(Contains(Row(r, 3), "Import Menu")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 20), "7 - Append Kestrix Database"));
    r = RunProgram("kx-main", {"--run", "clone", "CUST"}, "", dir);
    EXPECT_TRUE(Contains(Row(r, 1), "Clone New Database")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 25), "<Alt-N> Define new field         <F10> finished"));
    // kx-main's menu choice 2, then Esc back to kx-main.
    r = RunProgram("kx-main", {"CUST"}, "2<ESC>", dir);
    EXPECT_TRUE(Contains(r.screen, "Kestrix Utilities")) << r.screen;
}

TEST_F(ExpProgram, SortAndBack) {
    // The main menu must be back and still waiting for a key, hence status 3 and not a normal end.
    auto r = Exp("S<ESC>");
    EXPECT_TRUE(Contains(Row(r, 3), "Import/Export/Clone Menu")) << r.screen;
    EXPECT_EQ(r.status, 3);
}

TEST_F(ExpProgram, RegularExportWritesTheFileAndLeavesTheDatabase) {
    auto r = Exp("2R1-4<F10><ENTER>OUT<ENTER>N");
    EXPECT_EQ(r.status, 3) << r.stderrText;
    EXPECT_TRUE(Contains(Row(r, 9), "Exporting of File is complete")) << r.screen;
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 9), "Exporting of File is complete" + kxtest::ContinueText())) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 14), "Total Records   : 4 "));
    EXPECT_TRUE(Contains(Row(r, 15), "Records checked : 4 "));
    EXPECT_TRUE(Contains(Row(r, 16), "Records selected: 3 "));
    EXPECT_EQ(Out("OUT.WS"),
              "\"Smith~John\",\"Albany\",\"NY\",\"12.50\"\r\n\"Jones\",,\"CA\",\r\n"
              "\"Brown\",\"Utica\",\"NY\",\"-3.25\"\r\n");
    EXPECT_EQ(DbFiles(), files);
}

TEST_F(ExpProgram, PauseCheckShowsItsPromptAndEscCancels) {
    // The extra blank is found by the pause check at the first record. No key follows it, so the
    // run stops with the prompt on the screen and one record checked.
    auto r = Exp("2R1-4<F10><ENTER>OUT<ENTER>N ");
    EXPECT_EQ(Cols(Row(r, 25), 21, 39), "<Esc> to cancel, <Spacebar> to continue") << r.screen;
    EXPECT_TRUE(Contains(Row(r, 15), "Records checked : 1 "));
    // Esc at the first record: the run ends with nothing written, like a finished one.
    r = Exp("2R1-4<F10><ENTER>OUT<ENTER>N <ESC>");
    EXPECT_TRUE(Contains(Row(r, 9), "Exporting of File is complete")) << r.screen;
    EXPECT_EQ(Out("OUT.WS"), "");
    // An empty string alone would not show that the file was made, so its existence is checked
    // separately.
    EXPECT_TRUE(std::filesystem::exists(dir + "/OUT.WS"));
}

TEST_F(ExpProgram, SemicolonOfASpecialExportIsKeptForTheRegularOne) {
    // Separator N then ";", then Y; quotes, one line, blanks: Enter.
    auto r = Exp("2S1<ENTER>3<ENTER><F10>N;Y<ENTER><ENTER><ENTER><ENTER>MM<ENTER>N" + Drain(4) + "<ENTER>"
                 "2R1<ENTER>2<ENTER><F10><ENTER>WS<ENTER>N");
    EXPECT_EQ(Out("MM.MM"), "\"Smith~John\";\"NY\"\r\n\"Jones\";\"CA\"\r\n\"Brown\";\"NY\"\r\n");
    EXPECT_EQ(Out("WS.WS"), "\"Smith~John\";\"Albany\"\r\n\"Jones\";\r\n\"Brown\";\"Utica\"\r\n");
}

TEST_F(ExpProgram, MailMergeQuestionsScreen) {
    auto r = Exp("2S1<F10>");
    EXPECT_EQ(Cols(Row(r, 7), 15, 33), "\"field contents\",\"field contents\"") << r.screen;
    EXPECT_EQ(Cols(Row(r, 12), 11, 58), "Delimiter between fields is currently a <,> ...O.K. (Y/N)?");
    r = Exp("2S1<F10><ENTER>N");
    // Answering N replaces the quotes in the sample with blanks, so it still takes 33 columns:
    // twice 16 and one separator.
    EXPECT_EQ(Cols(Row(r, 7), 15, 33), " field contents , field contents ") << r.screen;
    EXPECT_EQ(Cols(Row(r, 14), 60, 1), "N");
    r = Exp("2S1<F10><ENTER><ENTER>N");
    EXPECT_EQ(Cols(Row(r, 16), 6, 69), "Do you want all fields from the same record on different lines (Y/N)?") << r.screen;
    // With one field on each line the sample is split over rows 6 and 8, and the separator is
    // gone.
    EXPECT_EQ(Cols(Row(r, 6), 15, 16), "\"field contents\"");
    EXPECT_EQ(Cols(Row(r, 8), 15, 16), "\"field contents\"");
}

TEST_F(ExpProgram, OneFieldPerLineWithoutQuotesAndFlipped) {
    // After the separator is accepted, the first N turns the quotes off and the second puts each
    // field on its own line. The final Y turns names round at the tilde, so Smith~John becomes
    // John Smith while names without one stay as they are.
    auto r = Exp("2S1<ENTER>3<ENTER><F10><ENTER>NN<ENTER><ENTER>LINES<ENTER>Y");
    EXPECT_EQ(Out("LINES.MM"), "John Smith\r\nNY\r\nJones\r\nCA\r\nBrown\r\nNY\r\n");
}

TEST_F(ExpProgram, FieldSelectionEntries) {
    // A range may run backwards, so 4-2 takes AMOUNT, STATE and CITY. The bare hyphen then adds
    // all four fields in order as entries 4 to 7, which shows that a field may be chosen more than
    // once.
    auto r = Exp("2D4-2<ENTER>-<ENTER>");
    EXPECT_EQ(Cols(Row(r, 7), 46, 25), " 1   AMOUNT       8      ") << r.screen;
    EXPECT_EQ(Cols(Row(r, 8), 46, 25), " 2   STATE        2      ");
    EXPECT_EQ(Cols(Row(r, 9), 46, 25), " 3   CITY         12     ");
    EXPECT_EQ(Cols(Row(r, 10), 46, 25), " 4   NAME         20     ");
    EXPECT_EQ(Cols(Row(r, 13), 46, 25), " 7   AMOUNT       8      ");
    // The list on the left marks chosen fields with an X.
    EXPECT_EQ(Cols(Row(r, 7), 9, 25), " 1   NAME         20    X");
    EXPECT_EQ(Cols(Row(r, 8), 9, 25), " 2   CITY         12    X");
    // 0 and 5 beep; F10 with nothing chosen is the main menu again.
    r = Exp("2D0<ENTER>5<ENTER><F10>");
    EXPECT_EQ(r.tones.find(kBeep) != std::string::npos, true) << r.tones;
    EXPECT_TRUE(Contains(Row(r, 3), "Import/Export/Clone Menu")) << r.screen;
}

TEST_F(ExpProgram, DifWithHeadingsAndFixedLengthCuts) {
    auto r = Exp("2D3<ENTER>4<ENTER><F10>Y<ENTER>OUT<ENTER>N");
    const std::string dif = Out("OUT.DIF");
    // Three records and three heading tuples make 6. The field names, padded to 12, come first and
    // a tuple of equal signs follows.
    EXPECT_TRUE(Contains(dif, "TUPLES\r\n0,6\r\n")) << dif;
    EXPECT_TRUE(Contains(dif, "1,0\r\n\"STATE       \"\r\n1,0\r\n\"AMOUNT      \"\r\n-1,0\r\nBOT\r\n1,0\r\n\"==\"\r\n"));
    // The blank amount of Jones is written as the number 0, not as an empty text.
    EXPECT_TRUE(Contains(dif, "1,0\r\n\"CA\"\r\n0,0\r\nV\r\n"));
    // Fixed length with NAME cut to 4 and AMOUNT to 4.
    // The new length is typed over the old one (Del clears it).
    r = Exp("2F1<ENTER>4<ENTER><F10>Y1<ENTER><DEL><DEL>4<ENTER>2<ENTER><DEL>4<ENTER><F10>"
            "<ENTER>FIX<ENTER>N");
    // Text keeps its first four characters and a number its last four, so 12.50 becomes 2.50 and
    // -3.25 loses its sign. The blank amount gives four blanks, and no line ends stand between the
    // 8-byte records.
    EXPECT_EQ(Out("FIX.FIX"), "Smit2.50Jone    Brow3.25");
    // A numeric slot stays at 14 or less: 15 is asked again.
    r = Exp("2F4<ENTER><F10>Y1<ENTER>15<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 22), "Enter new length for Field")) << r.screen;
    EXPECT_EQ(Cols(Row(r, 7), 63, 3), " 8 ") << r.screen;
}

TEST_F(ExpProgram, RecordSelectionErrorsAndSelections) {
    // The entry starts with ALL; typing replaces it.
    auto r = Exp("2R1<F10>STATE = <ENTER>");
    EXPECT_TRUE(Contains(Row(r, 25), "  Press any key ")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 1), "Record Selection"));
    // Esc: the slots kept; Esc there starts the selection again; Esc once more leaves.
    r = Exp("2R1<F10>STATE = <ENTER>X<ESC><ESC><ESC>");
    EXPECT_TRUE(Contains(Row(r, 3), "Import/Export/Clone Menu")) << r.screen;
    r = Exp("2R1<F10>STATE IS NY<ENTER>SEL<ENTER>N");
    EXPECT_EQ(Out("SEL.WS"), "\"Smith~John\"\r\n\"Brown\"\r\n");
}

TEST_F(ExpProgram, FileNameRules) {
    // The open database's own data file is refused.
    auto r = Exp("2R1<F10><ENTER>CUST.DTA<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 19), "File name can't be the same as current file")) << r.screen;
    // An existing file: N asks again, Y replaces it.
    kxtest::WriteFile(dir + "/OLD.WS", "old");
    r = Exp("2R3<F10><ENTER>OLD<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 19), "OLD.WS exists...Overwrite (Y/N)? N")) << r.screen;
    r = Exp("2R3<F10><ENTER>OLD<ENTER>N");
    EXPECT_TRUE(Contains(Row(r, 11), "Enter file name for new file")) << r.screen;
    EXPECT_EQ(Out("OLD.WS"), "old");
    r = Exp("2R3<F10><ENTER>OLD<ENTER>YN");
    EXPECT_EQ(Out("OLD.WS"), "\"NY\"\r\n\"CA\"\r\n\"NY\"\r\n");
    // A clone's name keeps its dots: "./SUB/NEW" is beside the database, not
    // at the root; a typed extension of the database's files is not doubled.
    std::filesystem::create_directory(dir + "/SUB");
    r = Exp("31<ENTER><F10>N<ENTER>./SUB/NEW");
    EXPECT_EQ(Cols(Row(r, 14), 21, 10), "./SUB/NEW ") << r.screen;
    for (const std::string& typed : {std::string("./SUB/NEW"), std::string("SUB/OLD.DTA"), "..\\" + std::filesystem::path(dir).filename().string() + "\\UP"}) {
        SCOPED_TRACE(typed);
        r = Exp("31<ENTER><F10>N<ENTER>" + typed + "<ENTER>NY");
        EXPECT_EQ(r.status, 3) << r.stderrText << r.screen;
    }
    for (const char* made : {"SUB/NEW.DTA", "SUB/NEW.HDR", "SUB/NEW.IDX", "SUB/OLD.DTA", "UP.HDR"})
        EXPECT_TRUE(std::filesystem::exists(dir + "/" + made)) << made;
    EXPECT_FALSE(std::filesystem::exists(dir + "/SUB/OLD.DTA.DTA"));
}

TEST_F(ExpProgram, AKeyAfterBadFileNameAsksForTheNameAgain) {
    // A directory that does not exist: the new file cannot be created.
    struct Case {
        const char* what;
        std::string keys;  // up to the " Bad file name" message
    } cases[] = {
        {"export", "2R1<F10><ENTER>NODIR\\OUT<ENTER>N"},
        {"clone", "31<ENTER><F10>N<ENTER>NODIR\\NEW<ENTER>NN"},
    };
    for (const Case& c : cases) {
        auto r = Exp(c.keys);
        EXPECT_TRUE(Contains(Row(r, 25), " Bad file name")) << c.what << "\n" << r.screen;
        r = Exp(c.keys + "X");
        EXPECT_TRUE(Contains(Row(r, 11), "Enter file name for new file")) << c.what << "\n" << r.screen;
        // The name typed then is the one used.
        r = Exp(c.keys + "XGOOD<ENTER>N" + (std::string(c.what) == "clone" ? "N" : ""));
        EXPECT_TRUE(Contains(Row(r, 9), "Exporting of File is complete")) << c.what << "\n" << r.screen;
        // Esc at the message still leads to the main menu.
        r = Exp(c.keys + "<ESC>");
        EXPECT_TRUE(Contains(Row(r, 3), "Import/Export/Clone Menu")) << c.what << "\n" << r.screen;
    }
    EXPECT_FALSE(Out("GOOD.WS").empty());
    EXPECT_FALSE(Out("GOOD.DTA").empty());
}

TEST_F(ExpProgram, CloneWithANewFieldOpensInKxMain) {
    // The clone takes AMOUNT, then NAME, and adds NOTES with length 5. After Y, slot 2 is cut: two
    // Del keys clear the 20 and 4 is typed.
    auto r = Exp("34<ENTER>1<ENTER><ALT-N>NOTES<ENTER>5<ENTER><F10>Y2<ENTER><DEL><DEL>4<ENTER><F10>"
                 "<ENTER>NEWDB<ENTER>NY");
    EXPECT_EQ(r.status, 3) << r.stderrText << r.screen;
    kx::DbLayout l = kx::ReadHeader(dir + "/NEWDB.HDR");
    ASSERT_EQ(l.FieldCount(), 3);
    EXPECT_EQ(l.fields[2].length, 4);
    // The key width cannot exceed the field, so it comes down to 4 together with the length.
    EXPECT_EQ(l.fields[2].keyWidth, 4);
    EXPECT_EQ(l.fields[3].name, "NOTES       ");
    // A record is 8+4+5 bytes and a carriage return, 18 in all, with NOTES left blank. The last
    // one, led by a backslash, marks the end of the data.
    EXPECT_EQ(Out("NEWDB.DTA"), std::string("   12.50Smit     \r") + "        Jone     \r" + "   -3.25Brow     \r" +
                                    "\\" + std::string(16, ' ') + "\r");
    r = RunProgram("kx-main", {"NEWDB"}, "", dir);
    EXPECT_EQ(r.status, 3) << r.stderrText;
    // Only the three live records are copied, so the fourth of CUST is not in the new count.
    EXPECT_TRUE(Contains(r.screen, "Records: 3")) << r.screen;
}

TEST_F(ExpProgram, ImportAddsRecordsAndKxMainSeesTheCount) {
    // The second record is spread over two lines, so three lines make two records and Drain(2) is
    // enough.
    kxtest::WriteFile(dir + "/IN.TXT", "\"Adams\",\"Rome\",\"NY\",\"7.25\"\r\nBaker,Ithaca\r\nNY,1\r\n");
    auto r = RunProgram("kx-main", {"CUST"}, "2IRIN.TXT<ENTER>" + Drain(2) + "<ENTER><ESC>", dir);
    EXPECT_TRUE(Contains(r.screen, "Records: 6")) << r.screen;
    const std::string dta = kxtest::ReadFile(base + ".DTA");
    // A record takes 20+12+2+8 bytes and a carriage return, 43 in all. The four old records end at
    // 172, where the new ones start, and the end record moves behind them. The amount 1 is
    // right-justified without decimals.
    EXPECT_EQ(dta.substr(43 * 4, 43 * 3),
              std::string("Adams               Rome        NY    7.25\r") +
                  "Baker               Ithaca      NY       1\r" + "\\" + std::string(41, ' ') + "\r");
    // Four old and two new entries of 20 bytes each give 120.
    EXPECT_EQ(kxtest::ReadFile(base + ".IDX").size(), (6u + 8u + 2u + 4u) * 6u);
}

TEST_F(ExpProgram, AppendAsksAboutEachLayoutMismatch) {
    kxtest::MakeDatabase(dir + "/OTHER", {{"NAME", 20, 6, 1}, {"TOWN", 12, 0, 1}}, {{"Zed", "Oslo"}, {"~x", "y"}});
    auto r = Exp("1AOTHER<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 3), "Field counts differ")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 4), "...Would you like to proceed (Y/N)"));
    r = Exp("1AOTHER<ENTER>YY");
    EXPECT_TRUE(Contains(Row(r, 9), "Importing complete")) << r.screen;
    const std::string dta = kxtest::ReadFile(base + ".DTA");
    EXPECT_EQ(dta.substr(43 * 4, 43 * 2), "Zed" + std::string(17, ' ') + "Oslo" + std::string(18, ' ') + "\r" + "\\" +
                                              std::string(41, ' ') + "\r");
    // A header whose decimals the field cannot hold is refused with its line.
    kxtest::WriteFile(dir + "/OTHER.HDR", kxtest::WithFirstFieldDecimals(kxtest::ReadFile(dir + "/OTHER.HDR"), "-3"));
    r = Exp("1AOTHER<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 11), "Header File not in correct format")) << r.screen;
    EXPECT_TRUE(Contains(Row(r, 14), "line 6: field 1: decimals -3 is outside 0..20")) << r.screen;
    // A missing database.
    r = Exp("1ANONE<ENTER>");
    EXPECT_TRUE(Contains(Row(r, 21), "NONE.DTA not found")) << r.screen;
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 21), "NONE.DTA not found" + kxtest::ContinueText())) << r.screen;
    // A header of another format: the message inside its box.
    kxtest::WriteFile(dir + "/OLD.HDR", "KESTRIX 3.0\r\n1 2\r\n");
    kxtest::WriteFile(dir + "/OLD.DTA", "");
    r = Exp("1AOLD<ENTER>");
    EXPECT_TRUE(kxtest::InsideFrame(Row(r, 11), "Header File not in correct format" + kxtest::ContinueText()))
        << r.screen;
}

// A FIFO, a device or a directory as the input would hang the import or
// hold no records: each is refused as a bad name and the name is asked again.
TEST_F(ExpProgram, InputThatIsNotARegularFileIsRefused) {
    namespace fs = std::filesystem;
    ASSERT_EQ(::mkfifo((dir + "/PIPE.WS").c_str(), 0644), 0);
    fs::create_directory(dir + "/FOLDER.WS");
    fs::create_symlink("/dev/null", dir + "/NULL.WS");
    ASSERT_EQ(::mkfifo((dir + "/PIPED.HDR").c_str(), 0644), 0);
    fs::copy_file(base + ".HDR", dir + "/PIPEDTA.HDR");
    ASSERT_EQ(::mkfifo((dir + "/PIPEDTA.DTA").c_str(), 0644), 0);
    for (const std::string keys : {"1RPIPE.WS<ENTER>", "1RFOLDER.WS<ENTER>", "1RNULL.WS<ENTER>", "1APIPED<ENTER>",
                                   "1APIPEDTA<ENTER>"}) {
        SCOPED_TRACE(keys);
        auto r = Exp(keys);
        EXPECT_EQ(r.status, 3) << r.stderrText;
        EXPECT_TRUE(Contains(Row(r, 25), " Bad file name")) << r.screen;
        EXPECT_TRUE(Contains(r.tones, kBeep));
        r = Exp(keys + "x");
        EXPECT_TRUE(Contains(Row(r, 11), "Enter name of INPUT file")) << r.screen;
    }
    EXPECT_EQ(DbFiles(), files);
}

// Links planted at the old temporary names of an export and of a clone's
// three files, all naming the open data file: nothing is written through
// them and the database stays as it was.
TEST_F(ExpProgram, ExportAndCloneWriteThroughNoLink) {
    namespace fs = std::filesystem;
    for (const char* name : {"OUT.WS.new", "NEWDB.DTA.new", "NEWDB.HDR.new", "NEWDB.IDX.new"})
        fs::create_symlink("CUST.DTA", dir + "/" + name);
    auto r = Exp("2R1-4<F10><ENTER>OUT<ENTER>N");
    EXPECT_TRUE(Contains(Row(r, 9), "Exporting of File is complete")) << r.screen;
    EXPECT_EQ(Out("OUT.WS").substr(0, 13), "\"Smith~John\",");
    r = Exp("34<ENTER>1<ENTER><F10>N<ENTER>NEWDB<ENTER>NY");
    EXPECT_EQ(kx::ReadHeader(dir + "/NEWDB.HDR").FieldCount(), 2) << r.screen;
    EXPECT_EQ(DbFiles(), files);
    EXPECT_TRUE(fs::is_symlink(dir + "/OUT.WS.new"));
    EXPECT_TRUE(kxtest::TemporariesIn(dir).empty());
}

}  // namespace

namespace {

// kx-exp killed in the middle of an export that replaces OUT.WS: the old
// file stays whole; SIGTERM leaves no temporary, and the one SIGKILL cannot
// help leaving goes with the next export to the same file.
TEST(ExpKill, AKilledExportLeavesTheOldFileAndNoTemporary) {
    kxtest::TempDir temp("expkill");
    const std::string dir = temp.Dir();
    const std::string gen =
        std::string(KX_BIN_DIR) + "/kx-gendb --records 300000 --pointer 4 --out " + dir + "/BIG > /dev/null";
    ASSERT_EQ(std::system(gen.c_str()), 0);
    // The old file exists: Y to overwrite, N not to flip; <WAIT> keeps the
    // polls of the run from seeing keys.
    const std::string keys = "2R1-4<F10><ENTER>OUT<ENTER>YN<WAIT>";
    for (int sig : {SIGTERM, SIGKILL}) {
        bool killed = false;
        for (int attempt = 0; attempt < 10 && !killed; ++attempt) {
            kxtest::WriteFile(dir + "/OUT.WS", "old export");
            kxtest::WriteFile(dir + "/keys.txt", keys);
            const pid_t pid = fork();
            if (pid == 0) {
                if (chdir(dir.c_str()) != 0) _exit(120);
                setenv("KESTRIX_KEYS", (dir + "/keys.txt").c_str(), 1);
                setenv("KESTRIX_SCREEN", "/dev/null", 1);
                const std::string bin = std::string(KX_BIN_DIR) + "/kx-exp";
                execl(bin.c_str(), bin.c_str(), "--db", "BIG", (char*)nullptr);
                _exit(121);
            }
            ASSERT_GT(pid, 0);
            int status = 0;
            bool ended = false;
            for (;;) {
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    ended = true;
                    break;
                }
                const auto temps = kxtest::TemporariesIn(dir);
                std::error_code ec;
                if (!temps.empty() && std::filesystem::file_size(dir + "/" + temps[0], ec) > 0 && !ec) break;
                usleep(200);
            }
            if (ended) continue;  // the export was done before it was seen: again
            kill(pid, sig);
            waitpid(pid, &status, 0);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
            killed = true;
        }
        ASSERT_TRUE(killed) << sig;
        EXPECT_EQ(kxtest::ReadFile(dir + "/OUT.WS"), "old export") << sig;
        EXPECT_EQ(kxtest::TemporariesIn(dir).size(), sig == SIGKILL ? 1u : 0u) << sig;
        const auto r = RunProgram("kx-exp", {"--db", "BIG"}, keys, dir);
        EXPECT_TRUE(Contains(ScreenRow(r.screen, 9), "Exporting of File is complete")) << r.screen;
        EXPECT_TRUE(kxtest::TemporariesIn(dir).empty()) << sig;
        EXPECT_EQ(kxtest::ReadFile(dir + "/OUT.WS").substr(0, 1), "\"");
    }
}

}  // namespace
