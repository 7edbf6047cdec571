/*
 * Shows the Record Selection screen, where the user types the condition for the records to print
 * beside a paged window of the database's fields, and reports formula errors on row 25.
 * ShowSelectionScreen takes the previous condition in text, writes the new one back there and
 * returns the key that ended the entry.
 */
#include "report/selection_screen.h"

#include <algorithm>
#include <cmath>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/screens.h"

namespace kx::rpt {

namespace {

FieldList SelectionFieldList() {
    FieldList list;
    list.firstRow = 7;
    list.column = 5;
    list.perPage = 10;
    list.blankWidth = 21;
    list.count = ca.fieldCount;
    return list;
}

int CentreColumn40(int length) { return std::max(1, CentredOn(40, length)); }

}  // namespace

void ShowFieldPage(int offset) { kx::ShowFieldPage(SelectionFieldList(), offset); }

int ShowSelectionScreen(std::string& text) {
    SetNormalColors();
    PrintAt(1, 33, "Record Selection", ca.colorPrompt);
    // The shared page state has to agree with the first page drawn by ShowFieldPage(0) below.
    ca.fieldPage = 1;
    ca.fieldPageOffset = 0;
    BoxInColor(4, 3, 23, 14, ca.colorHighlight, ca.framedDialogs);
    PrintAt(5, 6, "#  field name  len", ca.colorInfo);
    PrintAt(6, 3, "\xC7" + std::string(23, '\xC4') + "\xB6", ca.colorHighlight);
    PrintAt(17, 8, " PgUp and PgDn ", ca.colorHighlight);
    const std::string& file = ca.dataFileName;
    const std::string tail = file.size() > 30 ? file.substr(file.size() - 30) : file;
    PrintAt(3, CentreColumn40(int(tail.size())), tail, ca.colorPrompt);
    // The page handler gets a pointer to this list, so it is static to outlive the call; assigning
    // it separately refreshes the field count each time.
    static FieldList list;
    list = SelectionFieldList();
    ShowFieldPage(0);
    ShowScreenLines();
    PrintAt(24, 2, "Print all Records where:", ca.colorNormal);

    EntryRequest r;
    r.row = 24;
    r.column = 27;
    r.maxLength = 250;
    r.window = 50;
    r.moreColor = ca.colorNormal;
    r.allowed = ca.digitChars + ca.letterChars + ca.punctChars + "\", \\~";
    r.keepText = true;
    // An empty or all-blank condition is offered as ALL.
    r.text = text.find_first_not_of(' ') == std::string::npos ? std::string("ALL") : text;
    r.paging = true;
    r.pageHandler = PageThrough(&list);
    const int key = RunEntry(r);
    // text is overwritten whatever key ended the entry, so the caller has to check the returned
    // key.
    TrimRight(ca.entryText, text);
    return key;
}

void ShowFormulaError(const std::string& message, int number) {
    PrintAt(25, 1, std::string(79, ' '), ca.colorNormal);
    std::string text = message;
    if (text.empty()) text = "Formula Error " + std::to_string(number) + ",";
    text += ca.continueText;
    // The cut comes after the continue prompt is added, so the limit covers both together.
    if (text.size() > 78) text.resize(78);
    PrintAt(25, CentreColumn40(int(text.size())), text, ca.colorError);
    int code = 0;
    std::string key;
    GetKey(code, key);
    PrintAt(25, 1, std::string(79, ' '), ca.colorNormal);
}

}  // namespace kx::rpt
