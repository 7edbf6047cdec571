// The Sort Section screen and the dialogue that fills the sort levels.
#include <algorithm>
#include <cstdio>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/getchar4.h"
#include "common/ui/screens.h"
#include "common/db/textnumber.h"
#include "common/suite/transfer.h"
#include "platform/screen.h"
#include "sort/sortengine.h"
#include "sort/sortscreens.h"

namespace kx::csort {

namespace {

// Leaves the dialogue for a new specification.
struct NewSpecification {};

// What AskField can report. RecordNumberOrder and FinishNoSort come back only while level 1 is
// being asked, EndOfSpecification only from level 2 on, so a specification ended that way has at
// least one level. Chosen is the one answer that also sets the field number.
enum class FieldAnswer { Chosen, RecordNumberOrder, FinishNoSort, EndOfSpecification };

constexpr const char* kHeading =
    "   fields           sort level          position            type                ";

// Clamps f so that an index outside 0..kMaxFields still lands on a slot. Slot 0 holds the text of
// the record number, slots from 1 on those of the fields.
std::string& SortText(int f) { return sortState.fieldSortText[size_t(std::clamp(f, 0, kMaxFields))]; }

// The sort texts are cleared and the page set back to 1 before DrawSortSection, because it prints
// both. Otherwise levels of an abandoned specification would still show.
void BeginSpecification() {
    for (auto& t : sortState.fieldSortText) t.clear();
    SetNormalColors();
    ca.fieldPageOffset = 0;
    ca.fieldPage = 1;
    DrawSortSection();
    sortState.specLevel = 1;
}

void Redraw() {
    SetNormalColors();
    DrawSortSection();
}

// Loops twice: the inner loop reads again after a number out of range, leaving the prompt as it
// is. Setting askAgain drops to the outer loop, which clears row 25 and prints the prompt anew.
FieldAnswer AskField(int& field) {
    for (;;) {
        ClearRow(25);
        std::string prompt = levelLabel[size_t(sortState.specLevel)] + " Field number to sort on           ";
        PrintAt(25, 20, prompt, ca.colorNormal);
        if (sortState.specLevel > 1) {
            PrintAt(25, 20 + int(prompt.size()), "or ", ca.colorNormal);
            PrintAt(25, 23 + int(prompt.size()), "<F10>", ca.colorPrompt);
        }
        bool askAgain = false;
        while (!askAgain) {
            RunEntry(NumberEntry(25, 55, 3));
            const std::string text = ca.entryText;
            int key = ca.keyCode;
            // Tested before the keys, so a typed 0 counts whichever key ended the entry. At level
            // 1 it means plain record number order. Later it becomes a last level on the record
            // number.
            if (text == "0") {
                if (sortState.specLevel == 1) return FieldAnswer::RecordNumberOrder;
                field = 0;
                return FieldAnswer::Chosen;
            }
            if (key == ca.keyEsc) {
                if (sortState.specLevel == 1) return FieldAnswer::FinishNoSort;
                throw NewSpecification{};
            }
            // Page and offset move together, keeping fieldPageOffset at 20 * (fieldPage - 1). On
            // the first or last page the key changes nothing and the question is asked again.
            if (key == ca.keyPgDn || key == ca.keyPgUp) {
                if (key == ca.keyPgDn && ca.fieldPage < ca.fieldPageCount) {
                    ++ca.fieldPage;
                    ca.fieldPageOffset += 20;
                    Redraw();
                } else if (key == ca.keyPgUp && ca.fieldPage > 1) {
                    --ca.fieldPage;
                    ca.fieldPageOffset -= 20;
                    Redraw();
                }
                askAgain = true;
                continue;
            }
            bool ends = key == ca.keyF10 || text.empty();
            if (ends && sortState.specLevel == 1) {
                WarningBeep();
                askAgain = true;
                continue;
            }
            if (ends) return FieldAnswer::EndOfSpecification;
            int64_t f = RoundInt(ca.entryValue);
            if (f >= 0 && f <= ca.fieldCount) {
                field = int(f);
                return FieldAnswer::Chosen;
            }
            WarningBeep();
        }
    }
}

// Rows 3 to 22 hold the 20 fields of a page: field 1 is on row 3, field 20 on row 22, field 21 on
// row 3 of the next page. The record number has row 23 to itself.
int FieldRow(int f) {
    if (f == 0) return 23;
    return f % 20 == 0 ? 22 : f % 20 + 2;
}

// Turns to the page that holds the field before marking it. For field 45 the loop stops at page 3,
// since 60 is not below 45, and the offset becomes 40. Field 0 gives page 1.
void ShowChosenField(int f) {
    int page = 1;
    while (page < 6 && 20 * page < f) ++page;
    if (page != ca.fieldPage) {
        ca.fieldPage = page;
        ca.fieldPageOffset = 20 * (page - 1);
        Redraw();
    }
    std::string text = levelLabel[size_t(sortState.specLevel)] + std::string(10, ' ');
    PrintAt(FieldRow(f), 23, text, ca.colorPrompt);
    SortText(f) = text;
    if (f == 0) {
        PrintAt(23, 5, "RECORD NUMBER", ca.colorPrompt);
        SortText(0) = "RECORD NUMBER";
    }
}

// The portion typed as "a:b"; Esc starts a new specification.
void AskPortion(int f, int& first, int& length) {
    std::string& sortText = SortText(f);
    // When the portion is asked again, this cuts off the text FitPortion added last time. The
    // screen column is 23, so 17 characters put the portion at column 40.
    if (sortText.size() > 17) sortText.resize(17);
    ClearRow(25);
    PrintAt(25, 15, "Portion of field to sort (example  1:10)", ca.colorPrompt);
    RunEntry(StartingWith(TextEntry(25, 57, 7, ca.digitChars + ": "), "1:" + std::to_string(ca.fieldLength[f])));
    if (ca.keyCode == ca.keyEsc) throw NewSpecification{};
    std::string text = ca.entryText.substr(0, size_t(std::max(ca.entryLength, 0)));
    size_t colon = text.find(':');
    if (colon == std::string::npos) {
        first = 1;
        length = ca.fieldLength[f];
        return;
    }
    int64_t a = RoundInt(TextToNumber(text.substr(0, colon)));
    int64_t b = RoundInt(TextToNumber(text.substr(colon + 1)));
    // Swapped before the lower limit is applied, so 10:3 becomes first 3, length 8, and 0:5
    // becomes first 1, length 5.
    if (b < a) std::swap(a, b);
    a = std::max<int64_t>(a, 1);
    b = std::max<int64_t>(b, 1);
    length = int(b - a + 1);
    first = int(a);
}

// Fits the portion into the field. In a field of 24, first 20 with length 11 is cut to length 5,
// shown as 20 thru 24. A start past the end falls back to 1. The record number gets a key length
// of 4 whatever is shown.
void FitPortion(int f, int first, int length) {
    int fieldLen = ca.fieldLength[f];
    if (fieldLen < first) first = 1;
    if (first + length > fieldLen) length = fieldLen - first + 1;
    sortState.levelFirst[size_t(sortState.specLevel)] = first;
    sortState.levelKeyLength[size_t(sortState.specLevel)] = f == 0 ? 4 : length;
    std::string shown = NumberText(first) + " thru" + NumberText(first + length - 1);
    // Blank to column 58 as the field sort text does: a portion asked again
    // may be shorter than the one shown before.
    std::string cell = shown;
    if (cell.size() < 19) cell.resize(19, ' ');
    PrintAt(FieldRow(f), 40, cell, ca.colorPrompt);
    std::string& sortText = SortText(f);
    sortText += shown;
    // Padding to 36 characters makes the order text, appended later, start at column 59 when the
    // page is redrawn from column 23.
    if (sortText.size() < 36) sortText.resize(36, ' ');
}

// 1 ascending, 0 descending, -1 back to the portion question.
int AskOrder(bool portionAsked) {
    ClearRow(25);
    const char answer = AskChoice(
        {.ask = {.box = kNoBox,
                 .question = {25, 18, "Sort into <A>scending or <D>escending order?", ca.colorNormal, ca.colorPrompt},
                 .defaultAnswer = "A",
                 .answerColumn = 64},
         .letters = "AD",
         .defaultKeys = {ca.keyEnter},
         .endKeys = {ca.keyEsc}});
    // No letter was chosen. With a portion to go back to, -1 repeats that question; without one
    // the whole specification starts over.
    if (answer == '\0') {
        if (!portionAsked) throw NewSpecification{};
        return -1;
    }
    Click();
    return answer == 'A' ? orderAscending : orderDescending;
}

// Fills the arrays at the current specLevel but does not advance it; RunSpecification does that
// afterwards. Level 1 is also kept in ca as the last sort's field and order.
void DefineLevel(int f) {
    sortState.levelField[size_t(sortState.specLevel)] = f;
    if (sortState.specLevel == 1) ca.lastSortField = f;
    ShowChosenField(f);
    bool portionAsked = f > 0 && ca.fieldType[f] < ca.typeNumeric;
    int order;
    do {
        int first = 1, length = ca.fieldLength[f];
        if (portionAsked) AskPortion(f, first, length);
        FitPortion(f, first, length);
        order = AskOrder(portionAsked);
    } while (order < 0);
    sortState.levelOrder[size_t(sortState.specLevel)] = order;
    std::string orderText = order == orderAscending ? "Ascending " : "Descending";
    PrintAt(FieldRow(f), 59, orderText, ca.colorPrompt);
    SortText(f) += orderText;
    if (sortState.specLevel == 1) ca.lastSortOrder = order;
}

}  // namespace

void DrawSortSection() {
    PrintAt(1, 36, "Sort Section", ca.colorPrompt);
    PrintAt(2, 1, kHeading, ca.colorHeading);
    // Rows on this page. With 45 fields, page 3 gives 45 % 20 = 5, and page 2 gives 40 % 20 = 0,
    // which stands for a full 20. The second limit makes it 0 when there are no fields.
    int n = std::min(20 * ca.fieldPage, ca.fieldCount) % 20;
    if (n == 0) n = 20;
    n = std::min(n, ca.fieldCount - ca.fieldPageOffset);
    int numberColor = (ca.colorDosBack + 16 * ca.colorDosText) & 0xFF;
    for (int i = 1; i <= n; ++i) {
        int f = i + ca.fieldPageOffset;
        char number[16];
        std::snprintf(number, sizeof number, "%3d", f);
        PrintAt(i + 2, 1, number, numberColor);
        std::string name = ca.fieldName[size_t(f)];
        name.resize(12, ' ');
        PrintAt(i + 2, 4, " " + name, ca.colorNormal);
        PrintAt(i + 2, 23, SortText(f), ca.colorPrompt);
    }
}

SpecOutcome RunSpecification() {
    for (;;) {
        try {
            BeginSpecification();
            for (;;) {
                int f = 0;
                switch (AskField(f)) {
                    case FieldAnswer::RecordNumberOrder:
                        return SpecOutcome::RecordNumberOrder;
                    case FieldAnswer::FinishNoSort:
                        return SpecOutcome::Finish;
                    case FieldAnswer::EndOfSpecification:
                        sortState.levelCount = sortState.specLevel - 1;
                        plat::SetCursorVisible(false);
                        return SpecOutcome::Sort;
                    case FieldAnswer::Chosen:
                        break;
                }
                DefineLevel(f);
                // Advanced before the test below, so the count of levels is specLevel - 1 on both
                // ways to Sort. Nothing is asked after the record number, since no two records
                // share one.
                ++sortState.specLevel;
                ClearRow(23);
                ClearRow(24);
                if (f == 0 || sortState.specLevel > kMaxLevels) {
                    sortState.levelCount = sortState.specLevel - 1;
                    plat::SetCursorVisible(false);
                    return SpecOutcome::Sort;
                }
            }
        } catch (const NewSpecification&) {
            // start over
        }
    }
}

}  // namespace kx::csort
