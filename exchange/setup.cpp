// Export and clone set-up: the field-selection screen with new clone
// fields, the length changes, the mail-merge and DIF questions, the record
// selection and the name of the new file.
#include <algorithm>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/ui/screens.h"
#include "exchange/cexp.h"
#include "platform/files.h"
#include "platform/screen.h"

namespace kx::cexp {

using exch::Slot;
using exch::Target;

namespace {

// Where a step of the set-up goes next.
enum class Next { Forward, Back, Menu };

std::string Num(int n) { return NumberText(n); }

// Texts put into a line at columns relative to its first column.
void Place(std::string& line, int at, const std::string& text) {
    if (int(line.size()) < at + int(text.size())) line.resize(size_t(at) + text.size(), ' ');
    line.replace(size_t(at), text.size(), text);
}

// Every title is printed from column 31, so the shorter ones carry leading blanks to look centred.
std::string Title(Target t) {
    switch (t) {
        case Target::Clone: return " Clone New Database";
        case Target::Regular:
        case Target::Special: return " Create Mail-merge";
        case Target::Dif: return "  Export DIF type";
        case Target::Fixed: return "Export Fixed Length";
        case Target::WordPerfect: return "Export WordPerfect";
        case Target::TextEditor: return "Export Text Editor";
        case Target::Csv: return "   Export CSV";
    }
    return "";
}

const char kScrollHint[] = "\x10 \x18 \x19 to scroll \x11";
const char kSeparator28[] = "\xc7\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xc4\xb6";

// Ten lines to a page: 10 fields give one page, 11 give two. In SlotPages an empty list still
// gives 1, so slotPage has a valid lowest value.
int FieldPages() { return (ca.fieldCount - 1) / 10 + 1; }
int SlotPages() { return std::max(1, (st.layout.Count() - 1) / 10 + 1); }

// The current fields, page st.fieldPage, from column 9 (or 5 without the
// chosen marks on the record-selection screen).
void ShowCurrentFields(bool marks) {
    const int col = marks ? 9 : 5;
    FieldList list;
    list.firstRow = 7;
    list.column = col;
    list.perPage = 10;
    list.count = ca.fieldCount;
    // The width matches the line built below: the mark at offset 24 makes 25 characters, and
    // without it the four length characters from offset 17 end at 21.
    list.blankWidth = marks ? 25 : 21;
    list.line = [marks](int f) {
        std::string line;
        Place(line, 0, Num(f) + " ");
        Place(line, 5, ca.fieldName[f].substr(0, 12));
        std::string len = Num(ca.fieldLength[f]);
        len.resize(4, ' ');
        Place(line, 17, len);
        // chosen is indexed by field number, with element 0 unused. The size test keeps a field
        // beyond its end from being read and shows it as not chosen.
        if (marks) Place(line, 24, f < int(st.layout.chosen.size()) && st.layout.chosen[f] ? "X" : " ");
        return line;
    };
    // Turns the page number into the count of fields before it: page 3 passes 20.
    ShowFieldPage(list, (st.fieldPage - 1) * 10);
}

void ShowSlots() {
    FieldList list;
    list.firstRow = 7;
    list.column = 46;
    list.perPage = 10;
    list.count = st.layout.Count();
    list.blankWidth = 25;
    list.line = [](int s) {
        // Slots are numbered from 1 on the screen but stored from 0.
        const Slot& slot = st.layout.slots[size_t(s - 1)];
        std::string line;
        Place(line, 0, Num(s) + " ");
        Place(line, 5, slot.name.substr(0, 12));
        Place(line, 17, Num(slot.length) + "  ");
        return line;
    };
    ShowFieldPage(list, (st.slotPage - 1) * 10);
}

void DrawCurrentFieldBox(int column, int width, bool marks) {
    BoxInColor(4, column, width, 14, ca.colorHighlight);
    std::string heading = "#  field name  length";
    // Cut to 18 characters, ending in "len", so that the heading stays inside the narrower box.
    if (!marks) heading.resize(18);
    PrintAt(5, column + 3, heading, ca.colorNormal);
    std::string sep = kSeparator28;
    // Keeps the two end pieces and puts width line pieces between them, so a width of 22 gives 24
    // characters. The width therefore counts the inside of the box, without its sides.
    if (!marks) sep = sep.substr(0, 1) + std::string(size_t(width), '\xc4') + sep.substr(sep.size() - 1);
    PrintAt(6, column, sep, ca.colorHighlight);
    PrintAt(17, column + 5, kScrollHint, ca.colorHighlight);
    const int len = std::min<int>(int(ca.dataFileName.size()), 30);
    PrintAt(3, std::max(1, CentredOn(column + width / 2 + 1, len)), ca.dataFileName, ca.colorPrompt);
    ShowCurrentFields(marks);
}

void DrawSlotBox() {
    BoxInColor(4, 45, 26, 14, ca.colorHighlight);
    PrintAt(5, 48, "#  field name  length", ca.colorNormal);
    PrintAt(6, 45, kSeparator28, ca.colorHighlight);
    PrintAt(17, 46, "\x10 PgUp or PgDn to scroll \x11", ca.colorHighlight);
    PrintAt(3, 51, "New Output File", ca.colorPrompt);
    ShowSlots();
}

// Called on each turn of the FieldSelection loop, because DefineNewField clears and reuses these
// rows. Alt-N is offered for a clone alone, matching the end key that FieldSelection adds.
void SelectionPrompts() {
    ClearRow(21);
    ClearRow(22);
    PrintAt(21, 12, "Enter field numbers to be included in the new file", ca.colorPrompt);
    PrintAt(22, 21, "( can be a range such as  1-10 )", ca.colorNormal);
    ClearRow(25);
    if (st.target == Target::Clone)
        StatusLine("<Alt-N> Define new field         <F10> finished", 29);
    else
        StatusLine("<F10> finished", 33);
}

void DrawFieldSelection() {
    SetNormalColors();
    PrintAt(1, 31, Title(st.target), ca.colorPrompt);
    DrawCurrentFieldBox(8, 26, true);
    DrawSlotBox();
    SelectionPrompts();
}

// Alt-N: a new empty text field for the clone. false when cancelled.
bool DefineNewField() {
    // Takes over the prompt rows of the field selection. They need no repair on the way out, even
    // after Esc, as the caller's loop draws its prompts again.
    for (int r = 21; r <= 25; ++r) ClearRow(r);
    PrintAt(21, 12, "Enter Name for Field", ca.colorPrompt);
    std::string name;
    for (;;) {
        const int key = RunEntry(TextEntry(22, 16, 12, exch::NewLayout::NameCharacters()));
        if (key == ca.keyEsc) return false;
        name = ca.entryText;
        // The trimmed copy only tests for a name made of blanks; the name itself goes on as it was
        // typed.
        std::string trimmed;
        TrimBoth(name, trimmed);
        if (!trimmed.empty()) break;
        Beep();
    }
    PrintAt(21, 54, "Field Length", ca.colorPrompt);
    int length = 0;
    // Repeats until the length lies between 1 and kMaxFieldLength. Esc here gives up the name too,
    // since nothing is added to the layout before both answers are in.
    for (;;) {
        const int key = RunEntry(NumberEntry(22, 58, 3));
        if (key == ca.keyEsc) return false;
        if (ca.entryText.empty()) {
            Beep();
            continue;
        }
        length = int(ca.entryValue);
        if (length >= 1 && length <= exch::kMaxFieldLength) break;
        Beep();
    }
    // There is room for the slot: FieldSelection leaves as soon as the layout is full, before it
    // reads a key.
    st.layout.AddNewField(name, length, ca.typeText);
    ClearRow(21);
    ClearRow(22);
    return true;
}

// New slots are added at the end, so the last page shows them. The current fields are redrawn as
// well because their X marks may have changed.
void ShowLastSlotPage() {
    st.slotPage = SlotPages();
    ShowCurrentFields(true);
    ShowSlots();
}

// The field-selection screen; keep holds the slots chosen before.
Next FieldSelection(bool keep) {
    // StartExport passes false the first time and true when the user comes back from a later
    // question, so going back does not lose the chosen slots.
    if (!keep) st.layout.Reset(ca.fieldCount);
    st.fieldPage = 1;
    st.slotPage = 1;
    DrawFieldSelection();
    DbLayout db = LayoutFromCommonArea();
    for (;;) {
        // Tested before a key is read, so filling the last slot moves on by itself. Coming back
        // with a full layout also goes straight forward again.
        if (st.layout.Full()) return Next::Forward;
        SelectionPrompts();
        EntryRequest r = TextEntry(23, 64, 7, ca.digitChars + "-");
        if (st.target == Target::Clone) r.extraEndKeys = {ca.keyAltN};
        const int key = RunEntry(r);
        const std::string text = ca.entryText;
        if (st.target == Target::Clone && key == ca.keyAltN) {
            DefineNewField();
            ShowLastSlotPage();
            continue;
        }
        // Esc works in two stages: with slots chosen it empties the list and starts the screen
        // afresh, and with none it leaves for the menu.
        if (key == ca.keyEsc) {
            if (st.layout.Count() == 0) {
                st.layout.Reset(ca.fieldCount);
                return Next::Menu;
            }
            st.layout.Reset(ca.fieldCount);
            st.fieldPage = st.slotPage = 1;
            DrawFieldSelection();
            continue;
        }
        if (key == ca.keyEnter && text.empty()) return st.layout.Count() == 0 ? Next::Menu : Next::Forward;
        if (key == ca.keyF10) {
            // Fields typed before F10 are taken too rather than lost.
            std::vector<int> typed;
            // Text that does not parse is dropped here without a beep, and the slots chosen
            // earlier still count. The inner loop stops at the first field that cannot be added.
            if (!text.empty() && exch::ParseFieldEntry(text, ca.fieldCount, typed))
                for (int f : typed)
                    if (!st.layout.AddField(db, f)) break;
            return st.layout.Count() == 0 ? Next::Menu : Next::Forward;
        }
        // The arrow keys turn the pages of the current fields, while PgUp and PgDn below turn
        // those of the new file.
        if (key == ca.keyUp) {
            if (st.fieldPage < FieldPages()) ++st.fieldPage;
            ShowCurrentFields(true);
            continue;
        }
        if (key == ca.keyDown) {
            if (st.fieldPage > 1) --st.fieldPage;
            ShowCurrentFields(true);
            continue;
        }
        if (key == ca.keyPgDn || key == ca.keyPgUp) {
            if (key == ca.keyPgDn && st.slotPage < SlotPages()) ++st.slotPage;
            if (key == ca.keyPgUp && st.slotPage > 1) --st.slotPage;
            ShowSlots();
            continue;
        }
        std::vector<int> fields;
        if (!exch::ParseFieldEntry(text, ca.fieldCount, fields)) {
            Beep();
            continue;
        }
        // Fields are added in the order typed, so 5-3 gives slots for 5, 4 and 3, and a field
        // entered twice gets two slots. When the layout fills up, the rest of the range is dropped
        // and the test at the top of the loop goes forward.
        for (int f : fields) {
            st.layout.AddField(db, f);
            ShowLastSlotPage();
            if (st.layout.Full()) break;
        }
    }
}

// The length question and the length changes. Back: to the field selection.
Next LengthChanges() {
    // Each turn begins with the Y/N question. Esc while changing lengths comes back to it instead
    // of leaving the step.
    for (;;) {
        // With every slot taken the field selection has nothing to go back to.
        const char answer =
            AskChoice({.ask = {.box = {12, 20, 40, 3, ca.colorAlertFrame, ca.trueValue, true},
                               .question = {13, 23, "Change length of any fields (Y/N)?", ca.colorEmphasis},
                               .defaultAnswer = "N",
                               .answerColumn = 58},
                       .letters = "YN",
                       .defaultKeys = {ca.keyEnter},
                       .endKeys = st.layout.Full() ? std::vector<int>{} : std::vector<int>{ca.keyEsc}});
        if (answer == '\0') return Next::Back;
        if (answer == 'N') return Next::Forward;
        SetNormalColors();
        st.slotPage = 1;
        DrawSlotBox();
        PrintAt(1, 31, "Change Field Lengths", ca.colorPrompt);
        bool restart = false;
        while (!restart) {
            ClearRow(25);
            StatusLine("Enter Number of Field to Change       or <F10> when finished", 10);
            const int key = RunEntry(NumberEntry(25, 43, 3));
            if (key == ca.keyEsc) {
                restart = true;
                break;
            }
            // Enter on an empty or zero number finishes just as F10 does; this test must precede
            // the range check, which would beep at 0.
            if (key == ca.keyF10 || (key == ca.keyEnter && int(ca.entryValue) == 0)) return Next::Forward;
            if (key == ca.keyPgDn || key == ca.keyPgUp) {
                if (key == ca.keyPgDn && st.slotPage < SlotPages()) ++st.slotPage;
                if (key == ca.keyPgUp && st.slotPage > 1) --st.slotPage;
                ShowSlots();
                continue;
            }
            const int n = int(ca.entryValue);
            if (n < 1 || n > st.layout.Count()) {
                Beep();
                continue;
            }
            // Brings the slot into view before its length is edited, as the entry is made on the
            // slot's own line.
            st.slotPage = (n - 1) / 10 + 1;
            ShowSlots();
            Slot& slot = st.layout.slots[size_t(n - 1)];
            // Lines start at row 7, ten to a page. Slot 21 is first on page 3, row 7; slot 20 has
            // remainder 0 and is last on page 2, so it is counted as 10 and gets row 16.
            const int row = (n % 10 == 0 ? 10 : n % 10) + 6;
            PrintAt(22, 28, "Enter new length for Field", ca.colorPrompt);
            for (;;) {
                const int k = RunEntry(StartingWith(NumberEntry(row, 64, 3), std::to_string(slot.length)));
                if (k == ca.keyEsc) {
                    restart = true;
                    break;
                }
                const int len = int(ca.entryValue);
                // A length out of range is asked again, starting from the slot's present length.
                // The upper limit depends on the slot's type.
                if (len < 1 || len > exch::MaxSlotLength(slot, ca.typeNumeric)) continue;
                // Goes straight into the layout, so a later Esc does not undo lengths already
                // entered.
                slot.length = len;
                std::string shown = std::to_string(len);
                // Pads on the left to three places, 5 becoming two blanks and a 5, so that it
                // covers the old digits. The min keeps the unsigned subtraction from wrapping
                // round for a longer text.
                shown.insert(0, 3 - std::min<size_t>(3, shown.size()), ' ');
                PrintAt(row, 64, shown, ca.colorInfo);
                break;
            }
        }
    }
}

// The special mail-merge file as the answers so far make it: two fields
// with the separator between them on a line, or (column) one a line.
std::vector<ScreenText> SampleLines(bool column) {
    // A blank stands in for each quote, so an item is 16 characters either way. From column 15 the
    // separator then falls at 31, right above the first mark.
    const std::string q = st.answers.quotes ? "\"" : " ";
    const std::string item = q + "field contents" + q;
    if (!column)
        return {{7, 15, item + st.separator + item, ca.colorInfo}, {8, 31, "\x18", ca.colorInfo}, {8, 48, "\x18", ca.colorInfo}};
    // The order matters: the blanks wipe the one-line sample from row 7 before its single item is
    // drawn. The 38 blanks after the item on row 8 cover both marks left there.
    return {{7, 15, std::string(55, ' '), ca.colorInfo},
            {6, 15, item, ca.colorInfo},
            {7, 15, item, ca.colorInfo},
            {8, 15, item + std::string(38, ' '), ca.colorInfo}};
}

void DrawSample(bool column) {
    for (const ScreenText& t : SampleLines(column)) ShowText(t);
}

// Built anew for each asking, since both the sample and the text show the present separator.
ChoiceQuestion SeparatorAsked() {
    ChoiceQuestion q;
    q.ask.box = {5, 9, 61, 5, ca.colorInfo, ca.trueValue, true};
    q.more = SampleLines(false);
    int col = 11;
    // Each part starts where the last one ended. The first has 40 characters, so a one-character
    // separator in its brackets starts at column 51 and the next text at 54.
    for (const std::string& part : {std::string("Delimiter between fields is currently a "), "<" + st.separator + ">"}) {
        q.more.push_back({12, col, part, ca.colorPrompt});
        col += int(part.size());
    }
    q.more.push_back({12, col, " ...O.K. ", ca.colorNormal});
    // The 9 is the length of the text just before it, so a change to that text must change this
    // too.
    q.ask.question = {12, col + 9, "(Y/N)?", ca.colorPrompt};
    q.ask.defaultAnswer = "Y";
    q.ask.answerColumn = 77;
    q.letters = "YN";
    q.defaultKeys = {ca.keyEnter};
    q.endKeys = {ca.keyEsc};
    return q;
}

// The separator question; Menu on Esc.
Next SeparatorQuestion() {
    // Goes round until the separator shown is accepted with Y.
    for (;;) {
        const char answer = AskChoice(SeparatorAsked());
        if (answer == '\0') return Next::Menu;
        if (answer == 'Y') return Next::Forward;
        PrintAt(14, 25, "Enter new separator character", ca.colorPrompt);
        PrintAt(12, 77, "N", ca.colorAnswer);
        SetCursor(12, 77);
        GetKey(ca.keyCode, ca.keyText);
        // Stored at once and then shown in the question again for confirmation. Esc at that point
        // returns Menu but keeps the new character, and StartExport copies it into the answers.
        st.separator = ca.keyText;
    }
}

// A question of the special mail-merge form on its row, Y its default
// answer at answerColumn.
QuestionBox MergeQuestion(int row, int column, const std::string& text, int answerColumn) {
    return {.box = kNoBox, .question = {row, column, text, ca.colorPrompt}, .defaultAnswer = "Y", .answerColumn = answerColumn};
}

// The special mail-merge questions. Menu on Esc at the separator.
Next MailMergeQuestions() {
    for (;;) {
        // Set before the sample is drawn, so that each restart shows the quotes again, in line
        // with the default answer Y.
        st.answers.quotes = true;
        if (SeparatorQuestion() == Next::Menu) return Next::Menu;
        const bool quotes = AskYesNo(MergeQuestion(14, 23, "Place quotes around the fields (Y/N)", 60), true);
        // The bool from AskYesNo cannot tell Esc from an answer, so the key itself is looked at.
        // Going round again returns to the separator question.
        if (ca.keyCode == ca.keyEsc) continue;
        if (!quotes) {
            st.answers.quotes = false;
            PrintAt(14, 60, "N", ca.colorAnswer);
            DrawSample(false);
        }
        bool restart = false;
        // Two questions take turns here: N to the same line asks about different lines, and N to
        // that returns to the first. Only a Y or Esc gets out.
        for (;;) {
            ClearRow(16);
            const bool sameLine = AskYesNo(
                MergeQuestion(16, 6, "Do you want all fields from the same record on the same line (Y/N)?", 77), true);
            if (ca.keyCode == ca.keyEsc) {
                restart = true;
                break;
            }
            if (sameLine) {
                st.answers.oneLine = true;
                break;
            }
            DrawSample(true);
            // Wipes the end of the first question from column 53 on, so that its beginning, up to
            // "on", also serves the shorter question printed there.
            PrintAt(16, 53, std::string(20, ' '), ca.colorPrompt);
            const bool differentLines = AskYesNo(MergeQuestion(16, 53, "different lines (Y/N)?", 77), true);
            if (ca.keyCode == ca.keyEsc) {
                restart = true;
                break;
            }
            if (differentLines) {
                st.answers.oneLine = false;
                // With one field a line the question about blanks is skipped, and this settles it.
                st.keepBlanks = false;
                return Next::Forward;
            }
            // Removes the column sample, 16 characters on row 6 and 54 on row 8. This comes before
            // DrawSample because that puts its marks on row 8 and leaves row 6 alone.
            PrintAt(6, 15, std::string(16, ' '), ca.colorNormal);
            PrintAt(8, 15, std::string(54, ' '), ca.colorNormal);
            DrawSample(false);
        }
        // The flag is needed because a continue inside the inner loop would only repeat the inner
        // questions.
        if (restart) continue;
        const char blanks = AskChoice(
            {.ask = MergeQuestion(18, 13, "Do you want leading and trailing blanks removed (Y/N)?", 77),
             .letters = "YN",
             .defaultKeys = {ca.keyEnter},
             .endKeys = {ca.keyEsc},
             .beep = false});
        if (blanks == '\0') continue;
        // The question asks about removing blanks and the field says to keep them, so the answer
        // is turned round: N gives true.
        st.keepBlanks = blanks == 'N';
        return Next::Forward;
    }
}

// A question of the file's form in a box, its default answer after it.
// A Y/N question alone on the screen; keys that do not answer are ignored.
char BoxQuestion(const std::string& q, const char* answer, std::vector<int> endKeys) {
    return AskChoice({.ask = {.box = {10, 10, 60, 3, ca.colorHighlight, ca.trueValue, true},
                              .question = {11, 13, q, ca.colorInfo},
                              .defaultAnswer = answer,
                              .answerColumn = 13 + int(q.size())},
                      .letters = "YN",
                      .defaultKeys = {ca.keyEnter},
                      .endKeys = std::move(endKeys),
                      .beep = false});
}

// CSV: a byte order mark for the spreadsheets that want one; Esc goes
// back to the field selection.
Next ByteOrderMarkQuestion() {
    const char answer = BoxQuestion("Begin the file with a byte order mark <Y>es or <N>o ", "N", {ca.keyEsc});
    if (answer == '\0') return Next::Back;
    st.answers.byteOrderMark = answer == 'Y';
    return Next::Forward;
}

// No end keys are passed, so Esc is ignored and there is no way back from this question;
// StartExport accordingly has no result to test.
void DifQuestion() {
    st.answers.headings = BoxQuestion("Column Headings included in the file <Y>es or <N>o ", "Y", {}) == 'Y';
}

void DrawRecordSelection() {
    SetNormalColors();
    PrintAt(1, 33, "Record Selection", ca.colorPrompt);
    // DrawCurrentFieldBox shows the page held in st, which the field selection may have left
    // further on.
    st.fieldPage = 1;
    DrawCurrentFieldBox(4, 22, false);
    ShowScreenLines();
    PrintAt(24, 2, "Select all records where:", ca.colorNormal);
}

// The selection formula; Back on Esc.
Next RecordSelection() {
    DrawRecordSelection();
    for (;;) {
        // Starts with the last text entered, so going back and returning does not lose it. The
        // text may be 250 characters long, edited through a window of 50.
        EntryRequest r = StartingWith(TextEntry(24, 28, 250, ca.digitChars + ca.letterChars + ca.punctChars + "\",\\ ~"),
                                      st.formulaText.empty() ? "ALL" : st.formulaText);
        r.window = 50;
        const int key = RunEntry(r);
        if (key == ca.keyEsc) return Next::Back;
        // Kept before it is compiled, so that a formula with an error comes back for correction.
        st.formulaText = ca.entryText;
        std::string trimmed;
        TrimBoth(st.formulaText, trimmed);
        // ALL is accepted in upper or lower case with blanks around it, and removes a formula left
        // from an earlier answer.
        if (UpperAscii(trimmed) == "ALL") {
            st.selection.reset();
            return Next::Forward;
        }
        FormulaPtr compiled;
        std::string message;
        // A result of 0 means the formula was accepted. It is compiled into a local pointer, so
        // st.selection is not touched by one that fails.
        if (CompileFormula(st.formulaText, FormulaContext::ExportSelection, compiled, message) == 0) {
            st.selection = compiled;
            return Next::Forward;
        }
        std::string text = message.empty() ? " Formula Error, please re-enter" : message + " ";
        const int room = 79 - int(ca.continueText.size());
        if (int(text.size()) > room) text.resize(size_t(std::max(room, 0)));
        ShowErrorMessage(text);
    }
}

bool SameOpenFile(const std::string& name) {
    const std::string a = UpperAscii(name), b = UpperAscii(ca.dataFileName);
    // Compares without case and only over the shorter name's length, so STOCK and STOCK.DTA count
    // as the same file.
    const size_t n = std::min(a.size(), b.size());
    if (a.compare(0, n, b, 0, n) == 0) return true;
    // Nothing of the open database is written over, whatever the name looks like.
    return IsFileOfCurrentDatabase(name);
}

// The file-name question; Back on Esc. Sets st.outputName (and for a clone
// the header and index names).
Next FileName() {
    for (;;) {
        SetNormalColors();
        BoxInColor(10, 10, 60, 6, ca.colorHighlight);
        PrintAt(11, 27, "Enter file name for new file", ca.colorInfo);
        const bool clone = st.target == Target::Clone;
        PrintAt(12, 14,
                std::string("May include drive, ") +
                    (clone ? "and path. (Extension will be " : "path and extension (default: ") +
                    DefaultExtension(st.target) + ")",
                ca.colorHighlight);
        // "." stays for a clone too: without it "./NEW" or "..\\NEW" would
        // lose their dots and name another directory, the root for "./NEW".
        const int key = RunEntry(FileNameEntry(14, 21, 40));
        if (key == ca.keyEsc) return Next::Back;
        std::string typed;
        TrimBoth(ca.entryText, typed);
        if (typed.empty()) continue;
        std::vector<std::string> names;
        if (clone) {
            // A name typed with one of the three extensions means the database.
            const std::string named = DatabaseBaseOf(typed);
            std::string base = plat::HasDirectoryPart(named) ? named : ca.dataPath + named;
            st.outputName = base + ".DTA";
            st.headerName = base + ".HDR";
            st.indexName = base + ".IDX";
            names = {st.outputName, st.headerName, st.indexName};
        } else {
            st.outputName = ExportFileName(typed, st.target, ca.dataPath);
            names = {st.outputName};
        }
        std::string existing;
        bool refused = false;
        // The loop goes on after the first existing file, because a later one may belong to the
        // open database, and that refusal outranks the overwrite question. Only the first is named
        // in the question.
        for (const auto& n : names) {
            if (!Exists(n)) continue;
            if (SameOpenFile(n)) {
                refused = true;
                break;
            }
            if (existing.empty()) existing = n;
        }
        if (refused) {
            SameAsCurrentFileNotice();
            continue;
        }
        if (existing.empty()) return Next::Forward;
        const std::string shown = NameTail(existing, 30) + " exists...Overwrite (Y/N)? ";
        // The extra 1 counts the answer, which stands right after the text, so both are centred
        // together.
        const int col = CentreColumn41(int(shown.size()) + 1);
        ChoiceQuestion q;
        q.ask.box = {18, 5, 70, 3, ca.colorAlertFrame, ca.trueValue};
        q.ask.question = {19, col, shown, ca.colorEmphasis};
        // Enter alone means N and asks for another name, so overwriting takes a deliberate Y.
        q.ask.defaultAnswer = "N";
        q.ask.answerColumn = col + int(shown.size());
        q.letters = "YN";
        q.defaultKeys = {ca.keyEnter};
        q.beep = false;
        // The old file stays until the new one is complete.
        if (AskChoice(q) == 'Y') return Next::Forward;
    }
}

}  // namespace

// Opens the separator question to callers outside these set-up steps. False means Esc, though a
// separator typed before it stays in st.
bool AskSeparator() { return SeparatorQuestion() != Next::Menu; }

const char* DefaultExtension(Target t) {
    switch (t) {
        case Target::Clone: return ".DTA";
        case Target::Regular: return ".WS";
        case Target::Special: return ".MM";
        case Target::WordPerfect: return ".WP";
        case Target::Dif: return ".DIF";
        case Target::Fixed: return ".FIX";
        case Target::TextEditor: return ".SDF";
        case Target::Csv: return ".CSV";
    }
    return "";
}

std::string ExportFileName(const std::string& typed, Target t, const std::string& dataPath) {
    std::string name = typed;
    // Only a dot among the last four characters, and after any backslash there, counts as an
    // extension. REPORT.TXT is kept, REPORT gets the default, and so does ..\AB, whose dot belongs
    // to the directory.
    const std::string tail = name.size() > 4 ? name.substr(name.size() - 4) : name;
    const size_t dot = tail.rfind('.');
    const size_t slash = tail.rfind('\\');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (!hasExtension) name += DefaultExtension(t);
    // A name with a backslash, colon or slash already says where it goes; any other is put in the
    // data directory.
    if (name.find('\\') == std::string::npos && name.find(':') == std::string::npos &&
        name.find('/') == std::string::npos)
        name = dataPath + name;
    return name;
}

void StartExport(Target target) {
    st.target = target;
    // Answers from an earlier export are cleared, but the separator lives in st and carries over.
    st.answers = exch::ExportAnswers{};
    st.answers.separator = st.separator;
    bool keep = false;
    for (;;) {
        if (FieldSelection(keep) == Next::Menu) return;
        keep = true;
        if (target == Target::Clone || target == Target::Fixed || target == Target::TextEditor ||
            target == Target::Csv) {
            // Back returns to the field selection, where keep is now true and the slots survive.
            if (LengthChanges() == Next::Back) continue;
            if (target == Target::Csv && ByteOrderMarkQuestion() == Next::Back) continue;
        } else if (target == Target::Dif) {
            DifQuestion();
        } else if (target == Target::Special) {
            if (MailMergeQuestions() == Next::Menu) return;
        }
        // Esc at the file name asks for the record selection again; Esc there breaks out to the
        // field selection.
        for (;;) {
            if (RecordSelection() == Next::Back) break;
            // A name the platform refuses (RunExport false) asks for the name again.
            bool ran = false;
            while (!ran && FileName() == Next::Forward) {
                // Copied just before each run, as the questions leave these two in st and not in
                // the answers.
                st.answers.separator = st.separator;
                st.answers.keepBlanks = st.keepBlanks;
                // This target has no questions of its own, so its form is fixed here.
                if (target == Target::Regular) {
                    st.answers.quotes = true;
                    st.answers.oneLine = true;
                }
                ran = RunExport();
            }
            if (ran) return;
        }
    }
}

}  // namespace kx::cexp
