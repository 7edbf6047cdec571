// Reports printed to a file whose name ends in .PDF, read back by poppler's
// pdftotext (word boxes) and checked by qpdf: every page holds the text
// report's page, line for line and column for column.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "common/suite/program.h"
#include "platform/backend.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/writefault.h"
#include "program_runner.h"
#include "report/design.h"
#include "report/engine.h"
#include "report/output.h"
#include "report/output_pdf.h"

using namespace kx;
using namespace kx::rpt;

namespace {

bool Have(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

using Page = std::vector<std::string>;  // lines, trailing blanks and blank lines at the end removed

void TrimPage(Page& p) {
    for (std::string& l : p) l.erase(l.find_last_not_of(' ') + 1);
    while (!p.empty() && p.back().empty()) p.pop_back();
}

// The pages of a text report as a printer makes them: a line that is a form
// feed ends a page, and so does the page length in lines; the printer codes
// (given) are no characters of a line.
std::vector<Page> TextPages(std::string text, const std::vector<std::string>& codes, int pageLength) {
    for (const std::string& c : codes)
        for (size_t at; !c.empty() && (at = text.find(c)) != std::string::npos;) text.erase(at, c.size());
    // 255 is the no-break space: a blank to a reader of the text.
    std::replace(text.begin(), text.end(), '\xFF', ' ');
    std::vector<Page> pages;
    Page page;
    bool open = false;
    auto end = [&] {
        if (open) {
            TrimPage(page);
            pages.push_back(page);
        }
        page.clear();
        open = false;
    };
    for (size_t pos = 0; pos < text.size();) {
        size_t e = text.find("\r\n", pos);
        if (e == std::string::npos) e = text.size();
        const std::string line = text.substr(pos, e - pos);
        pos = e + 2;
        if (line == "\f") {
            end();
            continue;
        }
        open = true;
        page.push_back(line);
        if (int(page.size()) == pageLength) end();
    }
    end();
    return pages;
}

std::string Unescape(std::string s) {
    const std::pair<const char*, char> entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''},
                                                     {"&#39;", '\''}, {"&amp;", '&'}};
    for (const auto& [name, c] : entities)
        for (size_t at; (at = s.find(name)) != std::string::npos;) s.replace(at, std::string(name).size(), 1, c);
    return s;
}

double Attribute(const std::string& tag, const std::string& name) {
    const size_t at = tag.find(name + "=\"");
    return at == std::string::npos ? -1 : std::atof(tag.c_str() + at + name.size() + 2);
}

struct PdfPage {
    double width = 0, height = 0;
    Page lines;
};

// The pages of a PDF as pdftotext's word boxes place them on a grid of
// cells cell points wide and lines line points high.
std::vector<PdfPage> PdfPages(const std::string& dir, const std::string& pdf, double cell, double line) {
    const std::string html = dir + "/words.html";
    EXPECT_EQ(std::system(("pdftotext -bbox '" + pdf + "' '" + html + "'").c_str()), 0);
    const std::string text = kxtest::ReadFile(html);
    std::vector<PdfPage> pages;
    for (size_t pos = 0; (pos = text.find('<', pos)) != std::string::npos;) {
        const size_t close = text.find('>', pos);
        const std::string tag = text.substr(pos, close - pos + 1);
        pos = close + 1;
        if (tag.rfind("<page ", 0) == 0) {
            pages.push_back(PdfPage{Attribute(tag, "width"), Attribute(tag, "height"), {}});
        } else if (tag.rfind("<word ", 0) == 0 && !pages.empty()) {
            const size_t endWord = text.find("</word>", pos);
            const std::string word = plat::Utf8ToCp437(Unescape(text.substr(pos, endWord - pos)));
            const double x = Attribute(tag, "xMin"), y = (Attribute(tag, "yMin") + Attribute(tag, "yMax")) / 2;
            const auto column = size_t(std::lround(x / cell));
            const auto row = size_t(std::floor(y / line));
            Page& lines = pages.back().lines;
            if (lines.size() <= row) lines.resize(row + 1);
            std::string& l = lines[row];
            if (l.size() < column + word.size()) l.resize(column + word.size(), ' ');
            l.replace(column, word.size(), word);
        }
    }
    for (PdfPage& p : pages) TrimPage(p.lines);
    return pages;
}

class PdfReportTest : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"pdf"};
    std::string dir_;
    ReportDesign design_;
    PrintSettings options_;
    PrintSummary summary_;

    void SetUp() override {
        if (!Have("pdftotext") || !Have("qpdf")) GTEST_SKIP() << "scripts/setup.sh installs poppler-utils and qpdf";
        kxtest::StartHeadlessSuite();
        setenv("KESTRIX_TODAY", "12-05-2026", 1);
        unsetenv("KESTRIX_PAPER");
        dir_ = temp_.Dir();
        // 48 records in groups of six places; the names hold every character 128-255.
        std::vector<std::vector<std::string>> records;
        const char* places[] = {"Albany", "Bern", "Cork", "Dover", "Essen", "Faro"};
        for (int i = 0; i < 48; ++i) {
            std::string name = "Item" + std::to_string(i + 1) + " ";
            if (i < 16)
                for (int c = 128 + i * 8; c < 136 + i * 8; ++c) name += char(c);
            else
                name += "plain";
            records.push_back({name, places[i / 8], std::to_string(i * 37 % 500) + "." + std::to_string(i % 10) + "5"});
        }
        kxtest::MakeDatabase(dir_ + "/GOODS", {{"NAME", 20, 8, 1}, {"PLACE", 12, 12, 1}, {"AMOUNT", 9, 9, 5, 2}},
                             records);
        LoadDatabaseIntoCommonArea(dir_ + "/GOODS");
        OpenDatabaseFiles();
        ca.pageLength = 24;
        ca.linesPerPage = 20;
        ca.topMargin = 1;
        ca.leftMargin = 4;
        ca.useFormFeeds = ca.trueValue;
        ca.printerInitCodes = "\x1B@";
        Design(1, 6, 0);
    }
    void TearDown() override {
        CloseDatabaseFiles();
        unsetenv("KESTRIX_TODAY");
        unsetenv("KESTRIX_PAPER");
    }

    void Place(int line, int column, int field, int width) {
        design_.detail[size_t(line)][size_t(column)] = int16_t(FieldStartCode(field, ca.fieldCount));
        for (int c = column + 1; c < column + width; ++c) design_.detail[size_t(line)][size_t(c)] = kCellContinuation;
    }
    // NAME, a box character, PLACE and AMOUNT; wideColumn > 0 repeats PLACE there.
    void Design(int pitch, int lpi, int wideColumn) {
        design_ = ReportDesign{};
        ClearDesign(design_);
        design_.title1 = "Stock \xCD List";
        const std::string heading = "Name                \xB3 Place        Amount";
        for (size_t c = 0; c < heading.size(); ++c) design_.heading[1][c + 1] = int16_t(static_cast<unsigned char>(heading[c]));
        Place(1, 1, 1, 20);
        design_.detail[1][22] = 0xB3;
        Place(1, 24, 2, 12);
        Place(1, 37, 3, 9);
        if (wideColumn > 0) Place(1, wideColumn, 2, 12);
        design_.detailLineCount = 1;
        design_.printerPitch = pitch;
        design_.lineSpacing = lpi;
        design_.selectionText = "ALL";
        design_.selectAll = ca.trueValue;
        ComputeReportWidth(design_);
        if (wideColumn > 0) design_.paperWidth = kMaxColumns;
        options_ = PrintSettings{};
        options_.destination = Destination::Disk;
        options_.rightColumn = design_.paperWidth;
    }
    std::string Print(const std::string& name) {
        options_.outputPath = dir_ + "/" + name;
        summary_ = PrintDesign(design_, options_);
        return kxtest::ReadFile(options_.outputPath);
    }
    std::vector<std::string> Codes() const {
        return {ca.printerInitCodes, ca.printerRegularCode, ca.printerTwelveCode, ca.printerCompressedCode,
                ca.printerSixLpiCode, ca.printerEightLpiCode};
    }
};

struct PdfCase {
    const char* name;
    int pitch, lpi;
    double cell, line;  // points
    int firstPage = 1, lastPage = kLastPage;
    bool formFeeds = true, subtotals = false;
    int wideColumn = 0;  // a 250-column report
};

// The text report and the PDF of the same report: the same pages, each line
// at the same row and columns, cut at the paper's edge (85 columns at 10
// characters an inch on 8.5 inches) and the cut lines counted.
TEST_F(PdfReportTest, PagesMatchTheTextReport) {
    const PdfCase cases[] = {
        {"regular pitch, 6 lpi", 1, 6, 7.2, 12},
        {"elite, 8 lpi", 3, 8, 6, 9},
        {"compressed, 6 lpi", 2, 6, 4.2, 12},
        {"no pitch code, 8 lpi, no form feeds", 0, 8, 7.2, 9, 1, kLastPage, false},
        {"pages 2 to 3", 1, 6, 7.2, 12, 2, 3},
        {"subtotals and totals", 1, 6, 7.2, 12, 1, kLastPage, true, true},
        {"250 columns, regular", 1, 6, 7.2, 12, 1, kLastPage, true, false, 230},
        {"250 columns, compressed", 2, 8, 4.2, 9, 1, kLastPage, false, false, 200},
    };
    for (const PdfCase& k : cases) {
        SCOPED_TRACE(k.name);
        Design(k.pitch, k.lpi, k.wideColumn);
        ca.useFormFeeds = k.formFeeds ? ca.trueValue : ca.falseValue;
        if (k.subtotals) {
            design_.levelCount = 1;
            design_.totalsOn = ca.trueValue;
            SubtotalLevel& l = design_.level[1];
            l.triggerField = 2;
            l.compareStart = 1;
            l.compareLength = 12;
            l.printLevel = ca.trueValue;
            l.totalFields = {3};
        }
        options_.firstPage = k.firstPage;
        options_.lastPage = k.lastPage;
        const std::string text = Print("OUT.TXT");
        Print("OUT.PDF");
        const int64_t cut = summary_.cutLines;

        const auto expected = TextPages(text, Codes(), ca.pageLength);
        const auto got = PdfPages(dir_, dir_ + "/OUT.PDF", k.cell, k.line);
        ASSERT_GE(expected.size(), k.lastPage == kLastPage ? 3u : 2u);
        ASSERT_EQ(got.size(), expected.size());
        const auto fit = size_t(612 / k.cell + 0.001);
        int64_t wide = 0;
        for (size_t p = 0; p < expected.size(); ++p) {
            EXPECT_DOUBLE_EQ(got[p].width, 612);
            EXPECT_NEAR(got[p].height, ca.pageLength * k.line, 0.01);
            Page want = expected[p];
            for (std::string& l : want)
                if (l.size() > fit) {
                    ++wide;
                    l.resize(fit);
                }
            TrimPage(want);
            ASSERT_EQ(got[p].lines.size(), want.size()) << "page " << p + 1;
            for (size_t i = 0; i < want.size(); ++i)
                EXPECT_EQ(got[p].lines[i], want[i]) << "page " << p + 1 << " line " << i + 1;
        }
        EXPECT_EQ(cut, wide);
        if (k.wideColumn > 0) {
            EXPECT_GT(cut, 40);
        }
        EXPECT_EQ(std::system(("qpdf --check '" + dir_ + "/OUT.PDF' >/dev/null").c_str()), 0);
    }
}

TEST_F(PdfReportTest, EveryCharacterFrom128To255ComesBack) {
    Print("OUT.PDF");
    const auto pages = PdfPages(dir_, dir_ + "/OUT.PDF", 7.2, 12);
    std::string all;
    for (const PdfPage& p : pages)
        for (const std::string& l : p.lines) all += l;
    for (int c = 128; c < 255; ++c) EXPECT_NE(all.find(char(c)), std::string::npos) << "character " << c;
    // The title and the heading's box characters too.
    ASSERT_FALSE(pages.empty());
    EXPECT_NE(pages[0].lines[1].find("Stock \xCD List"), std::string::npos) << pages[0].lines[1];
}

TEST_F(PdfReportTest, SameReportSameBytesAndTheFixedDate) {
    const std::string first = Print("OUT.PDF");
    const std::string second = Print("OUT.PDF");
    ASSERT_GT(first.size(), 1000u);
    EXPECT_EQ(first.substr(0, 5), "%PDF-");
    EXPECT_EQ(first, second);
    EXPECT_NE(first.find("20261205000000"), std::string::npos);  // the day of KESTRIX_TODAY at midnight
    // The first title line is the document's title.
    PdfPages(dir_, dir_ + "/OUT.PDF", 7.2, 12);
    EXPECT_NE(kxtest::ReadFile(dir_ + "/words.html").find("<title>Stock \u2550 List</title>"), std::string::npos);
}

TEST_F(PdfReportTest, OtherNamesKeepTheTextFile) {
    const std::string text = Print("OUT.TXT");
    EXPECT_EQ(Print("OUT.PDF.TXT"), text);
    EXPECT_EQ(Print("OUTPDF"), text);
    EXPECT_EQ(text.substr(0, 3), "\f\r\n");
    EXPECT_NE(Print("REPORT.Pdf").substr(0, 5), text.substr(0, 5));
    EXPECT_EQ(summary_.cutLines, 0);
}

TEST_F(PdfReportTest, A4Sheets) {
    setenv("KESTRIX_PAPER", "A4", 1);
    const std::string text = Print("OUT.TXT");
    Print("OUT.PDF");
    const auto pages = PdfPages(dir_, dir_ + "/OUT.PDF", 7.2, 12);
    ASSERT_EQ(pages.size(), TextPages(text, Codes(), ca.pageLength).size());
    for (const PdfPage& p : pages) {
        EXPECT_NEAR(p.width, 595.276, 0.01);
        EXPECT_NEAR(p.height, 841.89, 0.01);
    }
    // 82 columns fit at ten an inch; the margin and the lines stay where they are.
    EXPECT_EQ(pages[0].lines, TextPages(text, Codes(), ca.pageLength)[0]);
}

// The page that ends the report ends the document: no blank page after it,
// with or without form feeds, and without the final eject.
TEST_F(PdfReportTest, NoBlankTrailingPage) {
    for (const int formFeeds : {ca.trueValue, ca.falseValue})
        for (const bool noEject : {false, true}) {
            SCOPED_TRACE(std::to_string(formFeeds) + (noEject ? " no eject" : ""));
            ca.useFormFeeds = formFeeds;
            options_.noFinalEject = noEject;
            const std::string text = Print("OUT.TXT");
            Print("OUT.PDF");
            const auto expected = TextPages(text, Codes(), ca.pageLength);
            const auto got = PdfPages(dir_, dir_ + "/OUT.PDF", 7.2, 12);
            ASSERT_EQ(got.size(), expected.size());
            EXPECT_FALSE(got.back().lines.empty());
        }
}

// Printer codes inside the lines: pitch and spacing change where they stand,
// the other Epson codes and their arguments print nothing.
TEST_F(PdfReportTest, PrinterCodesAreReadNotPrinted) {
    const std::string path = dir_ + "/CODES.PDF";
    PdfReport pdf;
    pdf.Begin(plat::PdfInfo{"codes", {2026, 12, 5, 0, 0, 0}}, PdfPaper{66, false});
    using namespace std::literals;
    pdf.Write("\x1B" "E" "bold" "\x1B" "F" " " "\x1B-\x01" "under" "\r\n"sv);  // no argument, one argument
    pdf.Write("\x1BM" "elite" "\x1BP" "pica" "\x0F" "cond" "\x12" "\r\n"sv);    // pitches on one line
    pdf.Write("\x1B" "0" "eight" "\r\n" "\x1B" "2" "six" "\r\n"sv);
    pdf.Write("\x1B" "K\x03\x00" "ABC" "after" "\t" "tab" "\r\n"sv);  // graphics data skipped
    pdf.Finish();
    std::string bytes;
    pdf.TakeBytes(bytes);
    kxtest::WriteFile(path, bytes);
    EXPECT_EQ(pdf.Pages(), 1);
    const std::string html = dir_ + "/codes.html";
    ASSERT_EQ(std::system(("pdftotext -bbox '" + path + "' '" + html + "'").c_str()), 0);
    const std::string words = kxtest::ReadFile(html);
    struct Want {
        const char* word;
        double x, top;
    };
    // x of the first cell: elite 6 points, pica 7.2, condensed pica 72 / (120 / 7) = 4.2.
    const Want want[] = {{"bold", 0, 0},       {"under", 36, 0},       {"elite", 0, 12},  {"pica", 30, 12},
                         {"cond", 58.8, 12},    {"eight", 0, 24},         {"six", 0, 33},    {"after", 0, 45},
                         {"tab", 57.6, 45}};
    for (const Want& w : want) {
        const size_t at = words.find(std::string(">") + w.word + "<");
        ASSERT_NE(at, std::string::npos) << w.word << "\n" << words;
        const std::string tag = words.substr(words.rfind("<word", at), at - words.rfind("<word", at));
        EXPECT_NEAR(Attribute(tag, "xMin"), w.x, 0.01) << w.word;
        EXPECT_LT(Attribute(tag, "yMin"), w.top + 6) << w.word;
        EXPECT_GT(Attribute(tag, "yMax"), w.top + 6) << w.word;
    }
    EXPECT_EQ(words.find("ABC"), std::string::npos);
}

// Line spacings no page can be made of: a spacing of 0 keeps a point a
// line, and no page is taller than the 200 inches readers take.
TEST_F(PdfReportTest, PageHeightStaysWithinWhatReadersTake) {
    using namespace std::literals;
    const struct {
        std::string_view codes;
        double height;
    } cases[] = {{"\x1B" "3\x00"sv, 66}, {"\x1B" "A\xFF"sv, 14400}, {"\x1B" "0"sv, 66 * 9}};
    for (const auto& k : cases) {
        PdfReport pdf;
        pdf.Begin(plat::PdfInfo{"", {2026, 12, 5, 0, 0, 0}}, PdfPaper{66, false});
        pdf.Write(k.codes);
        pdf.Write("line\r\n");
        pdf.Finish();
        std::string bytes;
        pdf.TakeBytes(bytes);
        kxtest::WriteFile(dir_ + "/H.PDF", bytes);
        const auto pages = PdfPages(dir_, dir_ + "/H.PDF", 7.2, 12);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_NEAR(pages[0].height, k.height, 0.01);
        EXPECT_EQ(std::system(("qpdf --check '" + dir_ + "/H.PDF' >/dev/null").c_str()), 0);
    }
}

// Every write of the document failing in turn: Esc at the message leaves the
// old file as it was and no other file; a retry gives the same bytes as a run
// without a failure.
TEST_F(PdfReportTest, AFailedWriteLeavesNoHalfFile) {
    const std::string good = Print("OUT.PDF");
    const std::string path = dir_ + "/OUT.PDF";
    auto filesInDir = [&] {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) n += e.path().filename() != "words.html";
        return n;
    };
    const int before = filesInDir();
    // A full disk goes to the menu; a drive that is not ready is retried on a key.
    for (const int err : {ENOSPC, ENXIO}) {
        int fired = 0;
        for (int64_t point = 1; point < 100; ++point) {
            kxtest::WriteFile(path, "old");
            plat::SetWriteFault(point, err);
            plat::HeadlessFeedWait();
            plat::HeadlessFeedKeys("x");
            bool menu = false;
            PrintSummary s;
            try {
                s = PrintDesign(design_, options_);
            } catch (const ResumeAt& r) {
                menu = true;
                EXPECT_EQ(int(r.where), int(Resume::Menu));
            }
            const bool hit = plat::WriteFaultFired();
            plat::ClearWriteFault();
            plat::HeadlessClearKeys();
            if (!hit) break;
            ++fired;
            if (err == ENOSPC) {
                EXPECT_TRUE(menu) << point;
                EXPECT_EQ(kxtest::ReadFile(path), "old") << point;
            } else if (s.printerFault) {
                // The sync or the rename failed: the document is gone, the old file stays.
                EXPECT_EQ(kxtest::ReadFile(path), "old") << point;
            } else {
                EXPECT_FALSE(menu) << point;
                EXPECT_EQ(kxtest::ReadFile(path), good) << point;
            }
            EXPECT_EQ(filesInDir(), before) << point;
        }
        EXPECT_GE(fired, 4) << err;
    }
}

TEST_F(PdfReportTest, EndNoticeCountsTheCutLines) {
    Design(1, 6, 230);
    Print("OUT.PDF");
    ASSERT_GT(summary_.cutLines, 0);
    plat::HeadlessFeedKeys(" ");
    ShowEndOfReport(summary_);
    EXPECT_EQ(kxtest::MemoryRow(24).substr(13), "Lines cut at the paper's edge: " + std::to_string(summary_.cutLines) +
                                                     std::string(size_t(80 - 13 - 31 - std::to_string(summary_.cutLines).size()), ' '));
    EXPECT_EQ(kxtest::MemoryRow(25).substr(13, 23), "End of Report.  Printed");
}

}  // namespace

namespace {

// kx-rpt as a whole program: the output file name decides, no screen shows
// anything new, and leaving in the middle of a run leaves a whole document.
class PdfProgram : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"pdfprog"};
    std::string dir_;
    void SetUp() override {
        if (!Have("pdftotext") || !Have("qpdf")) GTEST_SKIP() << "scripts/setup.sh installs poppler-utils and qpdf";
        dir_ = temp_.Dir();
        kxtest::MakeSmallDatabase(dir_ + "/CUST", 30);
        kxtest::WriteFile(dir_ + "/CUSTLIST.REP", kxtest::ReadFile(std::string(KX_PRINT_TEST_DIR) + "/fixtures/CUSTLIST.REP"));
    }
    kxtest::RunResult Run(const std::string& name, const std::string& more = "") {
        return kxtest::RunProgram("kx-rpt", {"--db", "CUST"},
                                  "21<ENTER><F10><F10><ENTER>nD<CTRL-HOME>" + name + "<ENTER><F10>x" + more, dir_,
                                  {"KESTRIX_TODAY=12-05-2026"});
    }
    std::string Text(const std::string& pdf) {
        const std::string out = dir_ + "/text.txt";
        EXPECT_EQ(std::system(("pdftotext -layout '" + dir_ + "/" + pdf + "' '" + out + "'").c_str()), 0);
        return kxtest::ReadFile(out);
    }
};

TEST_F(PdfProgram, DiskReportToAPdfName) {
    const kxtest::RunResult text = Run("OUT.TXT");
    const kxtest::RunResult pdf = Run("out.pdf");
    EXPECT_EQ(pdf.status, 3) << pdf.stderrText;
    EXPECT_EQ(pdf.screen, text.screen);  // the end message, nothing more
    EXPECT_NE(kxtest::ScreenRow(pdf.screen, 25).find("End of Report.  Printed 30 records"), std::string::npos);
    EXPECT_EQ(kxtest::ReadFile(dir_ + "/out.pdf").substr(0, 5), "%PDF-");
    EXPECT_EQ(std::system(("qpdf --check '" + dir_ + "/out.pdf' >/dev/null").c_str()), 0);
    const std::string words = Text("out.pdf");
    EXPECT_NE(words.find("Name30"), std::string::npos) << words;
    EXPECT_NE(words.find("Dec. 5, 2026"), std::string::npos) << words;
}

TEST_F(PdfProgram, LeavingInTheMiddleOfARunEndsTheDocument) {
    // A key typed ahead pauses the run after the first record; the script
    // ends there and the program with it.
    const kxtest::RunResult r = Run("OUT.PDF", "y");
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(std::system(("qpdf --check '" + dir_ + "/OUT.PDF' >/dev/null").c_str()), 0);
    const std::string words = Text("OUT.PDF");
    EXPECT_NE(words.find("Name1 "), std::string::npos) << words;
    EXPECT_EQ(words.find("Name2 "), std::string::npos) << words;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) EXPECT_NE(e.path().extension(), ".new") << e.path();
}

}  // namespace
