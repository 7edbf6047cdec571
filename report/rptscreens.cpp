/*
 * Draws the report menu, the numbered list of report formats and the dialogues for naming, loading
 * and saving, and hands the user's answer back; acting on it is left to the caller. ShowFormatList
 * fills names and paints the framed list, and the number and name entries then write over that
 * same screen, so the list has to be shown first. Colours, key codes and the data path come from
 * the shared area ca.
 */
#include "report/rptscreens.h"

#include <algorithm>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/ui/readdir.h"
#include "common/ui/screens.h"
#include "common/suite/transfer.h"
#include "platform/screen.h"
#include "report/chain.h"
#include "report/crpt.h"

namespace kx::rpt {

namespace {

// Six columns of 15 rows give the 90 places; entry 91 would start a seventh column at 82, outside
// the frame that ends at column 79.
constexpr int kListRows = 15;
constexpr int kListMax = 90;

// The report name entry both the list and the save dialogue use.
NameEntry NameEntryAt(const std::string& prompt) {
    NameEntry n;
    n.prompt = {23, 27, prompt, ca.colorPrompt};
    n.entry = TextEntry(22, 37, kMaxNameLength, NameCharacters());
    return n;
}

}  // namespace

std::string NameCharacters() { return ca.digitChars + ca.letterChars + kNamePunctuation; }

std::vector<MenuItem> ReportMenuItems(int reportWidth) {
    // Without a report in memory the edit and print items stay in the vector with inMemory false,
    // so the positions keep matching ReportMenuChoice.
    const bool inMemory = reportWidth > 0;
    return {{"1D", {7, 25, "1 - Design a new Report", ca.colorEmphasis}},
            {"2C", {9, 25, "2 - Choose an existing Report", ca.colorEmphasis}},
            {"3E", {11, 25, "3 - Edit the current Report", ca.colorEmphasis}, inMemory},
            {"4P", {13, 25, "4 - Print the Report again", ca.colorEmphasis}, inMemory},
            {"5S", {16, 25, "5 - Sort the Index", ca.colorEmphasis}},
            {"0Q", {18, 25, "O - Quit all processing", ca.colorEmphasis}}};
}

void ShowReportMenu(const std::vector<MenuItem>& items) {
    // A run ended by an output failure also leads to the menu, so output still open is closed
    // before anything is drawn.
    CloseOutputFile();
    SetNormalColors();
    BoxInColor(1, 23, 31, 3, ca.colorFrameAlt, ca.framedDialogs);
    PrintAt(2, 34, "Report Menu", ca.colorHighlight);
    BoxInColor(5, 19, 39, 19, ca.colorAlertFrame, ca.framedDialogs);
    ShowMenuItems(items);
    BoxInColor(22, 55, 20, 3, ca.colorHighlight, ca.framedDialogs);
    PrintAt(23, 57, "<Esc> to Main Menu", ca.colorInfo);
    PrintAt(25, 34, "Selection  ", ca.colorPrompt);
    // ShowFileNotice hides the cursor and does not bring it back; the menu does.
    plat::SetCursorVisible(true);
}

// Entries fill a column downwards before the next one starts: entry 17 gets row 4 + 16 % 15 = 5
// and column 4 + 13 * (16 / 15) = 17.
int ListRow(int i) { return 4 + (i - 1) % kListRows; }
int ListColumn(int i) { return 4 + 13 * ((i - 1) / kListRows); }

int ShowFormatList(std::vector<std::string>& names) {
    int count = 0;
    // The empty element 0 is a filler, so the number shown beside a name is also its index.
    names.assign(1, std::string());
    ListFiles(ca.dataPath + "*.REP", names, count, ".REP");
    // The order of character codes, whatever order the directory gives.
    for (int i = 1; i <= count - 1; ++i)
        for (int j = 1; j <= count - i; ++j)
            if (names[size_t(j + 1)] < names[size_t(j)]) std::swap(names[size_t(j)], names[size_t(j + 1)]);

    SetNormalColors();
    PrintAt(1, 1, "\xDA" + std::string(77, '\xC4') + "\xBF", ca.colorNormal);
    for (int r = 2; r <= 23; ++r) {
        PrintAt(r, 1, "\xB3", ca.colorNormal);
        PrintAt(r, 79, "\xB3", ca.colorNormal);
    }
    PrintAt(24, 1, "\xC0" + std::string(77, '\xC4') + "\xD9", ca.colorNormal);
    if (count == 0) {
        PrintAt(12, 13, "There are no Report formats on this disk" + ca.continueText, ca.colorPrompt);
        int code = 0;
        GetKey(code, ca.keyText);
        return 0;
    }
    // Swaps the text and background colours: text 7 on background 1 becomes 1 + 16 * 7 = 113.
    const int reverse = ca.colorDosBack % 16 + 16 * (ca.colorDosText % 16);
    for (int i = 1; i <= std::min(count, kListMax); ++i) {
        std::string number = std::to_string(i);
        if (number.size() < 2) number.insert(0, 1, ' ');
        PrintAt(ListRow(i), ListColumn(i), number, reverse);
        PrintAt(ListRow(i), ListColumn(i) + 2, " " + names[size_t(i)], ca.colorPrompt);
    }
    PrintAt(2, 32, "Select a Report", ca.colorPrompt);
    PrintAt(23, 5, "Enter Number of Report to load or press <Enter> to define new Report", ca.colorPrompt);
    PrintHotkeyText("<Alt-E>rase format  <Alt-R>ename format  <Esc>", 25, 15, ca.colorNormal, ca.colorPrompt);
    return count;
}

int EnterReportNumber() { return RunEntry(NumberEntry(23, 74, 2, {ca.keyAltE, ca.keyAltR})); }

// Only the names from the disk are upper-cased for the comparison, so it relies on EnterName
// delivering upper case. The first match ends the search; without one, number stays 0.
NameChoice EnterReportName(const std::vector<std::string>& names, int count) {
    NameChoice choice;
    if (!EnterName(NameEntryAt("Enter name of Report design"), choice.name)) return choice;
    choice.chosen = true;
    // File names are found without regard to case, so names on the disk in
    // lower case are found too.
    for (int k = 1; k <= count && choice.number == 0; ++k)
        if (UpperAscii(names[size_t(k)]) == choice.name) choice.number = k;
    return choice;
}

int EnterFormatNumber(const std::string& action) {
    const std::string space(1, char(ca.keySpace));
    // The blanks start at column 2 to spare the left border, and those on row 23 wipe the list's
    // load prompt. On row 21 the fixed text fills columns 24 to 49 and the entry starts at 60,
    // which leaves ten columns for action.
    PrintAt(20, 2, std::string(76, space[0]), ca.colorPrompt);
    PrintAt(23, 2, std::string(77, space[0]), ca.colorPrompt);
    PrintAt(21, 24, "Enter number of format to " + action, ca.colorPrompt);
    return RunEntry(NumberEntry(21, 60, 2));
}

void ShowFileNotice(int kind) {
    BoxInColor(15, 30, 21, 3, ca.colorHighlight, ca.framedDialogs);
    plat::SetCursorVisible(false);
    PrintAt(16, 32, kind == 1 ? "Saving Report..." : "Loading Report...", ca.colorInfo);
}

char AskSave() {
    return AskChoice({.ask = {.box = {10, 25, 31, 3, ca.colorHighlight, -1, true},
                              .question = {11, 27, "Save Report Format (Y/N)?", ca.colorPrompt},
                              .defaultAnswer = "N",
                              .answerColumn = 53},
                      .letters = "YN",
                      .defaultKeys = {ca.keyEnter, ca.keyF10},
                      .endKeys = {ca.keyEsc}});
}

bool EnterFormatName(const std::string& current, std::string& name) {
    NameEntry n = NameEntryAt("Enter name for report format");
    // This prompt is one character longer than the other, so it starts one column earlier and both
    // end at column 53.
    n.prompt.column = 26;
    n.entry.keepText = true;
    n.entry.text = current;
    return EnterName(n, name);
}

bool AskOverwrite(const std::string& fileName) {
    // Any answer but 'Y' counts as a refusal, so the caller cannot tell a no from a cancelled
    // question.
    return AskChoice(OverwriteQuestion(fileName, {13, 23, 34, 4, ca.colorAlertFrame}, ca.colorEmphasis, "N")) == 'Y';
}

}  // namespace kx::rpt
