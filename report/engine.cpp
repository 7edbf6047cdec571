#include "report/engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "common/ui/format.h"
#include "common/suite/program.h"
#include "common/db/records.h"
#include "formula/formula.h"
#include "formula/selection.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "report/crpt.h"
#include "report/design.h"

namespace kx::rpt {

namespace {

constexpr int kGrand = 0;  // total(f, 0): the grand totals
// A line count beyond the page limit, so that the first line printed starts a page; the filling
// with empty lines in PageBreak is skipped for it too.
constexpr int kStartLines = 10000;

enum class LineKind { Detail, Subtotal, Grand };

// Thrown when the page range is passed: the report ends at once.
struct PastLastPage {};

// The output of the run in progress, closed by every way out of the program.
ReportSink* activeSink = nullptr;

// a and b the same with ASCII letters in upper case.
bool SameUpper(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
        char x = a[k], y = b[k];
        if (x >= 'a' && x <= 'z') x = char(x - 32);
        if (y >= 'a' && y <= 'z') y = char(y - 32);
        if (x != y) return false;
    }
    return true;
}

// Half of x to the nearest integer, a half going to the even neighbour.
int HalfToEven(int x) {
    // 5 lies between 2 and 3 and gives 2; 7 lies between 3 and 4 and gives 4. Negative values
    // mirror this, so -7 gives -4.
    if (x < 0) return -HalfToEven(-x);
    if (x % 2 == 0) return x / 2;
    const int lo = (x - 1) / 2;
    return lo % 2 == 0 ? lo : lo + 1;
}

// FormatNumber with the common area's switches for plain numeric fields.
void FormatPlain(int type, double number, int decimals, int width, int justify, FormatResult& out) {
    FormatRequest r;
    r.type = type;
    r.typeNumeric = ca.typeNumeric;
    r.number = number;
    r.decimals = decimals;
    r.width = width;
    r.commas = IsTrue(ca.defaultCommas);
    r.parens = IsTrue(ca.defaultParens);
    r.noZeros = IsTrue(ca.defaultNoZeros);
    r.justify = justify;
    FormatNumber(r, out);
}

class PrintRun : public ReportValues {
public:
    PrintRun(ReportDesign& d, const PrintSettings& o, ReportHost& host) : d_(d), o_(o), host_(host) {}
    PrintSummary Run();

    // --- report values the formulas read ---
    std::string_view PreviousText(int f) override {
        // The view points into previous_, so it holds only until Remember stores the next record's
        // text.
        return f >= 0 && f < kFieldSlots ? std::string_view(previous_[f]) : std::string_view();
    }
    double GrandTotal(int f) override { return f >= 0 && f < kFieldSlots ? total_[kGrand][f] : 0; }
    // Formulas see the totals of level 1 only; deeper levels are kept for the subtotal blocks.
    double Subtotal(int f) override { return f >= 0 && f < kFieldSlots ? total_[1][f] : 0; }
    double RecordCounter() override { return recordCounter_; }
    double LevelCounter() override { return levelCounter_[1]; }
    int PageNumber() override { return pageNumber_; }
    int LineNumber() override { return lineNumberForFormula_; }
    bool FirstLine() override { return firstLineOnPage_; }
    // Requests gather while a line is built; OutputDetailLine acts on them and clears them.
    void Request(ReportControl r) override { request_[int(r)] = true; }

private:
    // walk
    void Walk();
    void PrintRecord();
    // lines
    void BuildLine(int i);
    void FormulaCell(int m, int c, int w);
    void FieldCell(int n, int c, int w);
    void PlaceNumber(int c, int w, const std::string& firstForm, const std::string& plainText);
    bool Suppressed(int f) const;
    void OutputDetailLine(LineKind kind);
    void OutputLine(std::string_view line, bool noLineFeed = false);
    void OutputEmpty() { OutputLine(""); }
    std::string Window(const std::string& text) const;
    void Window(const std::string& text, std::string& s) const;
    void PutText(int c, int w, std::string_view text);
    // pages
    void PageBreak();
    void TitleBlock();
    void Headings();
    // totals
    void Accumulate();
    void Remember();
    bool BreakCheck(bool final);
    void TotalsBlock(int level);  // 1, 2, or kGrand
    void RenderTotals(int i, int level, char underline);
    bool InList(int level, int f) const;
    std::string_view ComparedPart(std::string_view text, int level) const;
    // output through the host
    template <class F>
    void Attempt(int operation, F&& f);
    template <class F>
    void Guard(int operation, F&& f);
    void Finish(PrintSummary& s);

    ReportDesign& d_;
    PrintSettings o_;
    ReportHost& host_;
    ReportSink sink_;

    int dbFields_ = 0, totalFields_ = 0;
    int linesOnPage_ = kStartLines;
    int outputWidth_ = 0;
    std::string margin_;
    int pagesStarted_ = 0;
    int pageNumber_ = 0;
    double recordCounter_ = 1;
    std::array<double, kMaxLevels + 1> levelCounter_{};
    std::vector<std::array<double, kFieldSlots>> total_ = std::vector<std::array<double, kFieldSlots>>(kMaxLevels + 1);
    std::array<std::string, kFieldSlots> previous_{};
    std::array<std::string, kMaxLevels + 1> groupKey_{};
    bool abort_ = false, stop_ = false, final_ = false;
    bool firstLineOnPage_ = false;
    std::string line_;  // the line being built, report width
    std::string cellText_;  // a field's text as it prints, before it is placed
    FormatResult format_;   // the last number formatted for a cell
    std::string out_;  // the line as it is sent
    std::string sent_;  // a line with its code-2 marks blanked
    bool lineEmptyInLayout_ = true;
    bool request_[4] = {false, false, false, false};
    int linesOfRecord_ = 0;
    int lastRecordLines_ = 0;  // lines of the record printed last (the totals block's room)
    int lineNumberForFormula_ = 1;

    std::vector<FormulaPtr> formulas_;  // formula field m at [m]
    FormulaPtr selection_;
    std::vector<char> isTrigger_ = std::vector<char>(kFieldSlots, 0);  // first level whose first-only trigger it is
    std::vector<char> listed_[kMaxLevels + 1];
};

// --- run ---------------------------------------------------------------------

PrintSummary PrintRun::Run() {
    PrintSummary s;
    dbFields_ = ca.fieldCount;
    totalFields_ = std::min(dbFields_ + d_.FormulaCount(), kFieldSlots - 1);
    if (d_.selectionText.find_first_not_of(' ') == std::string::npos) {
        d_.selectionText = "ALL";
        d_.selectAll = ca.trueValue;
    }

    outputWidth_ = std::max(0, o_.rightColumn - o_.leftColumn + 1);
    margin_.assign(size_t(std::max(0, ca.leftMargin)), ' ');
    pageNumber_ = o_.startingPage - 1;
    levelCounter_.fill(1.0);
    stop_ = o_.noFinalEject;

    // Level 1's list also serves the grand totals, with or without subtotals.
    for (int L = 1; L <= kMaxLevels; ++L) {
        listed_[L].assign(kFieldSlots, 0);
        if (L > 1 && L > d_.levelCount) continue;
        for (int f : d_.level[size_t(L)].totalFields)
            if (f >= 1 && f < kFieldSlots) listed_[L][size_t(f)] = 1;
    }
    for (int L = 1; L <= std::min(d_.levelCount, kMaxLevels); ++L) {
        const int t = d_.level[size_t(L)].triggerField;
        if (IsTrue(d_.level[size_t(L)].firstOnly) && t >= 1 && t < kFieldSlots && !isTrigger_[size_t(t)])
            isTrigger_[size_t(t)] = char(L);
    }

    host_.Begin();

    // Formula fields are compiled over the whole field table, the formula
    // fields before them included. Only placed ones are: a slot the editor kept without a placement (or
    // without a text) prints nothing and is no error.
    formulas_.assign(size_t(d_.FormulaCount()) + 1, nullptr);
    std::vector<char> placed(size_t(d_.FormulaCount()) + 1, 0);
    for (int f : UsedFields(d_, dbFields_))
        if (f > dbFields_ && f - dbFields_ <= d_.FormulaCount()) placed[size_t(f - dbFields_)] = 1;
    for (int m = 1; m <= d_.FormulaCount(); ++m) {
        if (!placed[size_t(m)]) continue;
        std::string message;
        FormulaPtr f;
        if (CompileFormula(d_.formulas[size_t(m - 1)].formula, FormulaContext::ReportField, totalFields_, f,
                           message) == 0)
            formulas_[size_t(m)] = f;
        else
            host_.FormulaError(message);
    }
    if (!IsTrue(d_.selectAll)) {
        std::string message;
        if (CompileFormula(d_.selectionText, FormulaContext::RecordSelection, selection_, message) != 0) {
            host_.FormulaError(message);
            selection_.reset();
        }
    }
    SetReportValues(this);

    // The report values are put back on every way out;
    // a failure that goes to the menu leaves the output closed.
    struct Restore {
        PrintRun& run;
        bool done = false;
        ~Restore() {
            SetReportValues(nullptr);
            activeSink = nullptr;
            if (!done) run.sink_.Abandon();
        }
    } restore{*this};
    activeSink = &sink_;

    // Held while the records are read, no writer changing them meanwhile;
    // taken before the output is opened, which a refused run leaves alone.
    DatabaseLock lock;
    Attempt(opAny, [&] { BeginRunOnCurrentDatabase(lock, false); });
    Guard(opOpenOutput, [&] {
        sink_.Begin(o_.destination, o_.outputPath, std::clamp(ca.printerPort - 1, 0, 2), IsTrue(ca.printerCrOnly),
                    ca.printerLineMax, DiskDocument{d_.title1, ca.pageLength, o_.stream});
    });
    try {
        if (d_.reportWidth > 0 && (IsTrue(d_.selectAll) || selection_)) Walk();
        // End of the report.
        final_ = true;
        if (!stop_) PageBreak();
        final_ = false;
    } catch (const PastLastPage&) {
        s.pastLastPage = true;
    }
    final_ = false;
    Finish(s);
    restore.done = true;
    host_.End();
    s.printed = int64_t(recordCounter_ - 1);
    s.cancelled = abort_;
    return s;
}

// Runs f until it succeeds or the host gives it up (or ends the run).
template <class F>
void PrintRun::Attempt(int operation, F&& f) {
    for (;;) {
        try {
            f();
            return;
        } catch (const SuiteError& e) {
            if (!host_.OutputFailed(operation, e)) return;
        } catch (const std::bad_alloc&) {
            if (!host_.OutputFailed(operation, SuiteError(errOutOfMemory, "out of memory", __FILE__, __LINE__)))
                return;
        }
    }
}

// An output step: when the host takes it up again after a failure (the
// program's error handler, a key other than Esc) the unsent rest is sent,
// or a file that could not be opened is opened again.
template <class F>
void PrintRun::Guard(int operation, F&& f) {
    bool first = true;
    Attempt(operation, [&] {
        if (first || !sink_.IsOpen()) {
            first = false;
            f();
        } else {
            sink_.Retry();
        }
    });
}

// The reset codes, everything written, the output closed.
void PrintRun::Finish(PrintSummary& s) {
    if (o_.destination != Destination::Screen)
        Guard(opWriteOutput, [&] { sink_.SendRaw(ca.printerRegularCode + ca.printerSixLpiCode); });
    Guard(opWriteOutput, [&] { sink_.Flush(); });
    // The spooler command or the printer failed at the end.
    Attempt(opWriteOutput, [&] {
        if (!sink_.Finish()) s.printerFault = true;
    });
    s.cutLines = sink_.CutLines();
}

void PrintRun::Walk() {
    std::optional<FormulaSelection> selection;
    WalkOptions options;
    if (!IsTrue(d_.selectAll) && selection_) {
        selection.emplace(*selection_);
        options.selection = &*selection;
    }
    RecordWalk walk(db.data, &db.index, int64_t(ca.recordCount), options);
    for (;;) {
        WalkStep step;
        try {
            step = walk.Next();
        } catch (const SelectionError& e) {
            host_.FormulaError(e.what());
            step = WalkStep::Skipped;
        }
        if (step == WalkStep::End) break;
        if (step == WalkStep::Selected) {
            RecordToCommonArea();
            ca.recordNumber = double(walk.RecordNumber());
            PrintRecord();
        }
        if (abort_) break;
        if (host_.Poll()) abort_ = true;
        if (abort_) break;
    }
    if (abort_) return;
    // Every open group closes, then the grand totals.
    if (recordCounter_ > 1) BreakCheck(true);
    if (IsTrue(d_.totalsOn)) {
        // No record started a page: the totals get one, with its titles.
        if (pagesStarted_ == 0) PageBreak();
        if (!abort_) TotalsBlock(kGrand);
    }
}

void PrintRun::PrintRecord() {
    host_.Record(int64_t(recordCounter_));
    if (recordCounter_ == 1) Remember();
    linesOfRecord_ = 0;
    const int lines = d_.detailLineCount;
    for (int i = 1; i <= lines; ++i) {
        if (linesOnPage_ > ca.linesPerPage) {
            PageBreak();
            if (abort_) return;
        }
        if (!IsTrue(d_.splitRecords) && (ca.linesPerPage - linesOnPage_) < (lines - i)) PageBreak();
        if (abort_) return;
        BuildLine(i);
        if (i == 1 && BreakCheck(false)) {
            request_[int(ReportControl::NewPage)] = false;
            BuildLine(1);
        }
        OutputDetailLine(LineKind::Detail);
        firstLineOnPage_ = false;
        if (host_.Poll()) abort_ = true;
        // A record whose lines are all out counts as printed, cancel or not.
        if (abort_ && i < lines) return;
    }
    lastRecordLines_ = linesOfRecord_;
    Accumulate();
    Remember();
}

// --- building a line ---------------------------------------------------------

void PrintRun::BuildLine(int i) {
    // Cell codes are tested from the highest range down: formulas, database fields, the record
    // number, then plain characters. Placements advance c by their whole width, characters by one.
    const int width = d_.reportWidth;
    line_.assign(size_t(width), ' ');
    lineEmptyInLayout_ = true;
    const GridRow& row = d_.detail[size_t(i)];
    int c = 1;
    while (c <= width) {
        const int code = row[size_t(c)];
        if (code >= kCellFormula) {
            const int w = PlacementWidth(row, c);
            FormulaCell(code - kCellFormula, c, w);
            // The line will be dropped, so building stops here; formulas further to the right are
            // not evaluated for it.
            if (request_[int(ReportControl::NoPrint)]) return;
            lineEmptyInLayout_ = false;
            c += w;
        } else if (code > kCellRecordNumber) {
            const int w = PlacementWidth(row, c);
            FieldCell(code - kCellField, c, w);
            lineEmptyInLayout_ = false;
            c += w;
        } else if (code == kCellRecordNumber) {
            const int w = PlacementWidth(row, c);
            std::string n;
            NumberToText(ca.recordNumber, n);
            PutText(c, w, n);
            lineEmptyInLayout_ = false;
            c += w;
        } else {
            // These two codes put nothing in the line, and the blank from the assignment above
            // remains.
            if (code == kCellContinuation || code == 255) {
            } else if (code < 1) {
                line_[size_t(c - 1)] = ' ';
            } else {
                line_[size_t(c - 1)] = char(code);
                if (code != ' ') lineEmptyInLayout_ = false;
            }
            ++c;
        }
    }
}

// The first level whose first-occurrence trigger field is f shows it only on
// a group's first record and on the first detail line of a page.
bool PrintRun::Suppressed(int f) const {
    if (f < 1 || f >= kFieldSlots) return false;
    const int L = isTrigger_[size_t(f)];
    if (L == 0) return false;
    // The counter is 1 on a group's first record and 2 on its second, so suppression begins with
    // the second. With printing off at level 1 nothing is suppressed.
    if (levelCounter_[size_t(L)] < 2.0 || !IsTrue(d_.level[1].printLevel) || firstLineOnPage_) return false;
    return true;
}

void PrintRun::FormulaCell(int m, int c, int w) {
    const int F = dbFields_ + m;
    if (m < 1 || m >= int(formulas_.size()) || !formulas_[size_t(m)]) return;
    const Formula& f = *formulas_[size_t(m)];
    FormulaResult r;
    lineNumberForFormula_ = linesOnPage_ + 1;
    EvaluateFormula(f, FieldSource::Record, r, w);
    if (r.error == 1) {
        if (F < kFieldSlots) ca.fieldBuffer[size_t(F)].clear();
        host_.ValueError(r.message);
        return;
    }
    // The value is kept as the field's current text for later formulas and the totals.
    if (F < kFieldSlots) {
        if (r.type < 5)
            ca.fieldBuffer[size_t(F)] = r.text;
        else
            NumberToText(r.number, ca.fieldBuffer[size_t(F)]);
    }
    if (Suppressed(F)) return;
    const int decimals = d_.formulas[size_t(m - 1)].decimals;
    FormatFormulaResult(f, r, w, decimals, format_);
    if (format_.firstForm.empty())
        PutText(c, w, format_.text);
    else
        PlaceNumber(c, w, format_.firstForm, format_.text);
}

void PrintRun::FieldCell(int n, int c, int w) {
    if (n < 1 || n > dbFields_) return;
    if (Suppressed(n)) return;
    const std::string& stored = ca.fieldBuffer[size_t(n)];
    const int type = ca.fieldType[size_t(n)];
    std::string_view text = stored;
    if (type < 5) text = text.substr(0, size_t(w));
    const size_t tilde = text.find('~');
    if (tilde != std::string_view::npos) {
        // "Last~First" prints as "First Last", as wide as the text.
        std::string_view after = text.substr(tilde + 1);
        const size_t end = after.find_last_not_of(' ');
        after = after.substr(0, end == std::string_view::npos ? 0 : end + 1);
        std::string& swapped = cellText_;
        swapped.assign(after);
        swapped += ' ';
        swapped.append(text.substr(0, tilde));
        swapped.resize(text.size(), ' ');
        text = swapped;
    }
    if (type >= ca.typeNumeric) {
        FormatPlain(type, TextToNumber(text), ca.fieldDecimals[size_t(n)], w, 0, format_);
        if (!format_.firstForm.empty()) {
            PlaceNumber(c, w, format_.firstForm, format_.text);
            return;
        }
    }
    PutText(c, w, text);
}

// text over the placement at c, cut to it, the rest of it blank.
void PrintRun::PutText(int c, int w, std::string_view text) {
    // line_ holds exactly reportWidth characters, so a placement that reaches past the right edge
    // is shortened. Columns count from 1 and the string from 0.
    const int room = std::min(w, d_.reportWidth - c + 1);
    for (int k = 0; k < room; ++k) line_[size_t(c - 1 + k)] = k < int(text.size()) ? text[size_t(k)] : ' ';
}

// A formatted number wider than its placement grows to the left over blanks;
// otherwise the formatter's shorter form fills the placement.
void PrintRun::PlaceNumber(int c, int w, const std::string& first, const std::string& plainText) {
    const int len = int(first.size());
    if (len > w && c - 1 + w <= d_.reportWidth) {
        int blanks = 0;
        while (c - 1 - blanks >= 1 && line_[size_t(c - 2 - blanks)] == ' ' && blanks + w < len) ++blanks;
        if (blanks + w >= len) {
            line_.replace(size_t(c - 1 - blanks), size_t(len), first);
            return;
        }
    }
    PutText(c, w, plainText);
}

// --- output --------------------------------------------------------------------

std::string PrintRun::Window(const std::string& text) const {
    std::string s;
    Window(text, s);
    return s;
}

void PrintRun::Window(const std::string& text, std::string& s) const {
    const size_t from = size_t(std::max(0, o_.leftColumn - 1));
    s = margin_;
    if (from < text.size()) s.append(text, from, size_t(outputWidth_));
}

void PrintRun::OutputDetailLine(LineKind kind) {
    const bool skip = (o_.mode == OutputMode::SubtotalsOnly && kind == LineKind::Detail) ||
                      (o_.mode == OutputMode::TotalsOnly && kind != LineKind::Grand);
    bool* rq = request_;
    if (!skip) {
        if (rq[int(ReportControl::BlankLine)]) {
            OutputLine(" ");
            ++linesOfRecord_;
        } else if (!rq[int(ReportControl::NoPrint)]) {
            // A page that has no detail line yet is new enough: breaking it
            // again would leave a page of titles alone.
            if (rq[int(ReportControl::NewPage)] && !firstLineOnPage_) PageBreak();
            if (!abort_) {
                std::string& out = out_;
                Window(line_, out);
                out.resize(margin_.size() + size_t(outputWidth_), ' ');
                const bool allBlank = out.find_first_not_of(' ') == std::string::npos;
                if (!(IsTrue(d_.removeBlankLines) && allBlank && !lineEmptyInLayout_)) {
                    const bool marker = out.find('\2') != std::string::npos;
                    OutputLine(out, rq[int(ReportControl::NoLineFeed)]);
                    if (!marker) ++linesOfRecord_;
                    if (IsTrue(d_.doubleSpace)) OutputEmpty();
                }
            }
        }
    }
    for (bool& r : request_) r = false;
}

void PrintRun::OutputLine(std::string_view line, bool noLineFeed) {
    // "LAST" (kLastPage) is no page number: a long report goes on past it.
    if (o_.lastPage != kLastPage && pageNumber_ > o_.lastPage) {
        stop_ = true;
        throw PastLastPage{};
    }
    // Before the first page starts (the form feed of the first page break)
    // nothing is held back.
    if (pagesStarted_ == 0 || pageNumber_ >= o_.firstPage) {
        if (line.find('\2') != std::string_view::npos) {
            sent_.assign(line);
            std::replace(sent_.begin(), sent_.end(), '\2', ' ');
            line = sent_;
        }
        Guard(opWriteOutput, [&] { sink_.SendLine(line, noLineFeed); });
        host_.Line(line);
    }
    if (!noLineFeed) ++linesOnPage_;
}

// --- pages ---------------------------------------------------------------------

void PrintRun::PageBreak() {
    if (o_.destination == Destination::Screen) {
        OutputEmpty();
        OutputLine(std::string(75, '='));
        OutputEmpty();
    } else {
        if (IsTrue(ca.useFormFeeds)) {
            OutputLine("\f");
            linesOnPage_ = ca.pageLength;
        }
        while (ca.pageLength > linesOnPage_) OutputEmpty();
        if (!o_.continuous && pagesStarted_ > 0 && !final_) {
            // A cancel here ends the run: the page just ended needs no eject.
            if (host_.PageEnded()) {
                abort_ = true;
                stop_ = true;
                return;
            }
        }
    }
    if (final_) return;
    ++pagesStarted_;
    ++pageNumber_;
    linesOnPage_ = 0;
    if (pagesStarted_ == 1 && o_.destination != Destination::Screen) {
        std::string codes = ca.printerInitCodes;
        if (d_.printerPitch == 1) codes += ca.printerRegularCode;
        if (d_.printerPitch == 2) codes += ca.printerCompressedCode;
        if (d_.printerPitch == 3) codes += ca.printerTwelveCode;
        if (d_.lineSpacing == 6) codes += ca.printerSixLpiCode;
        if (d_.lineSpacing == 8) codes += ca.printerEightLpiCode;
        if (!codes.empty()) Guard(opWriteOutput, [&] { sink_.SendRaw(codes); });
    }
    for (int k = 0; k < ca.topMargin; ++k) OutputEmpty();
    TitleBlock();
    Headings();
    firstLineOnPage_ = true;
}

void PrintRun::TitleBlock() {
    // 2 prints the block on every page and 1 on the first page only; other values leave it out.
    if (!(d_.titleOn == 2 || (d_.titleOn == 1 && pagesStarted_ == 1))) return;
    const int room = d_.paperWidth - ca.leftMargin;
    if (!d_.title1.empty()) {
        // Centers the title in the paper less the margin: 80 columns and 13 characters leave 67,
        // whose half goes to the even 34. A title wider than the room starts at the margin.
        const int pad = std::max(0, HalfToEven(room - int(d_.title1.size())));
        OutputLine(Window(std::string(size_t(pad), ' ') + d_.title1));
    }
    if (!d_.title2.empty()) {
        const int pad = HalfToEven(std::abs(room - int(d_.title2.size())));
        OutputLine(Window(std::string(size_t(pad), ' ') + d_.title2));
    }
    OutputLine(Window(DatePageLine(d_.paperWidth, ca.leftMargin, pageNumber_)));
    OutputEmpty();
}

void PrintRun::Headings() {
    if (!(d_.headingsOn == 2 || (d_.headingsOn == 1 && pagesStarted_ == 1))) return;
    bool started = false;
    for (int r = 1; r <= kHeadingRows; ++r) {
        std::string text(size_t(d_.reportWidth), ' ');
        for (int c = 1; c <= d_.reportWidth; ++c) {
            const int code = d_.heading[size_t(r)][size_t(c)];
            if (code > 0 && code < 256) text[size_t(c - 1)] = char(code);
        }
        // Blank rows above the first used heading row are dropped; blank rows after it are kept.
        if (!started && text.find_first_not_of(' ') == std::string::npos) continue;
        started = true;
        OutputLine(Window(text));
    }
    OutputEmpty();
    // When a record does not fit under the titles and headings, keeping it together would ask for
    // new pages that have no more room. Splitting is therefore switched on, and it stays on in the
    // design.
    if (linesOnPage_ + d_.detailLineCount > ca.linesPerPage) d_.splitRecords = ca.trueValue;
}

// --- totals --------------------------------------------------------------------

void PrintRun::Accumulate() {
    recordCounter_ += 1;
    const int levels = std::min(d_.levelCount, kMaxLevels);
    for (int L = 1; L <= levels; ++L) levelCounter_[size_t(L)] += 1;
    for (int f = 1; f <= totalFields_; ++f) {
        // A field that is not numeric adds 1 for each record, so its total is a count of records.
        const double v = ca.fieldType[size_t(f)] >= ca.typeNumeric ? TextToNumber(ca.fieldBuffer[size_t(f)]) : 1.0;
        total_[kGrand][size_t(f)] += v;
        for (int L = 1; L <= levels; ++L) total_[size_t(L)][size_t(f)] += v;
    }
}

std::string_view PrintRun::ComparedPart(std::string_view text, int level) const {
    const SubtotalLevel& lv = d_.level[size_t(level)];
    const size_t start = size_t(std::max(1, lv.compareStart) - 1);
    if (start >= text.size()) return std::string_view();
    const size_t len = lv.compareLength > 0 ? size_t(lv.compareLength) : std::string_view::npos;
    return text.substr(start, len);
}

// Keeps the finished record's texts for the next group check and for formulas. In subtotals-only
// mode it also notes each level's group key, which labels the subtotal lines.
void PrintRun::Remember() {
    const bool first = recordCounter_ == 1;
    if (!first)
        for (int f = 1; f <= totalFields_; ++f) previous_[size_t(f)] = ca.fieldBuffer[size_t(f)];
    if (o_.mode != OutputMode::SubtotalsOnly && !first) return;
    if (!IsTrue(d_.level[1].printLevel)) return;
    for (int L = 1; L <= std::min(d_.levelCount, kMaxLevels); ++L) {
        const int t = d_.level[size_t(L)].triggerField;
        if (t < 1 || t >= kFieldSlots) continue;
        // Since the new record is remembered only after printing, the key still names the closing
        // group when RenderTotals shows it.
        groupKey_[size_t(L)] = ComparedPart(previous_[size_t(t)], L);
        if (first) previous_[size_t(t)] = ca.fieldBuffer[size_t(t)];
    }
}

// The break check before line 1 of a record; with final, every level breaks
// (after the last record). True when a group was closed.
bool PrintRun::BreakCheck(bool final) {
    if (recordCounter_ == 1) return false;
    const int levels = std::min(d_.levelCount, kMaxLevels);
    for (int L = 1; L <= levels; ++L) {
        const SubtotalLevel& lv = d_.level[size_t(L)];
        if (!IsTrue(lv.printLevel)) return false;
        if (!final) {
            const int t = lv.triggerField;
            if (t < 1 || t >= kFieldSlots) continue;
            if (SameUpper(ComparedPart(ca.fieldBuffer[size_t(t)], L), ComparedPart(previous_[size_t(t)], L)))
                continue;
        }
        if (o_.mode == OutputMode::SubtotalsOnly) {
            if (L == 1) TotalsBlock(1);
        } else {
            for (int k = levels; k >= L; --k) TotalsBlock(k);
        }
        return true;
    }
    return false;
}

bool PrintRun::InList(int level, int f) const {
    const int L = level == kGrand ? 1 : level;
    return f >= 1 && f < kFieldSlots && size_t(f) < listed_[L].size() && listed_[L][size_t(f)];
}

// Prints one level's totals, or the grand totals, using the detail layout, and then starts that
// level again from zero. The reset also happens where printing is skipped, or the next group would
// include this one.
void PrintRun::TotalsBlock(int level) {
    const bool grand = level == kGrand;
    const LineKind kind = grand ? LineKind::Grand : LineKind::Subtotal;
    const bool subtotalsOnly = o_.mode == OutputMode::SubtotalsOnly;
    const int lines = d_.detailLineCount;
    const int reset = grand ? 1 : level;
    if (!grand && o_.mode == OutputMode::TotalsOnly) {
        // Not printed, but the group's totals still start again.
        total_[size_t(reset)].fill(0.0);
        levelCounter_[size_t(reset)] = 1.0;
        return;
    }
    // A group of one record leaves its counter at 2, so below 3 its subtotal would only repeat the
    // detail line. This applies to designs with a single level when the user's setting asks for
    // it.
    const bool single = !subtotalsOnly && !grand && IsTrue(ca.omitSingleSubtotals) && d_.levelCount == 1 &&
                        (levelCounter_[1] < 3.0 || recordCounter_ == 2.0);
    if (!single) {
        if (!subtotalsOnly) {
            // The block needs the room of a record (the one printed last).
            if (lines > 1 && (ca.linesPerPage - linesOnPage_) < lastRecordLines_ + 1) PageBreak();
            // A layout of several lines gets a rule across the whole report; a layout of one line
            // gets strokes in the totalled columns only.
            if (lines > 1) {
                line_.assign(size_t(d_.reportWidth), grand ? '=' : '-');
                lineEmptyInLayout_ = false;
            } else {
                RenderTotals(1, level, grand ? '=' : '_');
            }
            OutputDetailLine(kind);
        }
        for (int i = 1; i <= lines; ++i) {
            RenderTotals(i, level, 0);
            OutputDetailLine(kind);
        }
        // Grand totals of a one-line layout are closed by a second rule beneath them.
        if (grand && lines == 1) {
            RenderTotals(1, level, '=');
            OutputDetailLine(kind);
        }
    }
    if (!subtotalsOnly && !grand && linesOnPage_ < ca.linesPerPage - 1) OutputEmpty();
    total_[size_t(reset)].fill(0.0);
    levelCounter_[size_t(reset)] = 1.0;
    if (linesOnPage_ > ca.linesPerPage - 4) PageBreak();
}

void PrintRun::RenderTotals(int i, int level, char underline) {
    const int width = d_.reportWidth;
    line_.assign(size_t(width), ' ');
    lineEmptyInLayout_ = true;
    const GridRow& row = d_.detail[size_t(i)];
    const bool grand = level == kGrand;
    for (int c = 1; c <= width;) {
        const int code = row[size_t(c)];
        if (code < kCellField) {
            if (d_.detailLineCount > 1 && code != kCellContinuation && code != 255 && code >= 1) {
                line_[size_t(c - 1)] = char(code);
                if (code != ' ') lineEmptyInLayout_ = false;
            }
            ++c;
            continue;
        }
        const int w = PlacementWidth(row, c);
        const int room = std::min(w, width - c + 1);
        lineEmptyInLayout_ = false;
        const int F = CellFieldNumber(code, dbFields_);
        auto put = [&](const std::string& s) {
            for (int k = 0; k < room; ++k) line_[size_t(c - 1 + k)] = k < int(s.size()) ? s[size_t(k)] : ' ';
        };
        if (F >= 1 && F < kFieldSlots) {
            if (o_.mode == OutputMode::SubtotalsOnly && !grand && isTrigger_[size_t(F)]) {
                put(groupKey_[size_t(level)]);
            } else if (!InList(level, F)) {
            } else if (underline) {
                put(std::string(size_t(w), underline));
            } else {
                double value = total_[size_t(grand ? kGrand : level)][size_t(F)];
                bool blank = false;
                if (ca.fieldType[size_t(F)] == ca.typeAverage) {
                    const double n = grand ? recordCounter_ - 1 : levelCounter_[size_t(level)] - 1;
                    if (n == 0)
                        blank = true;
                    else
                        value /= n;
                }
                if (!blank) {
                    const bool numeric = ca.fieldType[size_t(F)] >= ca.typeNumeric;
                    FormatPlain(ca.typeNumeric, value, ca.fieldDecimals[size_t(F)], w, numeric ? 2 : 1, format_);
                    put(format_.text);
                }
            }
        }
        c += w;
    }
}

}  // namespace

std::string DatePageLine(int paperWidth, int leftMargin, int page) {
    static const char kMonths[] = "Jan.Feb.Mar.Apr.May Jun.Jul.Aug.Sep.Oct.Nov.Dec.";
    const plat::DateTime t = plat::Now();
    // Each month takes 4 characters, so month 5 starts at offset 16 and gives "May " with a blank
    // where the others have a period.
    std::string s(kMonths + (t.month - 1) * 4, 4);
    s += " " + std::to_string(t.day) + ", " + std::to_string(t.year);
    // The gap depends on the paper and margin alone: 80 and 5 give 54 blanks. The page number
    // therefore shifts by one column between one-digit and two-digit days.
    s.append(size_t(std::abs(paperWidth - leftMargin - 21)), ' ');
    s += "Page " + std::to_string(page);
    return s;
}

PrintSummary PrintDesign(ReportDesign& d, const PrintSettings& o, ReportHost& host) {
    PrintRun run(d, o, host);
    return run.Run();
}

// Closes a run's output when the program is left in the middle of it. The pointer is cleared
// first, so a second call does nothing, and an output that fails to finish is abandoned.
void CloseActiveOutput() {
    if (!activeSink) return;
    ReportSink* sink = activeSink;
    activeSink = nullptr;
    try {
        sink->Finish();
    } catch (const SuiteError&) {
        sink->Abandon();
    }
}

}  // namespace kx::rpt
