// 4SUBS: the report program's menu and report-format list screens, the
// file notices and the boxes of the save dialogue.
#pragma once
#include <string>
#include <vector>

#include "common/ui/screens.h"

namespace kx::rpt {

// What a report format's name may hold: digits, letters, kNamePunctuation.
std::string NameCharacters();

// The Report Menu's choices in its order; edit and print again are offered
// only when reportWidth > 0.
enum ReportMenuChoice { kDesignNew, kChooseExisting, kEditCurrent, kPrintAgain, kSortIndex, kQuitAll };
std::vector<MenuItem> ReportMenuItems(int reportWidth);
// The Report Menu with items.
void ShowReportMenu(const std::vector<MenuItem>& items);

// Lists dataPath + "*.REP" (at most 90 names, sorted by character codes)
// into names (from index 1) and shows them in six columns of 15; with none,
// the no-formats message waits for a key. Returns the count.
int ShowFormatList(std::vector<std::string>& names);
// Screen place of list entry i (1..90): row and the column of its number.
int ListRow(int i);
int ListColumn(int i);
// The report number entry at row 23, column 74 (digits, two characters);
// Alt-E and Alt-R end it too. Returns the ending key.
int EnterReportNumber();

struct NameChoice {
    bool chosen = false;  // false: Esc
    int number = 0;       // list number of an existing report, 0 for a new one
    std::string name;     // upper-cased
};
// "Enter name of Report design": an existing name gives its number, another
// a new report with that name.
NameChoice EnterReportName(const std::vector<std::string>& names, int count);
// "Enter number of format to " + action at row 21; returns the ending key,
// the number in entryValue.
int EnterFormatNumber(const std::string& action);

// "Saving Report..." (kind 1) or "Loading Report..." in a box at row 15.
void ShowFileNotice(int kind);

// Save dialogue boxes. AskSave: "Save Report Format (Y/N)?" with "N";
// 'Y', 'N' (Enter and F10 too) or '\0' for Esc; other keys beep.
char AskSave();
// "Enter name for report format", pre-filled with current; false on Esc.
bool EnterFormatName(const std::string& current, std::string& name);
// The last 23 characters of the file name + " exists", "Overwrite (Y/N)?":
// true for Y.
bool AskOverwrite(const std::string& fileName);

}  // namespace kx::rpt
