/*
 * Runs three keyboard screens that fill a ReportDesign and a PrintSettings: optional
 * specifications, subtotal or total levels, and output options. Each draws its current values,
 * then loops over numbered fields: an entry call leaves its result in the shared ca, the answer is
 * checked, stored and shown again, and the ending key picks the next field or leaves. The screens
 * return that last key so that the caller can decide what follows. The subtotal and total switches
 * set on the first screen decide which questions the other two ask. Some answers, such as margins,
 * page length and printer set-up, live in ca and not in the design.
 */
#include "report/optscreens.h"

#include <algorithm>
#include <cstdlib>

#include "common/ui/allsubs.h"
#include "common/ui/console.h"
#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/ui/keynames.h"
#include "common/ui/screens.h"
#include "common/suite/transfer.h"
#include "formula/formula.h"
#include "platform/files.h"
#include "report/design.h"

namespace kx::rpt {

namespace {

// The space after \x10 ends the hex escape; a hex digit straight after it would be read as part of
// the same character.
const char kFinished[] = "\x10 <F10> when finished \x11";

std::string Digits(int v) { return std::to_string(v); }

// Fills with blanks up to width so that a shorter value wipes what a longer one left on the
// screen: "7" at width 3 becomes "7" and two blanks. A longer text is not cut.
std::string Padded(const std::string& s, int width) {
    std::string out = s;
    out.resize(size_t(std::max(width, int(s.size()))), ' ');
    return out;
}

// --- Optional Specifications --------------------------------------------------

enum OptField {
    // The order is both the order in which the cursor travels and the index into kOptRows, so a
    // new field needs its row at the same place in that table. kSubtotals must stay last, because
    // moving on from it wraps to kPaperWidth.
    kPaperWidth, kLeftMargin, kTopMargin, kPitch, kSpacing, kTitleOn, kHeadingsOn, kRemoveBlank,
    kDoubleSpace, kSplit, kPageLength, kLinesPerPage, kFormFeeds, kSubtotals, kOptFieldCount
};

// The label is printed at column 15 and the answer at column 65 of the row; length is both the
// entry limit and the width that is blanked when the value is shown again.
struct OptRow {
    int row;
    const char* label;
    int length;  // entry length
};
// Indexed by OptField. A row too many fails to compile, but a row too few compiles and leaves a
// null label at the end.
const OptRow kOptRows[kOptFieldCount] = {
    {3, "Paper width in columns (40-250)", 3},
    {4, "Left Margin (0-99)", 2},
    {5, "Top Margin (0-99)", 2},
    {7, "<R>egular, <C>ompressed, <T>welve pitch or <N>one", 1},
    {8, "Line spacing - <6> or <8> lines per inch", 1},
    {10, "Print TITLE on    <F>irst, <A>ll, or <N>o pages", 1},
    {11, "Print HEADINGS on <F>irst, <A>ll, or <N>o pages", 1},
    {13, "Remove blank lines from report,    <Y>es or <N>o", 1},
    {15, "Double space detail lines,         <Y>es or <N>o", 1},
    {17, "Split records over page break,     <Y>es or <N>o", 1},
    {19, "Length of page", 3},
    {20, "Lines per page", 3},
    {21, "Use Form Feeds, <Y>es or <N>o", 1},
    {22, "<S>ubtotals, <T>otals, <B>oth, or <N>one", 1},
};

const char* YesNo(int flag) { return IsTrue(flag) ? "Y" : "N"; }

// Turns the stored value into the text that StoreOptAnswer would read back. The clamps keep a
// value outside the range from indexing past the letters, so a pitch of 7 shows as T. A line
// spacing other than 8, including the 0 stored for an empty answer, shows as 6. The last field
// folds two switches into one letter: both on gives B.
std::string OptValue(const ReportDesign& d, int f) {
    switch (f) {
    case kPaperWidth: return Digits(d.paperWidth);
    case kLeftMargin: return Digits(ca.leftMargin);
    case kTopMargin: return Digits(ca.topMargin);
    case kPitch: return std::string(1, "NRCT"[std::clamp(d.printerPitch, 0, 3)]);
    case kSpacing: return d.lineSpacing == 8 ? "8" : "6";
    case kTitleOn: return std::string(1, "NFA"[std::clamp(d.titleOn, 0, 2)]);
    case kHeadingsOn: return std::string(1, "NFA"[std::clamp(d.headingsOn, 0, 2)]);
    case kRemoveBlank: return YesNo(d.removeBlankLines);
    case kDoubleSpace: return YesNo(d.doubleSpace);
    case kSplit: return YesNo(d.splitRecords);
    case kPageLength: return Digits(ca.pageLength);
    case kLinesPerPage: return Digits(ca.linesPerPage);
    case kFormFeeds: return YesNo(ca.useFormFeeds);
    default: {
        const bool sub = IsTrue(d.level[1].printLevel), tot = IsTrue(d.totalsOn);
        return sub && tot ? "B" : sub ? "S" : tot ? "T" : "N";
    }
    }
}

void ShowOptValue(const ReportDesign& d, int f) {
    PrintAt(kOptRows[f].row, 65, Padded(OptValue(d, f), kOptRows[f].length), ca.colorInfo);
}

// Stores the answer typed for field f; false when the field is edited again.
bool StoreOptAnswer(ReportDesign& d, int f, const std::string& typed, double value) {
    // An empty answer leaves c as '\0', which matches none of the letters below, so each case
    // decides for itself whether empty is a default or a refusal.
    const std::string a = UpperAscii(typed);
    const char c = a.empty() ? '\0' : a[0];
    const int n = int(value);
    switch (f) {
    case kPaperWidth:
        if (n < 40 || n > 250) return false;
        // Paper narrower than the report is raised to the report's width and the field is asked
        // again, now showing that width. With a report 100 wide, typing 80 stores 100, and Enter
        // then accepts it.
        if (n < d.reportWidth) {
            d.paperWidth = d.reportWidth;
            return false;
        }
        d.paperWidth = n;
        return true;
    case kLeftMargin: ca.leftMargin = n; return true;
    case kTopMargin: ca.topMargin = n; return true;
    case kPitch: {
        // The position of the letter is the stored code, in the order OptValue uses to show it: C
        // gives 2. An empty answer finds nothing but is let through, and becomes 0, the N pitch.
        const size_t p = std::string("NRCT").find(c);
        if (!a.empty() && p == std::string::npos) {
            WarningBeep();
            return false;
        }
        d.printerPitch = a.empty() ? 0 : int(p);
        return true;
    }
    case kSpacing:
        // Zero stands for no choice made; OptValue shows it as 6.
        if (a.empty()) {
            d.lineSpacing = 0;
            return true;
        }
        if (c != '6' && c != '8') {
            WarningBeep();
            return false;
        }
        d.lineSpacing = c - '0';
        return true;
    case kTitleOn:
    case kHeadingsOn: {
        // An empty answer means all pages, code 2. A letter that is not in the list gives npos,
        // which turns into -1 as an int and is refused by the range test.
        const int v = a.empty() ? 2 : int(std::string("NFA").find(c));
        if (v < 0 || v > 2) return false;
        (f == kTitleOn ? d.titleOn : d.headingsOn) = v;
        return true;
    }
    case kRemoveBlank:
    case kDoubleSpace:
        // Empty counts as yes for these two fields, unlike the split and form feed fields below,
        // where it is refused.
        if (!a.empty() && c != 'Y' && c != 'N') return false;
        (f == kRemoveBlank ? d.removeBlankLines : d.doubleSpace) = Flag(a.empty() || c == 'Y');
        return true;
    case kSplit:
    case kFormFeeds:
        if (c != 'Y' && c != 'N') return false;
        (f == kSplit ? d.splitRecords : ca.useFormFeeds) = Flag(c == 'Y');
        return true;
    case kPageLength:
        if (n < 3 || n > 250) return false;
        ca.pageLength = n;
        return true;
    case kLinesPerPage:
        if (n < 3 || n > 250) return false;
        // Lines per page cannot exceed the page length held at this moment: 80 typed for a page of
        // 66 stores 66. The shown value then tells the user what was kept.
        ca.linesPerPage = std::min(n, ca.pageLength);
        return true;
    default:
        // One letter sets two switches: S the level 1 subtotals, T the totals, B both, N neither.
        // Empty leaves both as they were. The level 1 switch also decides whether the subtotal
        // screen asks for triggers at all.
        if (a.empty()) return true;
        if (c != 'S' && c != 'T' && c != 'B' && c != 'N') return false;
        d.level[1].printLevel = Flag(c == 'S' || c == 'B');
        d.totalsOn = Flag(c == 'T' || c == 'B');
        return true;
    }
}

// Null means that the field takes digits, which OptionalSpecsScreen also uses to make the entry
// numeric. Lower case letters are allowed because StoreOptAnswer turns the answer to upper case.
const char* OptAllowed(int f) {
    switch (f) {
    case kPitch: return "NRCTnrct";
    case kSpacing: return "68";
    case kTitleOn:
    case kHeadingsOn: return "FANfan";
    case kRemoveBlank:
    case kDoubleSpace:
    case kSplit:
    case kFormFeeds: return "YyNn";
    case kSubtotals: return "SsBbTtNn";
    default: return nullptr;
    }
}

// --- Subtotal Specs ------------------------------------------------------------

FieldList UsedFieldList(const std::vector<int>& used) {
    FieldList list;
    list.firstRow = 2;
    list.column = 25;
    list.perPage = 10;
    list.blankWidth = 30;
    list.count = int(used.size());
    // The lambda holds its own copy of the field numbers, so the list does not depend on the
    // caller's vector. Lines are counted from 1, hence the i - 1.
    list.line = [used](int i) {
        const int f = used[size_t(i - 1)];
        // Right-aligns the field number to three places so that the names line up: 7 gets two
        // blanks in front, 42 gets one, 120 none.
        std::string s = (f < 10 ? "  " : f < 100 ? " " : "") + std::to_string(f) + "  " + ca.fieldName[size_t(f)];
        return Padded(s + "  " + std::to_string(ca.fieldLength[size_t(f)]), 30);
    };
    return list;
}

// A start of 0 or less means that no part was chosen, and the whole field is shown. Otherwise
// start and length become first and last position: start 3 with length 4 gives "3:6".
std::string PositionText(const SubtotalLevel& lv, int fieldLength) {
    if (lv.compareStart <= 0) return "1:" + std::to_string(fieldLength);
    return std::to_string(lv.compareStart) + ":" + std::to_string(lv.compareStart + lv.compareLength - 1);
}

// The reverse of PositionText. Text without a colon means the whole field, and reversed ends are
// swapped: "7:3" gives start 3, length 5. The field length is not checked here, and a missing
// number reads as 0: "3:" gives start 0, length 4. LevelSpecs puts such values right before it
// accepts the level.
void ReadPosition(const std::string& typed, SubtotalLevel& lv, int fieldLength) {
    const size_t colon = typed.find(':');
    int start = 1, end = fieldLength;
    if (colon != std::string::npos) {
        start = std::atoi(typed.substr(0, colon).c_str());
        end = std::atoi(typed.substr(colon + 1).c_str());
        if (end < start) std::swap(start, end);
    }
    lv.compareStart = start;
    lv.compareLength = end - start + 1;
}

// What the drawing and editing steps of one level share. The design and the used fields are
// references, so both must outlive the screen. PageThrough is given the address of list, so the
// struct must also stay in place while an entry runs.
struct LevelScreen {
    ReportDesign& d;
    const std::vector<int>& used;
    int level;
    FieldList list;
};

void ShowTriggerValues(const LevelScreen& s) {
    const SubtotalLevel& lv = s.d.level[size_t(s.level)];
    // The clamp guards the array index in case the design holds a trigger number outside the field
    // slots.
    const int len = ca.fieldLength[size_t(std::clamp(lv.triggerField, 0, kFieldSlots - 1))];
    PrintAt(16, 67, Padded(std::to_string(lv.triggerField), 3), ca.colorInfo);
    PrintAt(18, 67, Padded(PositionText(lv, len), 7), ca.colorInfo);
    PrintAt(20, 67, YesNo(lv.firstOnly), ca.colorInfo);
    // The last level has no next level to switch on, so row 22 stays empty there, as in
    // DrawLevelScreen.
    if (s.level < kMaxLevels) PrintAt(22, 67, YesNo(s.d.level[size_t(s.level + 1)].printLevel), ca.colorInfo);
}

void DrawLevelScreen(LevelScreen& s) {
    SetNormalColors();
    PrintAt(1, 30, "Level " + std::to_string(s.level) + " Subtotal Specs", ca.colorPrompt);
    BoxInColor(12, 5, 70, 13, ca.colorHighlight, ca.framedDialogs);
    PrintAt(24, 30, kFinished, ca.colorHighlight);
    // The list must be filled here before LevelSpecs or EditTrigger runs an entry, because their
    // paging keys work on it. The page position in ca is reset too, so that each level starts at
    // the top of the list.
    s.list = UsedFieldList(s.used);
    ca.fieldPage = 1;
    ca.fieldPageOffset = 0;
    ShowFieldPage(s.list, 0);
    PrintAt(25, 24, " Use PgUp & PgDn to view fields ", ca.colorHighlight);
    PrintAt(13, 7, "Fields to be (sub)totaled  (example: 1 2 5 10   or type ALL or ALL#)", ca.colorInfo);
    // With totals alone there is nothing to trigger, so the screen shows no more than the field
    // list and the totals entry.
    if (IsTrue(s.d.level[1].printLevel)) {
        PrintAt(16, 7, "Field that triggers the printing of Level " + std::to_string(s.level), ca.colorInfo);
        PrintAt(18, 7, "Position to compare (example  1:5 = 1 thru 5)", ca.colorInfo);
        PrintAt(20, 7, "Print only first occurrence of trigger field <Y>es, <N>o", ca.colorInfo);
        if (s.level < kMaxLevels)
            PrintAt(22, 7, "Would you like to print Level " + std::to_string(s.level + 1) + " Subtotals <Y>es, <N>o",
                    ca.colorInfo);
        ShowTriggerValues(s);
    }
}

// A Y/N answer read as one key at (row, 67). Returns the key that ends it.
int YesNoKey(int row, int& flag) {
    // AskChoice gives '\0' when one of the listed keys ended the answer; the key is then in
    // ca.keyCode and the flag keeps its value. A typed letter is reported as Enter, so it moves on
    // to the next question.
    const char letter = AskChoice(AnswerField(
        row, 67, YesNo(flag), "YN", {ca.keyEnter, ca.keyF10, ca.keyUp, ca.keyDown, ca.keyEsc, ca.keyAltP}));
    if (letter != '\0') flag = Flag(letter == 'Y');
    PrintAt(row, 67, YesNo(flag), ca.colorInfo);
    return letter != '\0' ? ca.keyEnter : ca.keyCode;
}

// The trigger settings; returns Esc, F10 or Alt-P, or Up from the first one
// (back to the field list), or Enter after the last one.
int EditTrigger(LevelScreen& s) {
    SubtotalLevel& lv = s.d.level[size_t(s.level)];
    // Fields are numbered 0 trigger, 1 position, 2 first occurrence, 3 next level. The highest
    // level stops at 2, which also keeps the level + 1 index within the levels.
    const int last = s.level < kMaxLevels ? 3 : 2;
    int f = 0;
    for (;;) {
        int key = 0;
        if (f == 0) {
            EntryRequest r = StartingWith(NumberEntry(16, 67, 3), std::to_string(lv.triggerField));
            r.paging = true;
            r.pageHandler = PageThrough(&s.list);
            key = RunEntry(r);
            // The limit ca.fieldCount includes the formula fields here, because
            // SubtotalSpecsScreens has raised it for the time of these screens.
            const int n = int(ca.entryValue);
            if (n < 1 || n > ca.fieldCount) {
                WarningBeep();
                continue;
            }
            lv.triggerField = n;
        } else if (f == 1) {
            // The length is read afresh on each visit, since going back to field 0 may have
            // changed the trigger.
            const int len = ca.fieldLength[size_t(lv.triggerField)];
            key = RunEntry(StartingWith(TextEntry(18, 67, 7, ca.digitChars + ": "), PositionText(lv, len)));
            ReadPosition(ca.entryText, lv, len);
        } else if (f == 2) {
            key = YesNoKey(20, lv.firstOnly);
        } else {
            // This switch belongs to the next level: SubtotalSpecsScreens tests it to decide
            // whether that level's screen follows.
            key = YesNoKey(22, s.d.level[size_t(s.level + 1)].printLevel);
        }
        // All the values are drawn again, not just the edited one, because an unset compare
        // position shows the length of the trigger field.
        ShowTriggerValues(s);
        if (key == ca.keyEsc || key == ca.keyF10 || key == ca.keyAltP) return key;
        if (key == ca.keyUp) {
            if (f == 0) return key;
            --f;
            continue;
        }
        if (f == last) return ca.keyEnter;
        ++f;
    }
}

// Level L's screen; returns Esc, F10 (the level is done) or Alt-P.
int LevelSpecs(ReportDesign& d, const std::vector<int>& used, int level) {
    LevelScreen s{d, used, level, {}};
    SubtotalLevel& lv = d.level[size_t(level)];
    // The level 1 switch governs both modes of the screen, whichever level is being edited.
    const bool subtotals = IsTrue(d.level[1].printLevel);
    // A level without a trigger starts with the last sort field if the report uses it, or else
    // with field 1, so that the trigger entry opens on a usable number.
    if (subtotals && lv.triggerField == 0) {
        const bool sortedUsed = std::find(used.begin(), used.end(), ca.lastSortField) != used.end();
        lv.triggerField = sortedUsed ? ca.lastSortField : 1;
    }
    DrawLevelScreen(s);
    // A new design's list: "/" parses to nothing.
    std::string listText = lv.totalFields.empty() ? std::string("/") : TotalListText(lv.totalFields);
    for (;;) {
        EntryRequest r;
        r.row = 14;
        r.column = 8;
        r.maxLength = 500;
        r.window = 66;
        r.allowed = ca.digitChars + "AaLl# ";
        r.keepText = true;
        r.text = listText;
        r.paging = true;
        r.pageHandler = PageThrough(&s.list);
        int key = RunEntry(r);
        // Esc leaves before the typed list is parsed, so the design keeps its former total fields.
        if (key == ca.keyEsc) return key;
        lv.totalFields = ParseTotalList(ca.entryText, used, ca.fieldCount);
        // The list is written back from the parsed numbers, so refused or repeated entries vanish
        // from the screen and from the next edit. With field 2 unused, "1 2 1" comes back as "1".
        listText = TotalListText(lv.totalFields);
        PrintAt(14, 8, Padded(listText.substr(0, 66), 66), ca.colorInfo);
        // Totals only: the list is level 1's, which the report format file
        // keeps only for a defined level (its print switch stays off).
        if (!subtotals) d.levelCount = std::max(d.levelCount, level);
        if (key == ca.keyAltP) return key;  // the list as typed, then straight to print
        if (!subtotals) return ca.keyF10;
        // F10 on the list accepts the trigger settings as they stand. Another key goes through
        // them, and there too F10 is what finishes the level: Enter after the last question, Up
        // from the first one and Esc lead back to the list.
        if (key != ca.keyF10) {
            key = EditTrigger(s);
            if (key == ca.keyAltP) return key;
            if (key != ca.keyF10) continue;  // back to the list
        }
        // The compared part must lie inside the trigger field.
        const int len = ca.fieldLength[size_t(std::clamp(lv.triggerField, 0, kFieldSlots - 1))];
        // Needed even when the position was not edited, since a new trigger field may be shorter
        // than the old one. With a field of length 8, "5:12" has length 8 and ends at 12, so it is
        // reset to the whole field, 1:8. An unset position is filled in the same way.
        if (lv.compareStart < 1 || lv.compareStart > len || lv.compareStart + lv.compareLength - 1 > len ||
            lv.compareLength < 1) {
            lv.compareStart = 1;
            lv.compareLength = len;
        }
        // Set outright, not raised, so that finishing level 1 drops a level 2 defined before; if
        // level 2 is still wanted, its own screen follows and sets the count to 2.
        d.levelCount = level;
        return ca.keyF10;
    }
}

// --- Report Output Options -----------------------------------------------------

char DestinationLetter(const PrintSettings& o) {
    // The Z answer has no letter of its own here: it is stored as the printer with noFinalEject
    // set, and shows as P.
    return o.destination == Destination::Screen ? 'S' : o.destination == Destination::Disk ? 'D' : 'P';
}

// The choices named here follow the same two switches as the letters EditOutputFields accepts for
// the mode, so the two must change together.
std::string ModeLabel(const ReportDesign& d) {
    const bool sub = IsTrue(d.level[1].printLevel), tot = IsTrue(d.totalsOn);
    std::string s = "<E>ntire report";
    if (sub && tot) return s + ", <S>ubtotals, or <T>otals only";
    if (sub) return s + " or <S>ubtotals only";
    if (tot) return s + " or <T>otals only";
    return s;
}

char ModeLetter(const PrintSettings& o) {
    return o.mode == OutputMode::SubtotalsOnly ? 'S' : o.mode == OutputMode::TotalsOnly ? 'T' : 'E';
}

// The blank after LAST fills the five-character entry; the reader trims it, so the shown text is
// accepted again unchanged.
std::string LastPageText(int page) { return page == kLastPage ? "LAST " : std::to_string(page); }

void DrawOutputScreen(const ReportDesign& d, const PrintSettings& o) {
    SetNormalColors();
    PrintAt(2, 30, "Report Output Options", ca.colorPrompt);
    BoxInColor(4, 10, 60, 21, ca.colorHighlight, ca.framedDialogs);
    PrintAt(24, 29, kFinished, ca.colorHighlight);
    PrintAt(6, 13, "Write to <S>creen, <P>rinter, or <D>isk", ca.colorInfo);
    PrintAt(6, 64, std::string(1, DestinationLetter(o)), ca.colorInfo);
    if (o.destination == Destination::Disk && !o.typedName.empty())
        PrintAt(8, 28, "OUTPUT FILE: " + o.typedName, ca.colorInfo);
    PrintAt(10, 13, "Printer Port  LPT<1>,  LPT<2>,  LPT<3>", ca.colorInfo);
    // A port outside 1 to 3 is shown as the nearest valid one, as EditOutputFields offers it.
    PrintAt(10, 64, Digits(std::clamp(ca.printerPort, 1, 3)), ca.colorInfo);
    PrintAt(12, 13, ModeLabel(d), ca.colorInfo);
    PrintAt(12, 64, std::string(1, ModeLetter(o)), ca.colorInfo);
    PrintAt(14, 13, "Left column to print", ca.colorInfo);
    PrintAt(14, 64, Digits(o.leftColumn), ca.colorInfo);
    PrintAt(15, 13, "Right column to print", ca.colorInfo);
    PrintAt(15, 64, Digits(o.rightColumn), ca.colorInfo);
    PrintAt(17, 13, "Starting page number value (0-32700)", ca.colorInfo);
    PrintAt(17, 64, Digits(o.startingPage), ca.colorInfo);
    PrintAt(18, 13, "From page number                 to page number", ca.colorInfo);
    PrintAt(18, 31, Digits(o.firstPage), ca.colorInfo);
    PrintAt(18, 64, LastPageText(o.lastPage), ca.colorInfo);
    PrintAt(20, 13, "Printer initialization string (optional)", ca.colorInfo);
    PrintAt(21, 13, ca.printerInitText, ca.colorInfo);
    PrintAt(23, 13, "<C>ontinous printing or <P>ause after each page", ca.colorInfo);
    PrintAt(23, 64, o.continuous ? "C" : "P", ca.colorInfo);
}

// The output file name; false when none was accepted (Esc or empty).
bool AskOutputFile(PrintSettings& o) {
    for (;;) {
        PrintAt(8, 13, "Enter name for OUTPUT FILE:", ca.colorPrompt);
        // The settings are not touched until a name has passed the checks, so leaving with Esc or
        // an empty name keeps the former destination and file.
        const int key = RunEntry(StartingWith(FileNameEntry(8, 41, 25), o.typedName));
        std::string typed;
        TrimBoth(ca.entryText, typed);
        if (key == ca.keyEsc || typed.empty()) {
            PrintAt(8, 13, std::string(55, ' '), ca.colorNormal);
            return false;
        }
        // A backslash or a colon marks a name that carries its own place and is used as typed; a
        // bare name goes to the database's data path. The path is added before the checks, so they
        // look at the file that would really be written.
        const bool hasPath = typed.find('\\') != std::string::npos || typed.find(':') != std::string::npos;
        const std::string full = hasPath ? typed : ca.dataPath + typed;
        // A report written over the database's own files would destroy it.
        if (IsFileOfCurrentDatabase(full)) {
            ShowErrorMessage(kSameAsCurrentFile);
            continue;
        }
        bool exists = false;
        try {
            exists = plat::FileExists(full);
        } catch (const SuiteError&) {
        }
        if (exists) {
            // The saved area is 4 columns and 1 row larger than the question's box, so what is
            // drawn just past its edge is put back as well.
            const SavedRect before = SaveRect(13, 22, 40, 5);
            ChoiceQuestion q = OverwriteQuestion(full, {13, 22, 36, 4, ca.colorHighlight}, ca.colorPrompt, "");
            q.click = true;
            const char letter = AskChoice(q);
            RestoreRect(before);
            if (letter == 'N') continue;
        }
        o.outputPath = full;
        o.typedName = typed;
        o.destination = Destination::Disk;
        // Wipes just the 15 characters of "Enter name for ", columns 13 to 27. "OUTPUT FILE:"
        // stays at column 28 with the name at column 41, which is the layout DrawOutputScreen
        // uses.
        PrintAt(8, 13, std::string(15, ' '), ca.colorNormal);
        return true;
    }
}

// A one-key field at (row, 64): the letter typed, or '\0' for a key that
// moves on with the answer as it was (the key is in keyCode).
char OutputKey(int row, const std::string& answer, const std::string& letters) {
    return AskChoice(AnswerField(row, 64, answer, letters, {ca.keyEnter, ca.keyF10, ca.keyUp, ca.keyDown, ca.keyEsc}));
}

// The order is the order of travel in EditOutputFields, which adds or subtracts one to move. kMode
// sits between kPort and kLeft, so stepping over it lands on a field in both directions.
enum OutField { kPort, kMode, kLeft, kRight, kStart, kFrom, kTo, kInit, kContinuous, kOutFieldCount };

// The options after the destination. Returns Esc, F10, or Up from the port
// (back to the destination) or Enter after the last one.
int EditOutputFields(const ReportDesign& d, PrintSettings& o) {
    // With neither subtotals nor totals the entire report is the one possible mode, so the cursor
    // steps over that field.
    const bool modeField = IsTrue(d.level[1].printLevel) || IsTrue(d.totalsOn);
    int f = kPort;
    for (;;) {
        int key = 0;
        switch (f) {
        case kPort: {
            const char letter = OutputKey(10, Digits(std::clamp(ca.printerPort, 1, 3)), "123");
            if (letter != '\0') ca.printerPort = letter - '0';
            key = letter != '\0' ? ca.keyEnter : ca.keyCode;
            PrintAt(10, 64, Digits(ca.printerPort), ca.colorInfo);
            break;
        }
        case kMode: {
            // Offers S and T only when the design prints subtotals or totals, so a mode without
            // output of its kind cannot be chosen.
            const std::string letters = std::string("E") + (IsTrue(d.level[1].printLevel) ? "S" : "") +
                                        (IsTrue(d.totalsOn) ? "T" : "");
            const char letter = OutputKey(12, std::string(1, ModeLetter(o)), letters);
            if (letter != '\0')
                o.mode = letter == 'E' ? OutputMode::Entire : letter == 'S' ? OutputMode::SubtotalsOnly
                                                                           : OutputMode::TotalsOnly;
            key = letter != '\0' ? ca.keyEnter : ca.keyCode;
            PrintAt(12, 64, std::string(1, ModeLetter(o)), ca.colorInfo);
            break;
        }
        case kLeft:
        case kRight: {
            const int row = f == kLeft ? 14 : 15;
            // A reference lets one case serve both columns: the accepted number goes straight into
            // the setting being edited.
            int& v = f == kLeft ? o.leftColumn : o.rightColumn;
            key = RunEntry(StartingWith(NumberEntry(row, 64, 3), Digits(v)));
            const int n = int(ca.entryValue);
            // The right column may equal the left one but not lie before it: with a left column of
            // 10, 9 is refused and 10 accepted. Both end at the paper width.
            const int low = f == kLeft ? 1 : o.leftColumn;
            if (n < low || n > d.paperWidth) {
                // The continue after the beep goes to the outer loop and skips the key handling
                // below, so the same field is asked again and its setting is unchanged.
                WarningBeep();
                continue;
            }
            v = n;
            PrintAt(row, 64, Padded(Digits(v), 3), ca.colorInfo);
            break;
        }
        case kStart:
            key = RunEntry(StartingWith(NumberEntry(17, 64, 3), Digits(o.startingPage)));
            o.startingPage = std::clamp(int(ca.entryValue), 0, 999);
            PrintAt(17, 64, Padded(Digits(o.startingPage), 3), ca.colorInfo);
            break;
        case kFrom: {
            key = RunEntry(StartingWith(NumberEntry(18, 31, 3), Digits(o.firstPage)));
            const int n = int(ca.entryValue);
            if (n < 1 || n > 999) {
                WarningBeep();
                continue;
            }
            o.firstPage = n;
            PrintAt(18, 31, Padded(Digits(o.firstPage), 3), ca.colorInfo);
            break;
        }
        case kTo: {
            key = RunEntry(StartingWith(TextEntry(18, 64, 5, ca.digitChars + "ENDendALalSTst"), LastPageText(o.lastPage)));
            std::string t;
            TrimBoth(UpperAscii(ca.entryText), t);
            // Digits are taken as a page number; other text must be found inside "END LAST ALL".
            // An empty answer or a part of a word, such as "LA", is found there too and means the
            // last page, while "12A" is refused.
            const bool number = !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
            const int n = number ? std::atoi(t.c_str()) : 0;
            if (number && n >= 1 && n <= kLastPage) {
                o.lastPage = n;
            } else if (!number && std::string("END LAST ALL").find(t) != std::string::npos) {
                o.lastPage = kLastPage;
            } else {
                WarningBeep();
                continue;
            }
            PrintAt(18, 64, Padded(LastPageText(o.lastPage), 5), ca.colorInfo);
            break;
        }
        case kInit:
            key = RunEntry(StartingWith(TextEntry(21, 13, 56, ca.digitChars + ca.letterChars + ca.punctChars + " ,"),
                                        ca.printerInitText));
            TrimRight(ca.entryText, ca.printerInitText);
            // The codes start as a copy that DecodeKeyNames then works on, so the text as typed
            // remains for display and the next edit. Both must be set together, or the shown text
            // and the codes would differ.
            ca.printerInitCodes = ca.printerInitText;
            DecodeKeyNames(ca.printerInitCodes);
            PrintAt(21, 13, Padded(ca.printerInitText, 56), ca.colorInfo);
            break;
        default: {
            const char letter = OutputKey(23, o.continuous ? "C" : "P", "CP");
            if (letter != '\0') o.continuous = letter == 'C';
            key = letter != '\0' ? ca.keyEnter : ca.keyCode;
            PrintAt(23, 64, o.continuous ? "C" : "P", ca.colorInfo);
            break;
        }
        }
        if (key == ca.keyEsc || key == ca.keyF10) return key;
        // Up from the port hands the key back, and OutputOptionsScreen then asks for the
        // destination again. From the left column it steps past the mode to the port when there is
        // no mode to choose.
        if (key == ca.keyUp) {
            if (f == kPort) return key;
            --f;
            if (f == kMode && !modeField) --f;
            continue;
        }
        if (f == kContinuous) return ca.keyEnter;
        ++f;
        if (f == kMode && !modeField) ++f;
    }
}

}  // namespace

// --- public --------------------------------------------------------------------

int OptionalSpecsScreen(ReportDesign& d) {
    SetNormalColors();
    BoxInColor(2, 13, 55, 22, ca.colorHighlight, ca.framedDialogs);
    PrintAt(1, 29, "Optional Specifications", ca.colorPrompt);
    for (int f = 0; f < kOptFieldCount; ++f) {
        PrintAt(kOptRows[f].row, 15, kOptRows[f].label, ca.colorInfo);
        ShowOptValue(d, f);
    }
    PrintAt(23, 30, kFinished, ca.colorHighlight);
    PrintAt(25, 58, "<Alt-P> skip to Print", ca.colorPrompt);
    // Splitting a record over a page break needs more than one detail line, so the question is
    // skipped in both directions when there is at most one. Its row is still drawn.
    const bool oneLine = d.detailLineCount <= 1;
    int f = kPaperWidth;
    for (;;) {
        const char* allowed = OptAllowed(f);
        // The spacing field has its own list of letters but takes digits, so it counts as numeric
        // as well.
        const bool numeric = allowed == nullptr || f == kSpacing;
        EntryRequest r =
            StartingWith(TextEntry(kOptRows[f].row, 65, kOptRows[f].length, allowed ? allowed : ca.digitChars), OptValue(d, f));
        r.numeric = numeric;
        const int key = RunEntry(r);
        // The answer is checked before the key is looked at, so F10, Alt-P and Esc also have to
        // wait until the field holds an accepted value. The value is shown again either way, since
        // a refusal may have changed it.
        const bool stored = StoreOptAnswer(d, f, ca.entryText, ca.entryValue);
        ShowOptValue(d, f);
        if (!stored) continue;
        if (key == ca.keyF10 || key == ca.keyAltP) return key;
        if (key == ca.keyEsc) {
            // Esc leaves the screen from these four fields; from the others it goes to the first
            // field, where a second Esc leaves.
            if (f == kPaperWidth || f == kPageLength || f == kLinesPerPage || f == kSubtotals) return key;
            f = kPaperWidth;
            continue;
        }
        if (key == ca.keyUp) {
            // Up and down wrap around the ends. With one detail line, Up from the page length
            // lands on the split field and goes one further, to double spacing.
            f = f == kPaperWidth ? kSubtotals : f - 1;
            if (f == kSplit && oneLine) --f;
            continue;
        }
        f = f == kSubtotals ? kPaperWidth : f + 1;
        if (f == kSplit && oneLine) ++f;
    }
}

// Gives the field numbers in the order typed, dropping words, repeats, numbers out of range and
// fields the report does not use. With fields 2 and 5 used out of 8, "5 2 5 99 X 3" gives 5, 2. An
// empty result is valid.
std::vector<int> ParseTotalList(const std::string& textIn, const std::vector<int>& used, int totalFields) {
    std::string text = UpperAscii(textIn);
    // ALL anywhere replaces the whole text with the field numbers from 1 up; ALL# takes those
    // whose type is at least ca.typeNumeric. The numbers then pass through the same loop, which
    // removes the fields not used.
    if (text.find("ALL") != std::string::npos) {
        const bool numericOnly = text.find("ALL#") != std::string::npos;
        text.clear();
        for (int f = 1; f <= totalFields; ++f)
            if (!numericOnly || ca.fieldType[size_t(f)] >= ca.typeNumeric) text += std::to_string(f) + " ";
    }
    std::vector<int> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(' ', pos);
        if (start == std::string::npos) break;
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        // At most three characters of a word are read, which also keeps atoi far from overflow;
        // the rest is skipped because pos moves to the end of the word. "1234" is read as 123.
        const std::string token = text.substr(start, std::min<size_t>(3, end - start));
        pos = end;
        if (token.find_first_not_of("0123456789") != std::string::npos) continue;
        const int f = std::atoi(token.c_str());
        if (f < 1 || f > totalFields) continue;
        if (std::find(out.begin(), out.end(), f) != out.end()) continue;
        if (std::find(used.begin(), used.end(), f) == used.end()) continue;
        out.push_back(f);
    }
    return out;
}

// Writes the numbers with single blanks between them, a form ParseTotalList reads back to the same
// list. An empty list gives an empty string.
std::string TotalListText(const std::vector<int>& fields) {
    std::string s;
    for (int f : fields) s += (s.empty() ? "" : " ") + std::to_string(f);
    return s;
}

int SubtotalSpecsScreens(ReportDesign& d, const std::vector<int>& used) {
    // Kept because the count is raised for these screens: 4 fields and 2 formulas make 6. The
    // limit of kFieldSlots - 1 is the highest index the field arrays can take, as fields are
    // numbered from 1.
    const int saved = ca.fieldCount;
    // Formula fields can be totalled and can trigger a level.
    ca.fieldCount = std::min(saved + d.FormulaCount(), kFieldSlots - 1);
    int key = LevelSpecs(d, used, 1);
    // Level 2 follows when level 1 was finished with F10 and its last question switched level 2
    // on. Esc or Alt-P in level 1 ends the sequence and is returned as it is.
    if (key == ca.keyF10 && IsTrue(d.level[1].printLevel) && IsTrue(d.level[2].printLevel))
        key = LevelSpecs(d, used, 2);
    // Must be put back before returning, or code that runs later would count the formula fields as
    // database fields.
    ca.fieldCount = saved;
    return key;
}

int OutputOptionsScreen(const ReportDesign& d, PrintSettings& o) {
    // Mode, pausing and column range start afresh on each visit, with the full paper width
    // selected. Destination, file name and page numbers keep what the caller passed in and must be
    // set before the call.
    o.mode = OutputMode::Entire;
    o.continuous = true;
    o.leftColumn = 1;
    o.rightColumn = d.paperWidth;
    DrawOutputScreen(d, o);
    for (;;) {
        // Z: the printer without the last page's eject.
        const char letter = OutputKey(6, std::string(1, DestinationLetter(o)), "ZPSD");
        // Read at once, because the file name entry below runs its own input and may leave another
        // key in ca.
        int key = ca.keyCode;
        o.noFinalEject = letter == 'Z';
        if (letter == '\0' && key == ca.keyEsc) return key;
        if (letter == 'Z' || letter == 'P') {
            o.destination = Destination::Printer;
            PrintAt(8, 13, std::string(55, ' '), ca.colorNormal);
        } else if (letter == 'S') {
            o.destination = Destination::Screen;
            PrintAt(8, 13, std::string(55, ' '), ca.colorNormal);
        } else if (letter == 'D') {
            // When no name is accepted the former destination stays, and the letter printed below
            // goes back to it.
            AskOutputFile(o);
        }
        PrintAt(6, 64, std::string(1, DestinationLetter(o)), ca.colorInfo);
        if (key == ca.keyF10) return key;
        // Esc and F10 end the screen. Up from the port and Enter after the last option fall
        // through to the top of the loop, which asks for the destination again.
        key = EditOutputFields(d, o);
        if (key == ca.keyEsc || key == ca.keyF10) return key;
    }
}

}  // namespace kx::rpt
