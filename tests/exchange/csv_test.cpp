// The CSV form: the reader and writer on their own, and kx-exp's export
// and import read and written by the programs people use (Python's csv
// module, Gnumeric, LibreOffice where installed).
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/db/csv.h"
#include "common/db/dbfiles.h"
#include "common/db/dates.h"
#include "exchange/outformats.h"
#include "program_runner.h"
#include "temp_dir.h"

using kxtest::RunProgram;

namespace {

// --- the reader -------------------------------------------------------------------

struct ReadCase {
    const char* what;
    std::string input;
    std::vector<std::vector<std::string>> records;
    std::vector<int64_t> lines;
};

// Collects records until Next returns false. Line() is asked after each Next and appended, so
// lines must come in empty to match the records one to one. piece is the most bytes a single load
// hands over.
std::vector<std::vector<std::string>> ReadAll(const std::string& input, std::vector<int64_t>* lines = nullptr,
                                              size_t piece = 3) {
    size_t at = 0;
    // Small pieces, so that quotes and line ends fall across the reader's loads.
    kx::CsvReader r([&](char* out, size_t n) {
        // Three limits: what the reader asks for, the piece size and what is left. At the end the
        // last one is 0, and a load of 0 bytes tells the reader that the input is over.
        const size_t take = std::min({n, piece, input.size() - at});
        std::copy_n(input.data() + at, take, out);
        at += take;
        return take;
    });
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> values;
    while (r.Next(values)) {
        out.push_back(values);
        if (lines) lines->push_back(r.Line());
    }
    return out;
}

TEST(CsvReader, RecordsAndTheirLines) {
    // An empty line yields no record, but a line with just a pair of quotes yields one record with
    // one empty value. A quote that does not open the value is ordinary text: in the blanks case
    // the second value starts with a blank, so its quotes are kept.
    const ReadCase cases[] = {
        {"CR LF lines", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"LF and lone CR lines", "a\nb\rc", {{"a"}, {"b"}, {"c"}}, {1, 2, 3}},
        {"quotes doubled, commas inside", "\"say \"\"hi\"\", then\",x\n", {{"say \"hi\", then", "x"}}, {1}},
        {"quoted line breaks", "\"l1\r\nl2\nl3\",z\r\nnext\r\n", {{"l1\r\nl2\nl3", "z"}, {"next"}}, {1, 4}},
        {"empty values and a trailing comma", ",,\n", {{"", "", ""}}, {1}},
        {"empty lines skipped", "\r\n\r\na\r\n\r\n", {{"a"}}, {3}},
        {"byte order mark skipped", "\xEF\xBB\xBFN,M\r\n", {{"N", "M"}}, {1}},
        {"blanks kept, a quote inside an unquoted value", " a , \"b \" \n", {{" a ", " \"b \" "}}, {1}},
        {"no line end at the end", "x,\"y\"", {{"x", "y"}}, {1}},
        {"an empty quoted value", "\"\"\n", {{""}}, {1}},
    };
    for (const ReadCase& c : cases) {
        // A size of 1 parts each CR from its LF, the halves of a doubled quote and the bytes of
        // the byte order mark; 1 << 20 hands over the whole input in one load. The result must not
        // depend on it.
        for (size_t piece : {size_t(1), size_t(3), size_t(1) << 20}) {
            std::vector<int64_t> lines;
            EXPECT_EQ(ReadAll(c.input, &lines, piece), c.records) << c.what << " in pieces of " << piece;
            EXPECT_EQ(lines, c.lines) << c.what;
        }
    }
}

TEST(CsvReader, IrregularQuotesAreKeptAndReported) {
    // The first value has text after its closing quote, the last is still open when the input
    // ends. Neither is refused: the quotes are dropped and the text kept, and LastIrregular tells
    // what was odd in the record Next just returned.
    std::string input = "\"ab\"c,d\n\"open";
    size_t at = 0;
    kx::CsvReader r([&](char* out, size_t n) {
        const size_t take = std::min(n, input.size() - at);
        std::copy_n(input.data() + at, take, out);
        at += take;
        return take;
    });
    std::vector<std::string> v;
    ASSERT_TRUE(r.Next(v));
    EXPECT_EQ(v, (std::vector<std::string>{"abc", "d"}));
    EXPECT_EQ(r.LastIrregular(), kx::CsvReader::Irregular::TextAfterQuote);
    ASSERT_TRUE(r.Next(v));
    EXPECT_EQ(v, (std::vector<std::string>{"open"}));
    EXPECT_EQ(r.LastIrregular(), kx::CsvReader::Irregular::Unterminated);
    EXPECT_FALSE(r.Next(v));
}

TEST(CsvCharacters, EveryScreenCodeHasOneUtf8FormAndComesBack) {
    std::string all;
    for (int c = 1; c < 256; ++c) all += char(c);
    std::string utf8, back;
    kx::AppendScreenTextAsUtf8(utf8, all);
    kx::Utf8Check check;
    check.Feed(utf8.data(), utf8.size());
    EXPECT_TRUE(check.Valid());
    int unmapped = 0;
    kx::Utf8ToScreenText(utf8, back, &unmapped);
    EXPECT_EQ(back, all);
    EXPECT_EQ(unmapped, 0);
    // Codes 0xC9 and 1 become the characters drawn for them, U+2554 and U+263A, but a line feed
    // stays a line feed, so line breaks in a field remain line breaks in the file.
    EXPECT_EQ(kx::ScreenCharUtf8(0xC9), "\xE2\x95\x94");  // the box corner
    EXPECT_EQ(kx::ScreenCharUtf8(1), "\xE2\x98\xBA");
    EXPECT_EQ(kx::ScreenCharUtf8('\n'), "\n");
    // back still holds the 255 characters from above, so the exact match below also shows that the
    // output is replaced, not added to. Each character without a screen code becomes one ?,
    // whatever its length in bytes.
    kx::Utf8ToScreenText("J\xC5\x8Dr \xE2\x82\xAC", back, &unmapped);  // o with macron, euro sign
    EXPECT_EQ(back, "J?r ?");
    EXPECT_EQ(unmapped, 2);
}

TEST(CsvCharacters, Utf8CheckAcrossPieces) {
    // The bad ones are a continuation byte without a lead byte (0x81), a lead byte with nothing
    // after it, which shows only once the input has ended, and 0xC0 0xAF, a two-byte form of /
    // that UTF-8 forbids.
    const std::pair<std::string, bool> cases[] = {
        {"plain", true}, {"M\xC3\xBCller", true}, {"\xE2\x95\x94", true},
        {"M\x81ller", false}, {"cut \xC3", false}, {"\xC0\xAF", false},
    };
    for (const auto& [text, valid] : cases) {
        for (size_t piece = 1; piece <= text.size(); ++piece) {
            kx::Utf8Check check;
            for (size_t at = 0; at < text.size(); at += piece) check.Feed(text.data() + at, std::min(piece, text.size() - at));
            EXPECT_EQ(check.Valid(), valid) << text << " in pieces of " << piece;
        }
    }
}

// --- the writer -------------------------------------------------------------------

TEST(CsvWriter, QuotingDatesNumbersAndTheHeader) {
    kx::DbLayout db;
    // Field numbers start at 1; entry 0 is just a place holder.
    db.fields.resize(1);
    auto add = [&](const char* n, int len, int type, int dec = 0) {
        kx::FieldDef f;
        f.name = kx::FieldName12(n);
        f.length = len;
        f.type = type;
        f.decimals = dec;
        db.fields.push_back(f);
    };
    add("FULL NAME", 20, 1);
    add("AMOUNT", 10, 5, 2);
    add("BORN", 8, 2);
    db.Compute();
    kx::exch::NewLayout l;
    l.Reset(3);
    for (int f = 1; f <= 3; ++f) l.AddField(db, f);
    kx::exch::ExportAnswers a;
    a.byteOrderMark = true;
    kx::exch::ExportWriter w(kx::exch::Target::Csv, l, a, 5, 2);
    std::string out;
    w.Begin(2, db, out);
    // Values come in as the database stores them, filled out with blanks. Trailing blanks go;
    // leading ones stay in text but not in a number, so 12.50 loses its five. Dates turn into
    // year-month-day, a blank date into an empty value, and 99/99/99, which is no date, goes out
    // as it is. A comma, quote or line break inside puts the value in quotes.
    const std::vector<std::vector<std::string>> recs = {
        {"Smith, John         ", "     12.50", "12/31/99"},
        {"  x \"y\"            ", "     -3   ", "        "},
        {"line\r\nbreak        ", "          ", "02/29/00"},
        {"                    ", "          ", "99/99/99"},
    };
    for (const auto& r : recs) w.Record(std::vector<std::string_view>(r.begin(), r.end()), 0, out);
    EXPECT_EQ(out,
              "\xEF\xBB\xBF" "FULL NAME,AMOUNT,BORN\r\n"
              "\"Smith, John\",12.50,1999-12-31\r\n"
              "\"  x \"\"y\"\"\",-3,\r\n"
              "\"line\r\nbreak\",,2000-02-29\r\n"
              ",,99/99/99\r\n");
}

// --- kx-exp on a database ------------------------------------------------------------

bool Have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Runs cmd in dir and returns its standard output; error output goes to shell.err. status receives
// the plain result of std::system, where 0 means success. Both files are written anew by each
// call, so look at them before the next one.
std::string Shell(const std::string& dir, const std::string& cmd, int* status = nullptr) {
    const std::string out = dir + "/shell.out";
    const int rc = std::system(("cd '" + dir + "' && " + cmd + " >'" + out + "' 2>'" + dir + "/shell.err'").c_str());
    if (status) *status = rc;
    return kxtest::ReadFile(out);
}

// Prints the rows of a CSV file as Python's csv module reads them, one
// JSON list a line.
std::string PythonRows(const std::string& dir, const std::string& file, const char* encoding = "utf-8") {
    // newline="" hands line breaks to the csv module untouched, so a CR LF inside a quoted value
    // shows as \r\n in the JSON. ensure_ascii=False leaves umlauts and box characters as they are
    // for the comparison. The shell gets the script in single quotes, so it must contain none
    // itself.
    return Shell(dir, std::string("python3 -c 'import csv,json,sys\n"
                                  "for row in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"") +
                          encoding + "\")): print(json.dumps(row, ensure_ascii=False))' " + file);
}

// Name, length, key width, type and, for AMOUNT, decimals. A key width of 0 keeps the field out of
// the index key. Type 1 holds text, 5 numbers and 2 dates as MM/DD/YY.
const std::vector<kxtest::Field> kFields = {
    {"NAME", 30, 6, 1}, {"CITY", 20, 0, 1}, {"AMOUNT", 10, 8, 5, 2}, {"BORN", 8, 0, 2}, {"NOTES", 40, 0, 1}};

// Screen characters (CP437): u-umlaut 0x81, o-umlaut 0x94, e-acute 0x82, the box 0xC9 0xCD 0xBB.
const std::vector<std::vector<std::string>> kRecords = {
    {"M\x81ller~J\x81rgen", "K\x94ln", "12.50", "05/02/75", "Caf\x82 \"Zum L\x94wen\", GmbH"},
    {"O'Brien", "", "-3.25", "01/05/03", "  leading"},
    {"Box \xC9\xCD\xBB", "Troy", "", "", "line1\r\nline2"},
};

// kRecords as the export should carry them: numbers without padding, dates with the century filled
// in (75 gives 1975, 03 gives 2003), and the ~ in a name untouched while flip is off.
const char kPythonRows[] =
    "[\"NAME\", \"CITY\", \"AMOUNT\", \"BORN\", \"NOTES\"]\n"
    "[\"Müller~Jürgen\", \"Köln\", \"12.50\", \"1975-05-02\", \"Café \\\"Zum Löwen\\\", GmbH\"]\n"
    "[\"O'Brien\", \"\", \"-3.25\", \"2003-01-05\", \"  leading\"]\n"
    "[\"Box ╔═╗\", \"Troy\", \"\", \"\", \"line1\\r\\nline2\"]\n";

// Drives the whole kx-exp program by keystrokes, then looks at the screen it returned or the files
// it left. GoogleTest makes a new fixture for each test, so the directory and both databases start
// fresh.
class CsvProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir = temp.Dir();
        kxtest::MakeDatabase(dir + "/CUST", kFields, kRecords);
        kxtest::MakeDatabase(dir + "/EMPTY", kFields, {});
    }
    kxtest::RunResult Exp(const std::string& db, const std::string& keys, const std::vector<std::string>& env = {}) {
        return RunProgram("kx-exp", {"--db", db}, keys, dir, env);
    }
    // Export of every field to OUT.CSV; bom "Y" asks for the byte order mark.
    kxtest::RunResult ExportAll(const std::string& bom = "<ENTER>") {
        // With an OUT.CSV already there the program takes one more key, and the keys below would
        // reach the wrong questions. Deleting it also keeps a failed export from passing on an
        // older file.
        kx::plat::DeleteFile(dir + "/OUT.CSV");
        // In order: - takes all fields, N declines the flip, bom answers the byte order mark
        // question, the bare Enter leaves the selection formula empty, and OUT gets the default
        // extension .CSV.
        return Exp("CUST", "2C-<ENTER><F10>N" + bom + "<ENTER>OUT<ENTER>N");
    }
    kxtest::RunResult Import(const std::string& file, const std::string& db = "EMPTY") {
        return Exp(db, "1C" + file + "<ENTER>");
    }
    // The records of a database, each field as stored.
    std::vector<std::vector<std::string>> Stored(const std::string& base) {
        kx::DbLayout l = kx::ReadHeader(dir + "/" + base + ".HDR");
        const std::string dta = kxtest::ReadFile(dir + "/" + base + ".DTA");
        std::vector<std::vector<std::string>> out;
        const size_t len = size_t(l.dataRecordLength);
        // A record that starts with a backslash marks the end of the data. The step is the full
        // record length, which takes in the closing CR that belongs to no field; a partial record
        // at the end is left out.
        for (size_t at = 0; at + len <= dta.size() && dta[at] != '\\'; at += len) {
            std::vector<std::string> rec;
            for (int f = 1; f <= l.FieldCount(); ++f)
                rec.push_back(dta.substr(at + size_t(l.fieldOffset[size_t(f)]), size_t(l.fields[size_t(f)].length)));
            out.push_back(rec);
        }
        return out;
    }
    static std::string Pad(const std::string& v, size_t n) { return (v + std::string(n, ' ')).substr(0, n); }
    // v must not be longer than n: the subtraction is unsigned and would wrap to a huge count.
    static std::string Right(const std::string& v, size_t n) { return std::string(n - v.size(), ' ') + v; }

    kxtest::TempDir temp{"csv"};
    std::string dir;
};

TEST_F(CsvProgram, MenusOfferTheForm) {
    // The keys stop in the middle of the dialogue, so the screen that comes back is the menu or
    // question then open. ScreenColumns takes row, first column and width.
    auto r = Exp("CUST", "2");
    EXPECT_EQ(kxtest::ScreenColumns(r.screen, 19, 21, 35), "7 - CSV (UTF-8, with a header line)");
    EXPECT_EQ(kxtest::ScreenColumns(r.screen, 17, 21, 21), "6 - Text editor (SDF)");  // the others as they were
    r = Exp("CUST", "1");
    EXPECT_EQ(kxtest::ScreenColumns(r.screen, 21, 21, 35), "8 - CSV (UTF-8, with a header line)");
    EXPECT_EQ(kxtest::ScreenColumns(r.screen, 20, 21, 27), "7 - Append Kestrix Database");
    r = Exp("CUST", "2C-<ENTER><F10>N");
    EXPECT_EQ(kxtest::ScreenColumns(r.screen, 11, 13, 53), "Begin the file with a byte order mark <Y>es or <N>o N");
    r = Exp("CUST", "2C-<ENTER><F10>N<ENTER><ENTER>");
    EXPECT_TRUE(kxtest::Contains(r.screen, "(default: .CSV)")) << r.screen;
}

TEST_F(CsvProgram, PythonReadsTheExportBackToTheSameValues) {
    if (!Have("python3")) GTEST_SKIP() << "python3 missing";
    ExportAll();
    const std::string csv = kxtest::ReadFile(dir + "/OUT.CSV");
    EXPECT_EQ(csv.substr(0, 29), "NAME,CITY,AMOUNT,BORN,NOTES\r\n");
    EXPECT_EQ(PythonRows(dir, "OUT.CSV"), kPythonRows);
    ExportAll("Y");
    EXPECT_EQ(kxtest::ReadFile(dir + "/OUT.CSV").substr(0, 3), "\xEF\xBB\xBF");
    // utf-8-sig drops the mark. Read as plain utf-8 it would become part of the first column's
    // name.
    EXPECT_EQ(PythonRows(dir, "OUT.CSV", "utf-8-sig"), kPythonRows);
}

TEST_F(CsvProgram, FlipAndASelectionAsForTheOtherForms) {
    // Of the amounts 12.50, -3.25 and blank just the first is above 0, so one record is left, its
    // name turned around at the ~.
    Exp("CUST", "2C1<ENTER><F10>Y1<ENTER>20<ENTER><F10><ENTER>AMOUNT > 0<ENTER>OUT<ENTER>Y");
    EXPECT_EQ(kxtest::ReadFile(dir + "/OUT.CSV"), "NAME\r\nJürgen Müller\r\n");
}

TEST_F(CsvProgram, GnumericConvertsTheExportWithTheSameValuesAndDates) {
    if (!Have("ssconvert") || !Have("python3")) GTEST_SKIP() << "ssconvert or python3 missing: scripts/setup.sh installs gnumeric";
    ExportAll();
    int rc = 0;
    Shell(dir, "ssconvert -T Gnumeric_stf:stf_csv OUT.CSV back.csv", &rc);
    ASSERT_EQ(rc, 0) << kxtest::ReadFile(dir + "/shell.err");
    // Read as dates (Gnumeric writes them in its own date form), numbers as numbers.
    EXPECT_EQ(PythonRows(dir, "back.csv"),
              "[\"NAME\", \"CITY\", \"AMOUNT\", \"BORN\", \"NOTES\"]\n"
              "[\"Müller~Jürgen\", \"Köln\", \"12.5\", \"1975/05/02\", \"Café \\\"Zum Löwen\\\", GmbH\"]\n"
              "[\"O'Brien\", \"\", \"-3.25\", \"2003/01/05\", \"  leading\"]\n"
              "[\"Box ╔═╗\", \"Troy\", \"\", \"\", \"line1\\r\\nline2\"]\n");
    // And what Gnumeric wrote imports to the same records.
    Import("back.csv");
    auto stored = Stored("EMPTY");
    // Two empty databases would compare equal, so the count is checked first. Equality then means
    // that 12.5 was stored with two decimals again and 1975/05/02 as 05/02/75.
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored, Stored("CUST"));
}

TEST_F(CsvProgram, LibreOfficeConvertsTheExport) {
    if (!Have("soffice")) GTEST_SKIP() << "soffice (LibreOffice) not installed here: skipped";
    ExportAll();
    int rc = 0;
    // HOME points to the test's directory, so LibreOffice keeps its profile there and not in the
    // user's own. This call reads the CSV into an ods file; the next writes it out again, into lo.
    Shell(dir, "HOME='" + dir + "' soffice --headless --infilter=CSV:44,34,76 --convert-to ods OUT.CSV", &rc);
    ASSERT_EQ(rc, 0);
    Shell(dir, "HOME='" + dir + "' soffice --headless --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76 "
               "--outdir lo OUT.ods", &rc);
    ASSERT_EQ(rc, 0);
    const std::string back = kxtest::ReadFile(dir + "/lo/OUT.csv");
    EXPECT_TRUE(kxtest::Contains(back, "Café \"\"Zum Löwen\"\", GmbH")) << back;
    EXPECT_TRUE(kxtest::Contains(back, "Box ╔═╗")) << back;
}

TEST_F(CsvProgram, APythonWrittenFileImportsByItsHeader) {
    if (!Have("python3")) GTEST_SKIP() << "python3 missing";
    // Columns in another order, one the database lacks, a field without a column.
    Shell(dir, "python3 -c 'import csv\n"
               "w = csv.writer(open(\"IN.CSV\", \"w\", newline=\"\", encoding=\"utf-8\"))\n"
               "w.writerow([\"amount\", \"Name\", \"Extra\", \"born\"])\n"
               "w.writerow([\"7.5\", \"Café \\\"Zum Löwen\\\", GmbH\", \"x\", \"2001-02-03\"])\n"
               "w.writerow([\"-1\", \"Two\\nlines\", \"\", \"12/31/1999\"])'");
    // Columns find their fields regardless of case; CITY and NOTES have no column and stay blank.
    // Extra is reported on the screen but is no reason for a BAD file.
    auto r = Import("IN.CSV");
    EXPECT_TRUE(kxtest::Contains(r.screen, "Importing complete")) << r.screen;
    EXPECT_TRUE(kxtest::Contains(r.screen, "1 columns name no field, ignored: Extra")) << r.screen;
    // 7.5 is stored right-aligned with the field's two decimals. Both 2001-02-03 and 12/31/1999
    // are read as dates, and the lone LF inside the quotes is kept.
    const std::vector<std::vector<std::string>> want = {
        {Pad("Caf\x82 \"Zum L\x94wen\", GmbH", 30), Pad("", 20), Right("7.50", 10), "02/03/01", Pad("", 40)},
        {Pad("Two\nlines", 30), Pad("", 20), Right("-1.00", 10), "12/31/99", Pad("", 40)},
    };
    EXPECT_EQ(Stored("EMPTY"), want);
    EXPECT_FALSE(kx::plat::FileExists(dir + "/EMPTY.BAD"));  // nothing changed
}

TEST_F(CsvProgram, EveryCodeAFieldCanHoldSurvivesExportAndImport) {
    std::string low, high;
    for (int c = 1; c < 128; ++c) low += char(c);
    for (int c = 128; c < 256; ++c) high += char(c);
    const std::vector<kxtest::Field> fields = {{"A", 1, 1, 1}, {"LOW", 127, 0, 1}, {"HIGH", 128, 0, 1}};
    // The second record swaps the halves: LOW takes codes 129 to 255, HIGH takes 2 to 127 and two
    // blanks of padding. Code 128 is dropped there because LOW holds 127 characters, not 128.
    kxtest::MakeDatabase(dir + "/ALL", fields, {{"a", low, high}, {"b", high.substr(1), low.substr(1)}});
    kxtest::MakeDatabase(dir + "/BACK", fields, {});
    Exp("ALL", "2C-<ENTER><F10>N<ENTER><ENTER>OUT<ENTER>N");
    Import("OUT.CSV", "BACK");
    EXPECT_EQ(kxtest::ReadFile(dir + "/BACK.DTA"), kxtest::ReadFile(dir + "/ALL.DTA"));
    EXPECT_FALSE(kx::plat::FileExists(dir + "/BACK.BAD"));
}

TEST_F(CsvProgram, WhatCannotBeStoredIsCountedAndWrittenToTheBadFile) {
    kxtest::WriteFile(dir + "/IN.CSV",
                      "NAME,AMOUNT,BORN,CITY\r\n"
                      "J\xC5\x8Dr,abc,1850-01-01,Troy\r\n"                     // o with macron, not a number, outside the window
                      "Short,12345678901.5,31.12.1999,A city name too long for it\r\n"  // cut twice, no date form
                      "Ok,1,2/3/2004,Rome,surplus\r\n");                     // one value more than the columns
    kxtest::WriteFile(dir + "/EMPTY.BAD", "an old report\r\n");
    auto r = Import("IN.CSV");
    EXPECT_TRUE(kxtest::Contains(r.screen, "Importing complete")) << r.screen;
    EXPECT_TRUE(kxtest::Contains(r.screen, "Details in EMPTY.BAD")) << r.screen;
    EXPECT_TRUE(kxtest::Contains(r.screen, "and 4 more kinds")) << r.screen;
    EXPECT_EQ(kxtest::ReadFile(dir + "/EMPTY.BAD"),
              "Import of IN.CSV into EMPTY.DTA\r\n"
              "line 2: NAME: characters stored as ?: \"J\xC5\x8Dr\"\r\n"
              "line 2: AMOUNT: not a number, left blank: \"abc\"\r\n"
              "line 2: BORN: date outside the century window, stored as given: \"1850-01-01\"\r\n"
              "line 3: AMOUNT: cut to the field: \"12345678901.5\" stored as \"**********\"\r\n"
              "line 3: BORN: not a date, stored as given: \"31.12.1999\"\r\n"
              "line 3: CITY: cut to the field: \"A city name too long for it\"\r\n"
              "line 4: more values than columns: 5 values for 4 columns\r\n");
    const auto stored = Stored("EMPTY");
    ASSERT_EQ(stored.size(), 3u);
    // A date stored as given is cut to the field's eight characters, so 1850-01-01 leaves
    // 1850-01-. A bad number leaves blanks.
    EXPECT_EQ(stored[0], (std::vector<std::string>{Pad("J?r", 30), Pad("Troy", 20), Pad("", 10), "1850-01-", Pad("", 40)}));
    // With two decimals the number needs 14 characters and the field has 10. Cut digits would read
    // as another amount.
    EXPECT_EQ(stored[1][2], "**********");
    EXPECT_EQ(stored[1][3], "31.12.19");
    EXPECT_EQ(stored[1][1], "A city name too long");
    EXPECT_EQ(stored[2], (std::vector<std::string>{Pad("Ok", 30), Pad("Rome", 20), Right("1.00", 10), "02/03/04", Pad("", 40)}));
    // The next import with nothing to report leaves no file behind.
    kxtest::WriteFile(dir + "/OK.CSV", "NAME\r\nFine\r\n");
    Import("OK.CSV");
    EXPECT_FALSE(kx::plat::FileExists(dir + "/EMPTY.BAD"));
}

TEST_F(CsvProgram, WithoutAHeaderEveryLineIsDataInFieldOrder) {
    // CP437 bytes, not UTF-8: read as they are. "AMOUNT" alone names one
    // field of five values: less than half, so the line is data.
    kxtest::WriteFile(dir + "/IN.CSV", "AMOUNT,x,5,01/02/03,y\nM\x81ller,K\x94ln,2,1999/12/31,\n");
    Import("IN.CSV");
    const auto stored = Stored("EMPTY");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], (std::vector<std::string>{Pad("AMOUNT", 30), Pad("x", 20), Right("5.00", 10), "01/02/03", Pad("y", 40)}));
    EXPECT_EQ(stored[1], (std::vector<std::string>{Pad("M\x81ller", 30), Pad("K\x94ln", 20), Right("2.00", 10), "12/31/99", Pad("", 40)}));
}

TEST_F(CsvProgram, ADifferentWindowWritesOtherCenturies) {
    ExportAll();
    EXPECT_TRUE(kxtest::Contains(kxtest::ReadFile(dir + "/OUT.CSV"), ",2003-01-05,"));
    // OUT.CSV exists from the first export, so one more key, Y, comes before the final N. The
    // stored 01/05/03 is the same both times; the window decides between 2003 and 1903.
    Exp("CUST", "2C-<ENTER><F10>N<ENTER><ENTER>OUT<ENTER>YN", {"KESTRIX_CENTURY=1900"});
    const std::string csv = kxtest::ReadFile(dir + "/OUT.CSV");
    EXPECT_TRUE(kxtest::Contains(csv, ",1903-01-05,")) << csv;
    // A date the window cannot hold is reported, not moved into it.
    kxtest::WriteFile(dir + "/IN.CSV", "NAME,BORN\nA,2003-01-05\n");
    Exp("EMPTY", "1CIN.CSV<ENTER>", {"KESTRIX_CENTURY=1900"});
    EXPECT_EQ(Stored("EMPTY")[0][3], "2003-01-");
}

// A key during the import pauses it, Esc there cancels: the record read
// before the pause is kept (as for the mail-merge imports), with the
// end-of-data record after it.
TEST_F(CsvProgram, CancelKeepsWhatWasAdded) {
    kxtest::WriteFile(dir + "/IN.CSV", "NAME\r\none\r\ntwo\r\nthree\r\n");
    auto r = Exp("EMPTY", "1CIN.CSV<ENTER> <ESC>");
    EXPECT_TRUE(kxtest::Contains(r.screen, "Importing complete")) << r.screen;
    const auto stored = Stored("EMPTY");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0], Pad("one", 30));
}

}  // namespace
