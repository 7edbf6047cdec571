// The screens of a run: position and pause check, the list on the screen,
// the two-panel decision screen, the record display of confirm mode and the
// results notices.
#include <algorithm>
#include <charconv>
#include <functional>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/ui/screens.h"
#include "platform/screen.h"
#include "search/csrch_screens.h"

namespace kx::csrch {

namespace {

// Printed at column 2 these 78 cells fill row 25 up to column 79. The label ends in column 46, and
// the count goes to column 48, into the trailing blanks. A change to these widths must be carried
// into ShowChangedLine and the limit of 46 in Changed.
const std::string kChangedLine = std::string(28, ' ') + " Records changed:" + std::string(33, ' ');
const std::string kDeletedNotice = " This record was deleted ";
const std::string kPausePrompt = "<Spacebar> - pause";

// The running prompt takes columns 62 to 79 of row 25, inside the cells that kChangedLine covers,
// so whoever prints that line shows the prompt again.
PausePrompts SearchPause(std::function<void()> beforePause) {
    PausePrompts p;
    p.beforePause = std::move(beforePause);
    p.clearRow = 24;
    p.paused = {24, 15, "Press <Esc> to cancel or <Spacebar> to continue", ca.colorNormal, ca.colorPrompt};
    p.running = {25, 62, kPausePrompt, ca.colorNormal, ca.colorPrompt};
    p.cancelKeys = {ca.keyF10};
    return p;
}

bool ReplaceOrDelete(Function f) { return f == Function::Replace || f == Function::Delete; }

// Keeps the last n characters, because the end of a long path holds the file name.
std::string Cut(const std::string& s, size_t n) { return s.size() > n ? s.substr(s.size() - n) : s; }

}  // namespace

std::string RunTitle(Function f) {
    return std::string("Making ") + (f == Function::Replace ? "replacements" : "deletions") + " in current file";
}

// The pause keeps a callback that holds this host's address, so the host must stay where it was
// built. A replace or delete run scrolls from row 2 only, which leaves the title on row 1
// standing.
ScreenHost::ScreenHost(Function f)
    : function_(f), pause_(SearchPause([this] { ShowPosition(); })), scrollTop_(ReplaceOrDelete(f) ? 2 : 1) {}

// Forgets a position still pending from an earlier run. With firstShown_ false the next
// ShowPosition prints the left number whatever its value.
void ScreenHost::StartRun() {
    firstShown_ = false;
    positionPending_ = false;
    stepsUnshown_ = 0;
    pause_.ShowRunning();
}

// True asks the walk to stop. A replace or delete run prints its position at each step; the
// duplicate searches only note it here and leave the printing to ShowPosition.
bool ScreenHost::Step(int64_t first, int64_t second) {
    if (ReplaceOrDelete(function_)) {
        if (pause_.Cancelled()) return true;
        // An unchanged generation means that nothing but this method's own numbers has been drawn
        // since the changed line was last shown whole.
        const bool overLine = changedShown_ != 0 && plat::ScreenGeneration() == changedShown_;
        const std::string text = NumberText(double(first));
        PrintAt(25, 2, text, ca.colorPrompt);
        if (overLine) {
            // Printing the number has moved the generation on, so the new one is adopted;
            // otherwise the next Changed would take the short position for a foreign drawing and
            // show the whole line. coveredCells_ keeps the widest number printed over the line.
            changedShown_ = plat::ScreenGeneration();
            coveredCells_ = std::max(coveredCells_, int(text.size()));
        }
        return false;
    }
    // Printing the position costs as much as a step of the walk: it goes to
    // the screen every so many steps, and whenever anything else is drawn.
    pendingFirst_ = first;
    pendingSecond_ = second;
    positionPending_ = true;
    // ShowPosition sets stepsUnshown_ back to 0, so the count starts anew however the printing was
    // brought about.
    if (++stepsUnshown_ >= kStepsPerPosition) ShowPosition();
    return pause_.Cancelled();
}

void ScreenHost::ShowPosition() {
    // Callers may call this at any time: with no new step since the last printing it does nothing.
    if (!positionPending_) return;
    positionPending_ = false;
    stepsUnshown_ = 0;
    // The positions only grow, so the last one covers those skipped.
    if (function_ != Function::DupBetween) {
        PrintPosition(5, pendingFirst_);
        return;
    }
    // A step of the merge moves one side: an unchanged left number still
    // stands; the right one is printed last as always.
    if (!firstShown_ || pendingFirst_ != shownFirst_) PrintPosition(5, pendingFirst_);
    PrintPosition(15, pendingSecond_);
    firstShown_ = true;
    shownFirst_ = pendingFirst_;
}

// The number and a blank on row 25, built without allocating (once per step).
void ScreenHost::PrintPosition(int col, int64_t n) {
    // A 64-bit number takes at most 20 characters with its sign. The conversion may use 23, so it
    // cannot fail, and one cell is left for the blank.
    char buf[24];
    char* end = std::to_chars(buf, buf + sizeof buf - 1, n).ptr;
    *end++ = ' ';
    positionText_.assign(buf, end);
    PrintAt(25, col, positionText_, ca.colorPrompt);
}

// Scrolls first, so that row 24 is free for the new line. Row 25, with the position and the pause
// prompt, lies outside the scrolled rows.
void ScreenHost::ScreenLine(const std::string& line) {
    plat::ScrollUp(scrollTop_, 24, uint8_t(ca.colorNormal));
    PrintAt(24, 1, line, ca.colorPrompt);
}

// Two frames of 40 columns stand side by side, at columns 1 and 41, in the double-line characters
// of code page 437. The captions come after the frames because they overwrite cells of the
// borders.
void ScreenHost::DrawPanels() {
    SetNormalColors();
    const std::string top = "\xC9" + std::string(38, '\xCD') + "\xBB";
    const std::string bottom = "\xC8" + std::string(38, '\xCD') + "\xBC";
    for (int c : {1, 41}) {
        PrintAt(1, c, top, ca.colorHighlight);
        PrintAt(23, c, bottom, ca.colorHighlight);
    }
    for (int r = 2; r <= 22; ++r)
        for (int c : {1, 40, 41, 80}) PrintAt(r, c, "\xBA", ca.colorHighlight);
    PrintAt(24, 19, "Left", ca.colorPrompt);
    PrintAt(24, 58, "Right", ca.colorPrompt);
    if (function_ == Function::DupBetween) {
        // At most 36 characters fit between the corners of a 40-column frame with a cell to spare
        // on either side.
        const std::string a = Cut(ca.dataFileName, 36), b = Cut(srch.second.dataName, 36);
        PrintCentred(1, 20, a, ca.colorPrompt);
        PrintCentred(1, 60, b, ca.colorPrompt);
    } else {
        PrintAt(1, 18, "Lower", ca.colorPrompt);
        PrintAt(1, 57, "Upper", ca.colorPrompt);
    }
    panelsDrawn_ = true;
}

// p is the column offset of the panel, 0 or 40. Up to 20 fields go to rows 3 to 22, each value cut
// to 24 characters so that it ends before the frame. The record must reach to the offset of each
// field shown, since substr throws beyond the end.
void ScreenHost::ShowRecord(const std::string& record, const DbLayout& layout, int p) {
    // Wipes the 25 cells in which DecidePair may have put the deletion notice for the pair before;
    // the first field's value is then printed over them.
    PrintAt(3, p + 14, std::string(25, ' '), ca.colorNormal);
    for (int i = 1; i <= std::min(20, layout.FieldCount()); ++i) {
        PrintAt(i + 2, p + 2, layout.fields[size_t(i)].name, ca.colorNormal);
        const int len = std::min(24, layout.fields[size_t(i)].length);
        PrintAt(i + 2, p + 15, record.substr(size_t(layout.fieldOffset[size_t(i)]), size_t(len)), ca.colorPrompt);
    }
}

int ScreenHost::DecidePair(const std::string& left, int64_t leftNumber, const std::string& right,
                           int64_t rightNumber) {
    ShowPosition();
    // The question is about to overwrite row 25, so the left number has to be printed again
    // afterwards even if it has not changed.
    firstShown_ = false;
    if (!panelsDrawn_) DrawPanels();
    const bool within = function_ == Function::DupWithin;
    ShowRecord(left, db.layout, 0);
    ShowRecord(right, within ? db.layout : srch.second.layout, 40);
    if (within) {
        // Record numbers differ in length: after 1000 a plain 7 would leave three cells of the old
        // text behind, so the place is blanked first.
        PrintAt(2, 18, std::string(20, ' '), ca.colorNormal);
        PrintAt(2, 57, std::string(20, ' '), ca.colorNormal);
        PrintAt(2, 18, std::to_string(leftNumber) + "\xCD\xCD\xCD\xCD\xCD\xCD\xCD", ca.colorPrompt);
        PrintAt(2, 57, std::to_string(rightNumber) + "\xCD\xCD\xCD\xCD\xCD\xCD\xCD", ca.colorPrompt);
    }
    // F10, Enter and the space bar delete neither.
    const char answer = AskChoice(
        {.ask = {.box = kNoBox,
                 .question = {25, 2, "DELETE <L>eft, <R>ight, <B>oth, <N>either or <A>utomatic (always right)  <Esc>",
                              ca.colorNormal, ca.colorPrompt},
                 .answerColumn = 79},
         .letters = "LRBNA",
         .endKeys = {ca.keyEsc, ca.keyF10, ca.keyEnter, ca.keySpace}});
    // An end key gives no letter, and only ca.keyCode tells which one it was. Esc leaves at once;
    // the other end keys go on with decisionNone, as the letter N does.
    if (answer == '\0' && ca.keyCode == ca.keyEsc) return decisionEsc;
    int decision = decisionNone;
    if (answer == 'L') {
        decision = decisionLeft;
        PrintAt(3, 14, kDeletedNotice, ca.colorInfo);
    } else if (answer == 'R' || answer == 'A') {
        decision = decisionRight;
        PrintAt(3, 54, kDeletedNotice, ca.colorInfo);
        // A decides this pair as R does and also clears srch.confirmEach, the flag that asks for a
        // decision on each record.
        if (answer == 'A') srch.confirmEach = false;
    } else if (answer == 'B') {
        decision = decisionBoth;
        PrintAt(3, 14, kDeletedNotice, ca.colorInfo);
        PrintAt(3, 54, kDeletedNotice, ca.colorInfo);
    }
    // Removes the question, which is longer than the text that replaces it.
    ClearRow(25);
    PrintAt(25, 35, "Searching...", ca.colorPrompt);
    return decision;
}

// The line goes first: its trailing blanks would wipe out a count printed before it.
void ScreenHost::ShowChangedLine() {
    PrintAt(25, 2, kChangedLine, ca.colorPrompt);
    PrintAt(25, 48, NumberText(double(srch.changed)), ca.colorPrompt);
}

// Shows the fields from the common area. In a replace run ApplyReplacements has already put the
// new values there, so the user sees the record as it would be written.
void ScreenHost::ShowRecordPage(int64_t position) {
    SetNormalColors();
    PrintAt(1, 24, RunTitle(function_), ca.colorPrompt);
    const int page = srch.recordPage;
    if (page == 1)
        for (int i = 0; i < kFormLines; ++i)
            if (!ca.formLine[size_t(i)].empty()) PrintAt(i + 3, 1, ca.formLine[size_t(i)], ca.colorNormal);
    // Fields and pages count from 1. With 12 fields on page 1 and 9 on page 2, page 2 starts at 1
    // + 12 = 13 and ends at 13 + 9 - 1 = 21, or at the last field if that comes sooner.
    int first = 1;
    for (int p = 1; p < page; ++p) first += ca.formPageFields[size_t(p)];
    const int last = std::min(ca.fieldCount, first + ca.formPageFields[size_t(page)] - 1);
    for (int i = first; i <= last; ++i) {
        std::string name;
        TrimBoth(ca.fieldName[size_t(i)], name);
        const int row = ca.formFieldPos[size_t(i)][0], col = std::max(1, ca.formFieldPos[size_t(i)][1]);
        PrintAt(row, col, name, ca.colorStatus);
        PrintAt(row, col + int(name.size()), " " + ca.fieldBuffer[size_t(i)].substr(0, 60), ca.colorPrompt);
    }
    ShowChangedLine();
    // Must follow ShowChangedLine, which blanks these cells. The pause prompt is shown last for
    // the same reason.
    PrintAt(25, 2, NumberText(double(position)), ca.colorPrompt);
    pause_.ShowRunning();
}

// Asks again after each turn of a page until the answer is a decision. Esc and F10 give Stop,
// which ends the walk as cancelled; No merely passes over this record.
Confirm ScreenHost::ConfirmRecord(int64_t position, int64_t) {
    srch.recordPage = 1;
    const std::string verb = function_ == Function::Replace ? "replace" : "delete";
    for (;;) {
        ShowRecordPage(position);
        ChoiceQuestion q{.ask = {.box = kNoBox,
                                 .question = {24, 9, "Would you like to " + verb + " this record <Y>es, <N>o or <A>utomatic",
                                              ca.colorNormal, ca.colorPrompt},
                                 .defaultAnswer = "Y",
                                 .answerColumn = 74},
                         .letters = "YNA",
                         .defaultKeys = {ca.keyEnter},
                         .endKeys = {ca.keyEsc, ca.keyF10}};
        // The record's other pages, where there are any that way.
        if (srch.recordPage > 1) q.endKeys.insert(q.endKeys.end(), {ca.keyPgUp, ca.keyUp});
        // Paging keys are accepted only towards a page that exists, which keeps recordPage between
        // 1 and formPageCount without a check below.
        if (srch.recordPage < ca.formPageCount) q.endKeys.insert(q.endKeys.end(), {ca.keyPgDn, ca.keyDown});
        switch (AskChoice(q)) {
            case 'Y': return Confirm::Yes;
            case 'N': return Confirm::No;
            case 'A': return Confirm::Automatic;
            default: break;
        }
        const int k = ca.keyCode;
        if (k == ca.keyEsc || k == ca.keyF10) return Confirm::Stop;
        // Only paging keys are left here, so whatever does not go up goes down.
        srch.recordPage += k == ca.keyPgUp || k == ca.keyUp ? -1 : 1;
    }
}

// Called after srch.changed was raised. The short way is taken only if the line still stands, the
// new count is wide enough to cover the old one, and the position numbers stayed within columns 2
// to 47, before the count. For a position 5 cells wide it rewrites 5 blanks instead of all 78
// cells.
void ScreenHost::Changed() {
    const std::string count = NumberText(double(srch.changed));
    if (changedShown_ != 0 && plat::ScreenGeneration() == changedShown_ && count.size() >= countWidth_ &&
        coveredCells_ <= 46) {
        // Only position numbers were printed over the line since it was
        // shown whole: the same cells as showing it again, for a fraction
        // of the writes (once per change).
        PrintAt(25, 2, kChangedLine.substr(0, size_t(coveredCells_)), ca.colorPrompt);
        PrintAt(25, 48, count, ca.colorPrompt);
        // Puts the cursor where the long way left it, so both ways end with the same screen.
        SetCursor(cursorRow_, cursorCol_);
    } else {
        ShowChangedLine();
        // The line covers the pause prompt; it is shown again.
        pause_.ShowRunning();
        cursorRow_ = plat::CursorRow();
        cursorCol_ = plat::CursorCol();
    }
    countWidth_ = count.size();
    coveredCells_ = 0;
    // Taken after all the drawing above, since each print would make an earlier value stale.
    changedShown_ = plat::ScreenGeneration();
}

void ScreenHost::SelectionError(const std::string& message) {
    ShowErrorMessage(message.empty() ? " Formula Error " : message);
}

// --- results ---

namespace {

// Only the question on row 10 sets the last value of the box. The one on row 16 leaves it false
// because it is asked below the results notice of ChangeResults, which takes rows 10 to 14 at
// most.
bool AskInfoYesNo(int row, int column, int width, int textRow, int textColumn, const std::string& text,
                  int answerColumn) {
    QuestionBox q;
    q.box = {row, column, width, 3, -1, -1, row == 10};
    q.question = {textRow, textColumn, text, ca.colorInfo};
    q.defaultAnswer = "N";
    q.answerColumn = answerColumn;
    return AskYesNo(q, false);
}

}  // namespace

void DuplicatesResults(bool within) {
    const std::string line = DuplicatesCountLine(within, false);
    ResultLines({DuplicatesCountLine(within, true)});
    std::vector<ScreenText> lines = {{11, CentredOn(40, int(line.size())), line, ca.colorInfo},
                                     {12, 16, "Search for duplicates is complete" + ca.continueText, ca.colorInfo}};
    BoxSpec box{10, 10, 60, 4, -1, -1, false};
    if (srch.outOfOrder > 0) {
        // The walk compares neighbours only: pairs apart in the index are not seen.
        const std::string warning = "Index not in order of these fields: duplicates may be missed, sort first";
        lines.push_back({13, CentredOn(41, int(warning.size())), warning, ca.colorInfo});
        // The warning has 72 characters, so with its two sides the box needs 74 columns, and one
        // row more for the third line.
        box = {10, 3, 74, 5, -1, -1, false};
    }
    // Drawn over the run's screen, not on a cleared one: the last pairs stay in sight.
    NoticeBox(box, lines);
}

bool AskCompareAdditional() {
    return AskInfoYesNo(16, 15, 50, 17, 20, "Compare additional fields <Y>es or <N>o ", 60);
}

// Call it after the run, while srch.changed and srch.refused still hold its counts. The result is
// the user's answer on comparing additional fields.
bool ChangeResults(bool replace) {
    SetNormalColors();
    // On disk the run has written these already; the printer gets them here.
    ResultLines(ChangeCountLines(replace));
    if (srch.changed == 0 && srch.refused == 0) {
        WarningBeep();
        NoticeBox({10, 10, 60, 3, -1, -1, true},
                  {{11, 16, "No Matching Records in this File" + ca.continueText, ca.colorInfo}});
    } else if (srch.refused == 0) {
        const std::string line = ChangedCountLine(replace);
        const std::string shown = line + ca.continueText;
        NoticeBox({10, 10, 60, 3, -1, -1, true}, {{11, CentredOn(40, int(shown.size())), shown, ca.colorInfo}});
    } else {
        // Records matched but some were left as they were: both counts.
        const std::string line = ChangedCountLine(replace), refused = RefusedCountLine();
        WarningBeep();
        // The text starts with a gap meant for joining it to a sentence; on a line of its own the
        // gap would push it off centre.
        std::string more;
        TrimLeft(ca.continueText, more);
        NoticeBox({10, 10, 60, 5, -1, -1, true}, {{11, CentredOn(40, int(line.size())), line, ca.colorInfo},
                                                  {12, CentredOn(40, int(refused.size())), refused, ca.colorInfo},
                                                  {13, CentredOn(40, int(more.size())), more, ca.colorInfo}});
    }
    return AskCompareAdditional();
}

bool AskMoreComparisons() {
    return AskInfoYesNo(10, 20, 40, 11, 25, "More comparisons <Y>es or <N>o ", 56);
}

}  // namespace kx::csrch
