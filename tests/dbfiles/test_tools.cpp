/*
 * Runs the main functions of kx-mkdb, kx-gendb and kx-dump inside the test process and checks
 * their exit status, their messages and the bytes they leave on disk. A typical test writes a
 * layout and a CSV into its own TempDir, lets a tool build the .HDR, .DTA and .IDX files there,
 * then reads them back raw, through DumpMain or through DataFile and IndexFile. kLayout and kCsv
 * are shared, and the byte offsets in the tests depend on their widths and rows. FormatDecimal and
 * ReadCsvFile are also called directly.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/db/dbfiles.h"
#include "platform/files.h"
#include "platform/writefault.h"
#include "program_runner.h"
#include "tools/dbtools/dbtools.h"

namespace {

using kx::plat::RecordFile;
using kxtest::ReadFile;
using kxtest::TempDir;
using kxtest::WriteFile;

// status is what the tool's main returned: 0 for success, 2 for the failures tested here.
struct ToolRun {
    int status;
    std::string out, err;
};

// String streams stand in for the console, so a test can check normal output and error text apart.
// args holds the arguments alone, with no program name in front.
ToolRun Tool(int (*main)(const std::vector<std::string>&, std::ostream&, std::ostream&), std::vector<std::string> args) {
    std::ostringstream out, err;
    const int rc = main(args, out, err);
    return {rc, out.str(), err.str()};
}

// The lengths 20 + 8 + 8 + 10 make 46 characters, and a status byte brings a record to 47. The key
// widths 6 + 5 and a 4-byte pointer make a 15-byte index entry. Changing a width here shifts the
// offsets written out in the tests. The formula contains a comma itself, so the text after the
// fifth comma has to be kept whole.
const char* const kLayout =
    "# people\n"
    "pointer 4\n"
    "\n"
    "NAME, 20, 6, text, 0\n"
    "AMOUNT,8,5,numeric,2\n"
    "BORN,8,0,date,0\n"
    "NOTE,10,0,1,0,LEFT(NAME, 3)\n";

// The first line names the fields in mixed case and must be taken as a heading, not as data. The
// empty line gives no record either, which leaves three. The rows also cover a quoted comma,
// doubled quotes, an amount that rounds to zero and empty values.
const char* const kCsv =
    "name,Amount,BORN,note\r\n"
    "smith~John,12.5,01/02/60,\"a, b\"\r\n"
    "\"Doe \"\"JD\"\" ~Jane\",-0.004,12-31-89,\r\n"
    "\r\n"
    "Zed,,,x\r\n";

TEST(Tools, MkdbThenDump) {
    TempDir dir;
    WriteFile(dir.Path("people.txt"), kLayout);
    WriteFile(dir.Path("people.csv"), kCsv);
    const std::string base = dir.Path("PEOPLE");
    ToolRun mk = Tool(kx::tools::MkdbMain, {dir.Path("people.txt"), dir.Path("people.csv"), "--out", base});
    ASSERT_EQ(mk.status, 0) << mk.err;

    // A field's block holds its padded name, then row and column, then length, key width, type and
    // decimals, then the formula, whose line stays blank when there is none. The layout words
    // text, date and numeric are stored as 1, 2 and 5.
    EXPECT_EQ(ReadFile(base + ".HDR"),
              "KESTRIX 4.0\r\n 4  4 \r\n 4  0  0  0  0  0 \r\n"
              "NAME        \r\n 3  1 \r\n 20  6  1  0 \r\n\r\n"
              "AMOUNT      \r\n 4  1 \r\n 8  5  5  2 \r\n\r\n"
              "BORN        \r\n 5  1 \r\n 8  0  2  0 \r\n\r\n"
              "NOTE        \r\n 6  1 \r\n 10  0  1  0 \r\nLEFT(NAME, 3)\r\n");
    const std::string dta = ReadFile(base + ".DTA");
    // Three records and the closing end-of-data record: 4 * 47 = 188 bytes.
    ASSERT_EQ(dta.size(), 4u * 47);
    EXPECT_EQ(dta.substr(0, 47), "smith~John             12.5001/02/60a, b      \r");
    // -0.004 rounds to zero and loses its minus sign. The amount is right-aligned in its 8
    // characters.
    EXPECT_EQ(dta.substr(47, 47), "Doe \"JD\" ~Jane          0.0012-31-89          \r");
    // Record 4 starts at 3 * 47 = 141, and a backslash in its first byte marks the end of the
    // data.
    EXPECT_EQ(dta.substr(141, 1), "\\");
    const std::string idx = ReadFile(base + ".IDX");
    ASSERT_EQ(idx.size(), 3u * 15);
    // Keys are cut to their widths, upper-cased and left-aligned, unlike the amount in the record.
    // The length 15 is passed because the pointer contains zero bytes, at which a plain C string
    // would end.
    EXPECT_EQ(idx.substr(0, 15), std::string("SMITH~12.50\x00\x00\x00\x81", 15));

    ToolRun dump = Tool(kx::tools::DumpMain, {base});
    ASSERT_EQ(dump.status, 0) << dump.err;
    // The data file counts 4 records because the end-of-data record is included; the index has no
    // entry for it and counts 3. Entries follow record order, not key order, so SMITH comes before
    // DOE.
    EXPECT_EQ(dump.out,
              "header " + base + ".HDR\n"
              "signature KESTRIX 4.0\n"
              "fields 4 pointer 4 record-length 47 entry-length 15\n"
              "pages 4 0 0 0 0 0\n"
              "field 1 name \"NAME        \" row 3 column 1 length 20 key 6 type 1 decimals 0 formula \"\"\n"
              "field 2 name \"AMOUNT      \" row 4 column 1 length 8 key 5 type 5 decimals 2 formula \"\"\n"
              "field 3 name \"BORN        \" row 5 column 1 length 8 key 0 type 2 decimals 0 formula \"\"\n"
              "field 4 name \"NOTE        \" row 6 column 1 length 10 key 0 type 1 decimals 0 formula \"LEFT(NAME, 3)\"\n"
              "data " + base + ".DTA records-in-file 4\n"
              "record 1 |smith~John          |   12.50|01/02/60|a, b      |\n"
              "record 2 |Doe \"JD\" ~Jane      |    0.00|12-31-89|          |\n"
              "record 3 |Zed                 |        |        |x         |\n"
              "records 3\n"
              "end-of-data 4\n"
              "index " + base + ".IDX entries 3\n"
              "entry 1 |SMITH~|12.50| pointer 1\n"
              "entry 2 |DOE \"J|0.00 | pointer 2\n"
              "entry 3 |ZED   |     | pointer 3\n");
}

TEST(Tools, DumpMarksDeletedRecordsAndOddBytes) {
    TempDir dir;
    WriteFile(dir.Path("people.txt"), kLayout);
    WriteFile(dir.Path("people.csv"), kCsv);
    const std::string base = dir.Path("PEOPLE");
    ASSERT_EQ(Tool(kx::tools::MkdbMain, {dir.Path("people.txt"), dir.Path("people.csv"), "--out", base}).status, 0);
    std::string dta = ReadFile(base + ".DTA");
    // Record 2 starts at offset 47, and record 3 covers 94 to 140, its status byte being the last.
    dta[47] = char(254);       // record 2 deleted
    dta[94] = '~';             // record 3 deleted the other way
    dta[140] = 'Z';            // record 3's status byte
    dta[95] = '\\';            // a backslash inside a field
    dta += std::string(47, 'q');  // a record after the end-of-data record
    WriteFile(base + ".DTA", dta);
    std::string idx = ReadFile(base + ".IDX");
    // Entry 2 starts at byte 15 and its keys take 6 + 5 bytes, so its pointer lies at 26 to 29.
    // The explicit length keeps the zero bytes in the replacement.
    idx.replace(26, 4, std::string("\x00\x00\x80\x82", 4));  // entry 2 pointer -2
    WriteFile(base + ".IDX", idx);

    // The argument ends in a lower-case .dta although the file on disk ends in .DTA; the tool has
    // to strip it and find all three files from the base name.
    ToolRun dump = Tool(kx::tools::DumpMain, {base + ".dta"});
    ASSERT_EQ(dump.status, 0) << dump.err;
    // A byte that does not print is shown as a hex escape, and a real backslash is doubled so that
    // the two cannot be confused. The status shows up for record 3 because 'Z' (5A) replaced the
    // usual carriage return.
    EXPECT_NE(dump.out.find("record 2 deleted |\\xFEoe \"JD\" ~Jane      |"), std::string::npos) << dump.out;
    EXPECT_NE(dump.out.find("record 3 deleted |~\\\\d                 |        |        |x         | status 5A\n"),
              std::string::npos)
        << dump.out;
    // The 47 added bytes lie behind the end-of-data record, so they are counted on a line of their
    // own and not among the records. They have to fill a whole record, or the dump would refuse
    // the file for its length.
    EXPECT_NE(dump.out.find("records 3\nend-of-data 4\nafter-end-of-data 1\n"), std::string::npos);
    EXPECT_NE(dump.out.find("entry 2 |DOE \"J|0.00 | pointer -2 deleted\n"), std::string::npos);
}

TEST(Tools, MkdbWithoutCsvMakesAnEmptyDatabase) {
    TempDir dir;
    // There is no pointer line, so the header checked below shows the default width of 2.
    WriteFile(dir.Path("empty.layout"), "A,1,1,text,0\n");
    ToolRun mk = Tool(kx::tools::MkdbMain, {dir.Path("empty.layout")});
    ASSERT_EQ(mk.status, 0) << mk.err;
    const std::string base = dir.Path("empty");  // named after the layout file
    EXPECT_EQ(ReadFile(base + ".IDX"), "");
    // One field character and the status byte make a 2-byte record, so the end-of-data record is
    // the entire file.
    EXPECT_EQ(ReadFile(base + ".DTA"), "\\\r");
    EXPECT_EQ(ReadFile(base + ".HDR"), "KESTRIX 4.0\r\n 1  2 \r\n 1  0  0  0  0  0 \r\nA           \r\n 3  1 \r\n 1  1  1  0 \r\n\r\n");
    ToolRun dump = Tool(kx::tools::DumpMain, {base});
    EXPECT_NE(dump.out.find("records 0\nend-of-data 1\nindex " + base + ".IDX entries 0\n"), std::string::npos)
        << dump.out;
}

TEST(Tools, MkdbRejectsBadInput) {
    struct Case {
        std::string layout, csv, message;
    } cases[] = {
        {"NAME,5,0,text,0\n", "Smithson\n", "in.csv:1: field NAME: \"Smithson\" does not fit in 5 characters"},
        {"N,5,0,5,2\n", "N\n1.5\n123.456\n", "in.csv:3: field N: 123.46 does not fit in 5 characters"},
        {"N,5,0,5,2\n", "12a\n", "in.csv:1: field N: \"12a\" is not a number"},
        {"A,5,0,1,0\nB,5,0,1,0\n", "x,y\nx\n", "in.csv:2: 1 values for 2 fields"},
        {"A,5,0,1,0\n", "\"open\n", "in.csv:1: a quoted value does not end"},
        {"A,5,0,1,0\n", "x\n\"J\xC5\x8Dr\"\n", "in.csv:2: \"J\xC5\x8Dr\" holds characters the character set lacks"},
        {"A,5,0,1,0\n", "\"ab\"c\n", "in.csv:1: text after a closing quote"},
        {"pointer 3\n", "", "in.layout:1: pointer width must be 2 or 4"},
        {"# c\nA,300,0,1,0\n", "", "in.layout:2: length must be 1..250"},
        {"A,5,6,1,0\n", "", "in.layout:1: key width must be 0..length"},
        {"D,6,0,date,0\n", "", "in.layout:1: a date field has length 8"},
        {"THIRTEENCHARS,5,0,1,0\n", "", "in.layout:1: field name must be 1 to 12 characters"},
        {"A,5,0\n", "", "in.layout:1: expected NAME,LENGTH,KEYWIDTH,TYPE,DECIMALS[,FORMULA]"},
        {"A,5,0,money,0\n", "", "in.layout:1: type must be a code of 1 or more, or text, date, numeric"},
        {"# nothing\n", "", "in.layout: no fields"},
    };
    // Each case gets a new directory, so an OUT.HDR found at the end can only come from that case.
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.Path("in.layout"), c.layout);
        std::vector<std::string> args = {dir.Path("in.layout")};
        if (!c.csv.empty()) {
            WriteFile(dir.Path("in.csv"), c.csv);
            args.push_back(dir.Path("in.csv"));
        }
        args.insert(args.end(), {"--out", dir.Path("OUT")});
        ToolRun r = Tool(kx::tools::MkdbMain, args);
        EXPECT_EQ(r.status, 2) << c.message;
        // Searched for as a part of the text, because the directory's path stands in front of the
        // file name.
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(kx::plat::FileExists(dir.Path("OUT.HDR"))) << c.message;  // nothing half-written
    }
    TempDir dir;
    EXPECT_EQ(Tool(kx::tools::MkdbMain, {}).status, 2);
    ToolRun missing = Tool(kx::tools::MkdbMain, {dir.Path("none.layout")});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.layout: not found"), std::string::npos);
    // This layout is valid, so the two failures that follow have to come from the missing CSV and
    // from the unknown option.
    WriteFile(dir.Path("a.layout"), "A,1,0,1,0\n");
    EXPECT_EQ(Tool(kx::tools::MkdbMain, {dir.Path("a.layout"), dir.Path("none.csv")}).status, 2);
    EXPECT_EQ(Tool(kx::tools::MkdbMain, {dir.Path("a.layout"), "--bogus"}).status, 2);
}

// Halves round away from zero: -99.5 gives -100 and 0.125 gives 0.13. A carry may lengthen the
// number, as 9.999 gives 10.00. Blanks around a number are dropped, but blanks inside it and
// exponents are refused.
TEST(Tools, FormatDecimal) {
    struct Case {
        const char* text;
        int decimals;
        const char* result;  // nullptr: not a number
    } cases[] = {
        {"12.5", 2, "12.50"},  {"12", 0, "12"},       {"12.5", 0, "13"},      {"-12.345", 2, "-12.35"},
        {"9.999", 2, "10.00"}, {"-0.004", 2, "0.00"}, {".5", 1, "0.5"},       {"+3", 1, "3.0"},
        {"007", 0, "7"},       {" 42 ", 0, "42"},     {"-99.5", 0, "-100"},   {"0.125", 2, "0.13"},
        {"1.2.3", 2, nullptr}, {"abc", 0, nullptr},   {"-", 0, nullptr},      {".", 1, nullptr},
        {"1e5", 0, nullptr},   {"1 000", 0, nullptr}, {"", 0, nullptr},
    };
    for (const Case& c : cases) {
        std::string r;
        const bool ok = kx::tools::FormatDecimal(c.text, c.decimals, r);
        EXPECT_EQ(ok, c.result != nullptr) << c.text;
        // If a text that should be refused is accepted, result is null and must not be compared
        // with a string; the check above has already reported the failure.
        if (ok && c.result) {
            EXPECT_EQ(r, c.result) << c.text;
        }
    }
}

TEST(Tools, CsvFields) {
    TempDir dir;
    WriteFile(dir.Path("a.csv"), "a,,\"b,c\",\"say \"\"hi\"\"\", d ,\n\n\"\"\nlast");
    std::vector<kx::tools::CsvRecord> rows = kx::tools::ReadCsvFile(dir.Path("a.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].line, 1);
    EXPECT_EQ(rows[0].values, (std::vector<std::string>{"a", "", "b,c", "say \"hi\"", " d ", ""}));
    EXPECT_EQ(rows[1].line, 3);
    EXPECT_EQ(rows[1].values, (std::vector<std::string>{""}));
    EXPECT_EQ(rows[2].line, 4);
    EXPECT_EQ(rows[2].values, (std::vector<std::string>{"last"}));
    // UTF-8 (a byte order mark skipped) in the screen's character set, a
    // quoted line break kept; a file that is not UTF-8 stays as its bytes.
    WriteFile(dir.Path("b.csv"), "\xEF\xBB\xBF" "M\xC3\xBCller,\"two\r\nlines\",\xE2\x95\x94\r\nnext,x,y\r\n");
    rows = kx::tools::ReadCsvFile(dir.Path("b.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].values, (std::vector<std::string>{"M\x81ller", "two\r\nlines", "\xC9"}));
    EXPECT_EQ(rows[1].line, 3);
    // The byte 81 cannot begin a UTF-8 character, so this file is not UTF-8 and its bytes must
    // come through unconverted.
    WriteFile(dir.Path("c.csv"), "M\x81ller,\xC9\n");
    rows = kx::tools::ReadCsvFile(dir.Path("c.csv"));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].values, (std::vector<std::string>{"M\x81ller", "\xC9"}));
}

TEST(Tools, DumpRejectsMissingAndMalformedDatabases) {
    TempDir dir;
    ToolRun none = Tool(kx::tools::DumpMain, {dir.Path("NONE")});
    EXPECT_EQ(none.status, 2);
    EXPECT_EQ(none.err, "kx-dump: " + dir.Path("NONE.HDR") + ": not found\n");
    EXPECT_EQ(Tool(kx::tools::DumpMain, {}).status, 2);

    WriteFile(dir.Path("people.txt"), kLayout);
    const std::string base = dir.Path("PEOPLE");
    ASSERT_EQ(Tool(kx::tools::MkdbMain, {dir.Path("people.txt"), "--out", base}).status, 0);
    WriteFile(base + ".DTA", "short");
    ToolRun shortData = Tool(kx::tools::DumpMain, {base});
    EXPECT_EQ(shortData.status, 2);
    EXPECT_EQ(shortData.err, "kx-dump: " + base + ".DTA: length 5 is not a whole number of 47-byte records\n");
    // Nothing may be printed before the data file's length has been checked, not even the header
    // summary.
    EXPECT_EQ(shortData.out, "");
    // The five-byte data file is still in place, so getting the header's message also shows that
    // the header is judged first.
    WriteFile(base + ".HDR", "KESTRIX 9\r\n");
    ToolRun badHeader = Tool(kx::tools::DumpMain, {base});
    EXPECT_EQ(badHeader.status, 2);
    EXPECT_EQ(badHeader.err, "kx-dump: " + base + ".HDR: not in correct format\n");
}

// The committed sample is what the generator writes with its defaults.
// A full disk at any write, close, sync or rename of a tool that rewrites a
// database leaves the old database as it was and nothing partial beside it;
// before, the files were overwritten in place and left cut short.
TEST(Tools, AFullDiskLeavesTheOldDatabaseUntouched) {
    TempDir dir;
    WriteFile(dir.Path("people.txt"), kLayout);
    WriteFile(dir.Path("people.csv"), kCsv);
    const std::string base = dir.Path("PEOPLE");
    struct Case {
        const char* tool;
        int (*main)(const std::vector<std::string>&, std::ostream&, std::ostream&);
        std::vector<std::string> args;
    } cases[] = {
        {"kx-mkdb", kx::tools::MkdbMain, {dir.Path("people.txt"), dir.Path("people.csv"), "--out", base}},
        {"kx-gendb", kx::tools::GendbMain, {"--records", "40", "--out", base}},
    };
    // Names alone are enough here, since the contents of the three database files are compared
    // separately.
    auto listing = [&] {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.Dir())) names.insert(e.path().filename());
        return names;
    };
    for (const Case& c : cases) {
        // The database to keep: one made by the other tool.
        ASSERT_EQ(Tool(kx::tools::GendbMain, {"--records", "7", "--seed", "3", "--out", base}).status, 0);
        // Read once per tool: a failed run has to leave the files as they were, so the same
        // strings serve for each fault point.
        const std::string hdr = ReadFile(base + ".HDR"), dta = ReadFile(base + ".DTA"), idx = ReadFile(base + ".IDX");
        const std::set<std::string> names = listing();
        int fired = 0;
        // Point n makes the nth write step fail, and n rises until a run finishes without reaching
        // its point, which means that the earlier points were covered one by one. The limit of
        // 1000 ends the loop if that never happens.
        for (int n = 1; n < 1000; ++n) {
            kx::plat::SetWriteFault(n, ENOSPC);
            const ToolRun r = Tool(c.main, c.args);
            // Taken before the fault is cleared, so the answer belongs to this run. Clearing it
            // keeps a point that was not reached from firing in a later run.
            const bool hit = kx::plat::WriteFaultFired();
            kx::plat::ClearWriteFault();
            if (!hit) {
                EXPECT_EQ(r.status, 0) << c.tool << ": " << r.err;
                // The old data held 7 generated records and the new holds 3 from the CSV or 40
                // generated ones. Equal bytes would mean that the loop had not tested a rewrite at
                // all.
                EXPECT_NE(ReadFile(base + ".DTA"), dta) << c.tool << ": the database was not rewritten";
                break;
            }
            ++fired;
            EXPECT_EQ(r.status, 2) << c.tool << ", point " << n;
            EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << c.tool << ", point " << n << ": " << r.err;
            EXPECT_EQ(ReadFile(base + ".HDR"), hdr) << c.tool << ", point " << n;
            EXPECT_EQ(ReadFile(base + ".DTA"), dta) << c.tool << ", point " << n;
            EXPECT_EQ(ReadFile(base + ".IDX"), idx) << c.tool << ", point " << n;
            // The copies kept for undoing the last run may go with the run
            // that failed; nothing new may stay.
            for (const std::string& left : listing())
                EXPECT_TRUE(names.count(left)) << c.tool << ", point " << n << ": " << left << " was left";
            // Further points would mostly repeat the same messages. HasFailure covers the whole
            // test, so a failure with the first tool also ends the second tool's loop at its first
            // fault.
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(fired, 8) << c.tool << ": writes, closes, syncs and renames of three files";
    }
}

// Links planted at the three files' old temporary names and at the files
// themselves, all naming another database's data file: kx-mkdb writes
// through none of them and puts its own files in their places.
TEST(Tools, MkdbWritesThroughNoLink) {
    namespace fs = std::filesystem;
    TempDir dir;
    WriteFile(dir.Path("people.txt"), kLayout);
    WriteFile(dir.Path("people.csv"), kCsv);
    WriteFile(dir.Path("OTHER.DTA"), "another database's records");
    for (const char* ext : {".HDR", ".DTA", ".IDX"}) {
        // The relative target is resolved from the link's own directory, so both links lead to the
        // OTHER.DTA beside them, and a plain open for writing would overwrite it.
        fs::create_symlink("OTHER.DTA", dir.Path(std::string("PEOPLE") + ext + ".new"));
        fs::create_symlink("OTHER.DTA", dir.Path(std::string("PEOPLE") + ext));
    }
    const ToolRun mk =
        Tool(kx::tools::MkdbMain, {dir.Path("people.txt"), dir.Path("people.csv"), "--out", dir.Path("PEOPLE")});
    ASSERT_EQ(mk.status, 0) << mk.err;
    EXPECT_EQ(ReadFile(dir.Path("OTHER.DTA")), "another database's records");
    // is_symlink examines the name itself without following it, so a planted link that survived is
    // caught here.
    for (const char* ext : {".HDR", ".DTA", ".IDX"})
        EXPECT_FALSE(fs::is_symlink(dir.Path(std::string("PEOPLE") + ext))) << ext;
    EXPECT_EQ(ReadFile(dir.Path("PEOPLE.HDR")).substr(0, 13), "KESTRIX 4.0\r\n");
    EXPECT_TRUE(kxtest::TemporariesIn(dir.Dir()).empty());
}

TEST(Gendb, RegeneratedSampleIsByteIdentical) {
    TempDir dir;
    ToolRun gen = Tool(kx::tools::GendbMain, {"--out", dir.Path("SAMPLE")});
    ASSERT_EQ(gen.status, 0) << gen.err;
    const std::string committed = std::string(KX_SOURCE_DIR) + "/examples/SAMPLE";
    for (const char* ext : {".HDR", ".DTA", ".IDX"}) {
        const std::string a = ReadFile(dir.Path("SAMPLE") + ext), b = ReadFile(committed + ext);
        EXPECT_EQ(a.size(), b.size()) << ext;
        // Compared as a bool, so a mismatch prints the hint instead of the raw bytes of both
        // files.
        EXPECT_TRUE(a == b) << ext << " differs; regenerate with: kx-gendb --out examples/SAMPLE";
    }
}

TEST(Gendb, SampleHasTheAdvertisedContent) {
    const std::string base = std::string(KX_SOURCE_DIR) + "/examples/SAMPLE";
    kx::DbLayout l = kx::ReadHeader(base + ".HDR");
    ASSERT_EQ(l.FieldCount(), 10);
    EXPECT_EQ(l.pointerWidth, 4);
    // Fields count from 0, while records and index entries are read from 1. A name is padded to 12
    // characters.
    EXPECT_EQ(l.fields[1].name, "NAME        ");
    EXPECT_EQ(l.fields[4].length, 2);
    EXPECT_EQ(l.fields[7].type, 2);
    EXPECT_EQ(l.fields[7].length, 8);
    EXPECT_EQ(l.fields[8].type, 5);
    EXPECT_EQ(l.fields[8].decimals, 2);
    EXPECT_EQ(l.fields[9].type, 5);
    // The count leaves out the end-of-data record, which is read as number 301 further down.
    EXPECT_EQ(kx::CountRecords(base + ".DTA", l), 300);

    kx::DataFile data;
    kx::IndexFile index;
    data.Open(base + ".DTA", l, RecordFile::ReadOnly);
    index.Open(base + ".IDX", l, RecordFile::ReadOnly);
    EXPECT_EQ(index.EntriesInFile(), 300);
    int deleted = 0, negative = 0;
    for (int n = 1; n <= 300; ++n) {
        ASSERT_TRUE(data.Read(n));
        ASSERT_TRUE(index.Read(n));
        // PointerRecord drops the sign, so the entry of a deleted record still has to give n.
        ASSERT_EQ(kx::PointerRecord(index.Pointer()), n);
        ASSERT_EQ(data.IsDeleted(), index.IsDeleted()) << n;
        deleted += data.IsDeleted();
        negative += index.Pointer() < 0;
        ASSERT_NE(data.Field(1).find('~'), std::string_view::npos) << n;  // Last~First
        const std::string_view amount = data.Field(8);
        // An amount may be blank; otherwise its two decimals put the point third from the end, as
        // in 12.50.
        ASSERT_TRUE(amount == "          " || amount.substr(amount.size() - 3, 1) == ".") << amount;
        ASSERT_EQ(data.Field(7)[2], '/');
    }
    EXPECT_GE(deleted, 3);
    EXPECT_LE(deleted, 15);
    EXPECT_EQ(negative, deleted);  // a deleted record's entry points back negatively
    ASSERT_TRUE(data.Read(301));
    EXPECT_TRUE(data.IsEndOfData());
    // The loop ended on entry 300, so entry 1 is loaded again before its raw bytes are compared.
    index.Read(1);
    EXPECT_EQ(index.PointerBytes(), std::string("\x00\x00\x00\x81", 4));
}

TEST(Gendb, LargerDatabasesUseWidePointers) {
    TempDir dir;
    const std::string base = dir.Path("BIG");
    ASSERT_EQ(Tool(kx::tools::GendbMain, {"--records", "40000", "--seed", "7", "--out", base}).status, 0);
    kx::DbLayout l = kx::ReadHeader(base + ".HDR");
    EXPECT_EQ(kx::CountRecords(base + ".DTA", l), 40000);
    kx::IndexFile index;
    index.Open(base + ".IDX", l, RecordFile::ReadOnly);
    ASSERT_TRUE(index.Read(40000));
    EXPECT_EQ(kx::PointerRecord(index.Pointer()), 40000);
    // The index has no closing record as the data file has, so reading one past the last entry
    // fails.
    EXPECT_FALSE(index.Read(40001));

    // 40000 is beyond 32767, the largest signed two-byte number, and a pointer needs its sign to
    // mark a deleted record.
    ToolRun narrow = Tool(kx::tools::GendbMain, {"--records", "40000", "--pointer", "2", "--out", base});
    EXPECT_EQ(narrow.status, 2);
    EXPECT_NE(narrow.err.find("need --pointer 4"), std::string::npos);
    EXPECT_EQ(Tool(kx::tools::GendbMain, {"--records", "x"}).status, 2);
    EXPECT_EQ(Tool(kx::tools::GendbMain, {"--pointer", "3"}).status, 2);
}

}  // namespace
