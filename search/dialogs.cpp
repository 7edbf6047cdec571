// The search program's dialogues: the shared questions, the field list
// windows, the comparison fields, the second database, the selection and
// the replacement list.
#include <algorithm>
#include <cstdio>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/ui/screens.h"
#include "search/csrch_screens.h"

namespace kx::csrch {

namespace {

// The columns match FieldLine: "#" and two blanks are the 3 positions of the number, "field name"
// and two blanks the 12 of the name, "length" the 6 of the length. A change of one needs the same
// change in the other.
const std::string kHeading = "#  field name  length";

// A negative count gives an empty string; turned into size_t without the max it would ask for a
// huge one.
std::string Blanks(int n) { return std::string(size_t(std::max(n, 0)), ' '); }

// The list numbers F10 ends as Enter does.
EntryRequest ListNumberEntry(int row, int column) { return NumberEntry(row, column, 3, {ca.keyF10}); }

// Both helpers read what the last entry left in the common area, so they must be asked before
// another entry is run.
bool EmptyEntry() { return ca.entryText.empty(); }
int EntryNumber() { return int(ca.entryValue); }

// The compare length: digits, and an "S" typed after them for a comparison
// by sound (one position more than the three digits, to hold it).
EntryRequest LengthEntry(int row, int column, int startingLength) {
    EntryRequest r = StartingWith(ListNumberEntry(row, column), std::to_string(startingLength));
    r.maxLength = 4;
    // The S is accepted at every position while typing; ReadLength refuses it anywhere but at the
    // end, so "5S" passes and "S5" or "5SS" does not.
    r.allowed += "Ss";
    return r;
}

// The length typed (fallback for none) and whether an S followed it; false
// for any other text.
bool ReadLength(int fallback, int& length, bool& sound) {
    // "12S" gives 12 by sound, "S" alone the fallback by sound, and an empty entry the fallback by
    // characters. A "0" comes back as a length too: the range is for the caller to check. length
    // is left as it was when the result is false.
    std::string t = ca.entryText;
    sound = !t.empty() && (t.back() == 'S' || t.back() == 's');
    if (sound) t.pop_back();
    if (t.find_first_not_of("0123456789") != std::string::npos) return false;
    length = t.empty() ? fallback : std::stoi(t);
    return true;
}

// A chosen field's marker, with "S" when it is compared by sound.
std::string Marker(const std::string& mark, bool sound) { return sound ? mark + "S" : mark; }

// f is the field number from 1, used directly as the index into the layout's fields and the
// markers. The fixed part takes 23 positions for the usual number and length (3 + 12 + 6 + 2
// blanks), and the marker gets what is left: 6 in a window 30 wide, 2 in one 26 wide.
std::string FieldLine(const FieldWindow& w, int f) {
    const FieldDef& d = w.layout->fields[size_t(f)];
    char buf[48];
    std::snprintf(buf, sizeof buf, "%-3d%-12.12s%6d  ", f, d.name.c_str(), d.length);
    std::string line = buf;
    const int room = w.width - 1;
    if (size_t(f) < w.marker.size()) {
        // A marker too long for the narrow windows ("10S") takes a blank before it.
        const std::string& m = w.marker[size_t(f)];
        // Width 26 gives room 25. With the 23 positions before it "10S" would need 26, so the line
        // is cut to 22 and the marker ends exactly at 25. At most the two blanks after the length
        // are given up, never a digit of it; a longer marker is cut by the last resize instead.
        if (line.size() + m.size() > size_t(room) && line.size() + m.size() <= size_t(room) + 2)
            line.resize(size_t(room) - m.size());
        line += m;
    }
    // The line always has the full room, so drawing it again also wipes a marker that has been
    // cleared or has become shorter.
    line.resize(size_t(room), ' ');
    return line;
}

// The FieldList the shared paging uses for a window.
FieldList ListOf(FieldWindow& w) {
    // Ten fields fill rows 7 to 16, between the separator on row 6 and the bottom of the box on
    // row 17.
    FieldList l;
    l.firstRow = 7;
    l.column = w.column + 2;
    l.perPage = 10;
    l.color = ca.colorInfo;
    l.blankWidth = w.width - 1;
    l.count = w.layout->FieldCount();
    // w is held by reference: a list made once shows markers set later, but it must not outlive
    // its window.
    l.line = [&w](int f) { return FieldLine(w, f); };
    return l;
}

// Pages a window by one in direction; false (and a beep) when there is none.
bool Page(FieldWindow& w, int direction) {
    // With 23 fields the offsets are 0, 10 and 20, and the step to 30 is refused. With exactly 20
    // fields the step to offset 20 is refused too, as it would show an empty page.
    const int next = w.offset + 10 * direction;
    if (next < 0 || next >= w.layout->FieldCount()) {
        WarningBeep();
        return false;
    }
    w.offset = next;
    ShowFieldWindowPage(w);
    return true;
}

// A function and not a constant, so the character sets are read from the common area when an entry
// is made and not while the program's static objects are being set up.
const std::string kAllowedFormula() {
    return ca.digitChars + ca.letterChars + ca.punctChars + " ,~\"";
}

// The file name without its directory, for a message.
std::string PlainName(const std::string& path) {
    // The colon counts as a separator as well, so a drive without a directory is cut off:
    // "C:LIST.TXT" gives "LIST.TXT".
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Opens the list file; false after the message that tells why it cannot be
// written (nothing is changed before the question is asked again). A list
// file that is one of the databases' files is refused as such.
bool ListFileOpened(const std::string& extension) {
    const std::string name = ca.dataPath + ca.databaseName + extension;
    // This has to come before OpenListFile: the finished list takes the place of a file of the
    // same name, which here would be a part of a database. The second database is looked at only
    // when it has been named.
    if (IsFileOfCurrentDatabase(name) || (!srch.second.base.empty() && IsFileOfDatabase(name, srch.second.base))) {
        ShowErrorMessage(kSameAsCurrentFile);
        return false;
    }
    try {
        OpenListFile(extension);
        return true;
    } catch (const SuiteError& e) {
        const int code = e.code();
        // Codes not named here end as "disk not ready". Exceptions other than SuiteError are not
        // caught and pass on to the caller.
        const char* cause = code == errPermissionDenied ? "write protected"
                            : code == errDiskFull       ? "disk full"
                            : code == errBadFileName || code == errFileNotFound || code == errPathNotFound ||
                                    code == errPathAccess
                                ? "bad file name"
                                : "disk not ready";
        WarningBeep();
        ShowErrorMessage("Can't write list file " + PlainName(name) + ": " + cause);
        return false;
    }
}

}  // namespace

// --- shared questions ---

bool AskOutput(const std::string& extension) {
    const ChoiceQuestion q{.ask = {.box = {5, 15, 50, 3, ca.colorHighlight, -1, true},
                                   .question = {6, 18, "Send list to: <S>creen, <P>rinter, or <D>isk?", ca.colorInfo},
                                   .defaultAnswer = "S",
                                   .answerColumn = 64},
                           .letters = "SPD",
                           .defaultKeys = {ca.keyEnter},
                           .endKeys = {ca.keyEsc}};
    // The loop comes round again only after a list file that could not be opened.
    for (;;) {
        switch (AskChoice(q)) {
            case 'S': srch.outputKind = outputScreen; return true;
            case 'P': srch.outputKind = outputPrinter; return true;
            case 'D':
                // The continue belongs to the for loop, so the question is asked again. outputKind
                // is set only after the file is open; a failed attempt leaves the earlier choice
                // standing.
                if (!ListFileOpened(extension)) continue;
                srch.outputKind = outputDisk;
                return true;
            default: return false;
        }
    }
}

void AskListFields() {
    AskInBox({.box = {10, 15, 50, 3, ca.colorHighlight},
              .question = {11, 17, "Print <A>ll fields or only <C>omparison fields ", ca.colorInfo},
              .defaultAnswer = "A",
              .answerColumn = 64});
    // There is no way to cancel here: Esc means the default, all fields, just as Enter does.
    srch.printAllFields = ca.keyCode == ca.keyEnter || ca.keyCode == ca.keyEsc || ca.keyText == "A";
    if (!srch.printAllFields) PrintAt(11, 64, "C", ca.colorAnswer);
}

bool AskDeleteDuplicates() {
    AskInBox({.box = {16, 10, 60, 3, ca.colorHighlight},
              .question = {17, 12, "Would you like to delete any duplicates <Y>es or <N>o", ca.colorInfo},
              .defaultAnswer = "N",
              .answerColumn = 66});
    // Esc leaves before deleteDuplicates is set, so the earlier value stays and the caller has to
    // go by the result.
    if (ca.keyCode == ca.keyEsc) return false;
    // Only an explicit Y turns deletion on; Enter and every other answer leave the duplicates in
    // place.
    srch.deleteDuplicates = ca.keyText == "Y";
    if (srch.deleteDuplicates) PrintAt(17, 66, "Y", ca.colorAnswer);
    return true;
}

bool AskAutomaticOrConfirm(bool replace) {
    // The selection and replacement entries leave text on these rows, which would otherwise stand
    // around or under the question's box.
    ClearRow(22);
    ClearRow(24);
    ClearRow(25);
    const std::string text = std::string(replace ? "Replace" : "Delete") + " <A>utomatically or <C>onfirm each change?";
    const char answer = AskChoice({.ask = {.box = {21, 14, 53, 3, ca.colorAlertFrame},
                                           .question = {22, 16, text, ca.colorInfo},
                                           .defaultAnswer = "C",
                                           .answerColumn = 66},
                                   .letters = "AC",
                                   .defaultKeys = {ca.keyEnter},
                                   .endKeys = {ca.keyEsc}});
    // Esc is the end key and comes back as a zero character, leaving confirmEach unchanged. Enter
    // gives the default C, so changes without a question need an explicit A.
    if (answer == '\0') return false;
    srch.confirmEach = answer == 'C';
    return true;
}

int ReadyNotice() {
    const bool printer = srch.outputKind == outputPrinter;
    // The printer reminder is a second line, which is why the box below is 4 rows high instead of
    // 3 when it is shown.
    std::vector<ScreenText> lines = {{11, 19, "Ready to start checking File" + ca.continueText, ca.colorInfo}};
    if (printer) lines.push_back({12, 29, "Be sure printer is ready", ca.colorInfo});
    return NoticeBox({10, 10, 60, printer ? 4 : 3, -1, -1, true}, lines);
}

// --- field list windows ---

void DrawFieldWindow(FieldWindow& w) {
    // Markers are indexed by field number, so there is one more than there are fields and element
    // 0 stays unused. The vector only grows: markers set earlier survive a redraw. The dialogues
    // index marker without a check and depend on this call having come first.
    if (w.marker.size() < size_t(w.layout->FieldCount() + 1)) w.marker.resize(size_t(w.layout->FieldCount() + 1));
    // The end of a long path is kept, since that is where the file name stands.
    std::string name = w.fileName.size() > 30 ? w.fileName.substr(w.fileName.size() - 30) : w.fileName;
    // The frame is width + 2 columns wide with its two sides: a window at column 25 with width 30
    // is centred on column 41, one at column 7 with width 26 on column 21.
    const int centre = w.column + (w.width + 2) / 2;
    PrintCentred(3, centre, name, ca.colorPrompt);
    BoxInColor(4, w.column, w.width, 14, ca.colorHighlight);
    // The 21 characters of the heading fit even the narrowest window used here (width 23, 22
    // positions). The extra heading's two leading blanks put its text at position 24, right above
    // the markers.
    PrintAt(5, w.column + 2, (kHeading + w.headingExtra).substr(0, size_t(w.width - 1)), ca.colorHeading);
    PrintAt(6, w.column, "\xC7" + std::string(size_t(w.width), '\xC4') + "\xB6", ca.colorHighlight);
    if (FieldListPageCount(ListOf(w)) > 1) {
        const int len = int(w.hint.size());
        PrintAt(17, CentredOn(centre, len), w.hint, ca.colorHighlight);
    }
    ShowFieldWindowPage(w);
}

void ShowFieldWindowPage(FieldWindow& w) { ShowFieldPage(ListOf(w), w.offset); }

// --- comparison fields ---

namespace {

// Again repeats the entry for the same comparison field. The number handed back with the choice
// counts only with Field, because a refused number is left in it too.
enum class FieldChoice { Cancel, Finished, Again, Field };

// What the entry of the k-th comparison field (ended by key) asks for: F10
// or an empty entry finishes from the second field on, and a number outside
// the database's fields is refused with a beep. f receives the field.
FieldChoice ChooseField(int key, int k, int& f) {
    if (key == ca.keyEsc) return FieldChoice::Cancel;
    // F10 finishes even when a number has been typed, and that number is dropped. The first field
    // cannot be skipped, so a finished list holds at least one.
    if (key == ca.keyF10 || EmptyEntry()) {
        if (k > 1) return FieldChoice::Finished;
        WarningBeep();
        return FieldChoice::Again;
    }
    f = EntryNumber();
    // The limit is the current database's field count. The field of a second database has to be
    // checked against its own layout, as ChooseComparePairs does.
    if (f >= 1 && f <= ca.fieldCount) return FieldChoice::Field;
    WarningBeep();
    return FieldChoice::Again;
}

}  // namespace

bool ChooseCompareFields() {
    SetNormalColors();
    FieldWindow w;
    w.layout = &db.layout;
    w.fileName = ca.dataFileName;
    w.column = 25;
    w.width = 30;
    DrawFieldWindow(w);
    FieldList list = ListOf(w);
    // The list is filled as the dialogue goes on and is not emptied again on Esc: after a false
    // result it may hold the fields chosen so far and must not be used.
    srch.compare.clear();
    for (int k = 1; k <= kMaxCompareFields;) {
        BoxInColor(20, 20, 40, 4, ca.colorAlertFrame);
        PrintAt(21, 23, "Enter comparison field number", ca.colorEmphasis);
        PrintAt(22, 23, Blanks(35), ca.colorNormal);
        ShowText({25, 30, "<F10> when finished", ca.colorNormal, ca.colorPrompt});
        EntryRequest r = ListNumberEntry(21, 54);
        r.paging = true;
        r.pageHandler = PageThrough(&list);
        // The common area carries the page while the entry runs: it is set from the window before
        // and read back after, so the next redraw shows the page the user paged to. Offset 20 is
        // page 3.
        ca.fieldPage = 1 + w.offset / 10;
        ca.fieldPageOffset = w.offset;
        // The last sort field is offered first because the duplicate walk compares neighbours in
        // index order, and equal keys stand together when the index is sorted on the compared
        // field.
        if (k == 1 && ca.lastSortField > 0) r = StartingWith(r, std::to_string(ca.lastSortField));
        const int key = RunEntry(r);
        w.offset = ca.fieldPageOffset;
        int f = 0;
        const FieldChoice choice = ChooseField(key, k, f);
        if (choice == FieldChoice::Cancel) return false;
        if (choice == FieldChoice::Finished) break;
        if (choice == FieldChoice::Again) continue;
        w.marker[size_t(f)] = "X";
        ShowFieldWindowPage(w);
        PrintAt(21, 23, Blanks(35), ca.colorNormal);
        PrintAt(25, 30, Blanks(20), ca.colorNormal);
        PrintAt(22, 23, "Enter length to compare", ca.colorEmphasis);
        const int len = ca.fieldLength[f];
        // Zero stands for "no length chosen": it is what remains when Esc ends the loop below.
        int chosen = 0;
        bool sound = false;
        for (;;) {
            const int lk = RunEntry(LengthEntry(22, 54, len));
            if (lk == ca.keyEsc) break;
            if (ReadLength(len, chosen, sound) && chosen >= 1 && chosen <= len) break;
            // ReadLength may have stored a number out of range, such as 40 for a field of 30.
            // Without the reset an Esc after it would leave 40 behind and the field would be added
            // with it.
            chosen = 0;
            WarningBeep();
        }
        // Esc at the length gives up this field only: k stays as it is and the field number is
        // asked again.
        if (chosen == 0) {
            w.marker[size_t(f)].clear();
            ShowFieldWindowPage(w);
            continue;
        }
        if (sound) {
            w.marker[size_t(f)] = Marker("X", true);
            ShowFieldWindowPage(w);
        }
        // field2 is 0 because a search within one database uses field1 alone.
        srch.compare.push_back({f, 0, chosen, sound});
        ++k;
    }
    return true;
}

// --- the second database ---

bool NameSecondDatabase() {
    // Every refused name comes back to the top, where the screen is built again; the loop is left
    // only by Esc or by a header that was read.
    for (;;) {
        SetNormalColors();
        PrintAt(2, 23, "Find duplicates between two files", ca.colorPrompt);
        BoxInColor(10, 10, 60, 6, ca.colorHighlight, ca.framedDialogs);
        PrintAt(11, 20, "Enter name of second database to compare", ca.colorInfo);
        PrintAt(12, 27, "(may include drive and path)", ca.colorInfo);
        EntryRequest r = FileNameEntry(14, 21, 40);
        int key;
        for (;;) {
            key = RunEntry(r);
            if (key == ca.keyEsc) return false;
            if (!EmptyEntry()) break;
            WarningBeep();
        }
        const std::string base = SecondBaseName(ca.entryText);
        // Duplicates of a database with itself would delete its records.
        if (IsFileOfCurrentDatabase(DataPathOf(base)) || IsFileOfCurrentDatabase(IndexPathOf(base)) ||
            IsFileOfCurrentDatabase(HeaderPathOf(base))) {
            const std::string text = kSameAsCurrentFile + ca.continueText;
            const int width = int(text.size()) + 4;
            BoxInColor(18, CentredOn(41, width), width, 3, ca.colorHighlight, ca.framedDialogs);
            PrintAt(19, CentredOn(41, width) + 2, text, ca.colorEmphasis);
            GetKey(ca.keyCode, ca.keyText);
            continue;
        }
        try {
            // This fills the layout of srch.second, which ChooseComparePairs shows and checks
            // against. The data and index files are opened separately by OpenSecondDatabase.
            ReadSecondHeader(base);
            return true;
        } catch (const SuiteError& e) {
            if (e.code() == errBadFormat) {
                BoxInColor(9, 12, 56, 8, ca.colorAlertFrame, ca.framedDialogs);
                PrintAt(11, 14, "This Header File is not in the correct format.  Please", ca.colorEmphasis);
                PrintAt(12, 17, "use the CONVERT utility on the Supplemental Disk to", ca.colorEmphasis);
                PrintAt(13, 17, "change previous Kestrix Header files to the", ca.colorEmphasis);
                PrintAt(14, 17, "new format.", ca.colorEmphasis);
                PrintAt(15, 26, ca.continueText, ca.colorEmphasis);
                ShowFileFault(19, e.what());
            } else {
                BoxInColor(18, 20, 40, 3, ca.colorHighlight, ca.framedDialogs);
                PrintAt(19, 27, "File not found" + ca.continueText, ca.colorEmphasis);
            }
            // Waits for a key after either message, so that it can be read before the screen is
            // cleared for the next try.
            GetKey(ca.keyCode, ca.keyText);
        }
    }
}

bool ChooseComparePairs() {
    SetNormalColors();
    FieldWindow a, b;
    a.layout = &db.layout;
    a.fileName = ca.dataFileName;
    a.column = 7;
    a.width = 26;
    a.hint = "\x10 Up or Down to scroll \x11";
    // The window points into srch.second, so NameSecondDatabase must have succeeded before this
    // dialogue is run.
    b.layout = &srch.second.layout;
    b.fileName = srch.second.dataName;
    b.column = 45;
    b.width = 26;
    DrawFieldWindow(a);
    DrawFieldWindow(b);
    // Here the number of fields in the second database, not its record count, which the header
    // calls n2.
    const int n2 = b.layout->FieldCount();
    srch.compare.clear();
    // Up and Down page the first list, PgUp and PgDn the second; the entry
    // then starts again.
    auto paged = [&](int key) {
        // True means the key was a paging key, even when there was no further page and Page only
        // beeped; the caller then asks again instead of taking the entry.
        if (key == ca.keyDown) Page(a, 1);
        else if (key == ca.keyUp) Page(a, -1);
        else if (key == ca.keyPgDn) Page(b, 1);
        else if (key == ca.keyPgUp) Page(b, -1);
        else return false;
        return true;
    };
    // Two lists share one entry, so paging is done through end keys and not through a page
    // handler. F10 is in the list because it replaces the entry's extra end keys; paged does not
    // take it, and it goes on to ChooseField or ends the second number as Enter does.
    const std::vector<int> pageKeys = {ca.keyUp, ca.keyDown, ca.keyPgUp, ca.keyPgDn, ca.keyF10};
    for (int k = 1; k <= kMaxCompareFields;) {
        for (int row = 20; row <= 22; ++row) ClearRow(row);
        ClearRow(24);
        PrintAt(21, 31, "Enter field number to check in first file", ca.colorPrompt);
        if (k > 1) {
            PrintAt(24, 60, "<F10>", ca.colorPrompt);
            PrintAt(24, 65, " when finished", ca.colorNormal);
        }
        BoxInColor(20, 16, 9, 3, ca.colorAlertFrame);
        EntryRequest r = ListNumberEntry(21, 20);
        r.extraEndKeys = pageKeys;
        if (k == 1 && ca.lastSortField > 0) r = StartingWith(r, std::to_string(ca.lastSortField));
        int key = RunEntry(r);
        if (paged(key)) continue;
        int f1 = 0;
        const FieldChoice choice = ChooseField(key, k, f1);
        if (choice == FieldChoice::Cancel) return false;
        if (choice == FieldChoice::Finished) break;
        if (choice == FieldChoice::Again) continue;
        // The pair's number is the marker in both windows, so the user can see which fields belong
        // together.
        a.marker[size_t(f1)] = std::to_string(k);
        ShowFieldWindowPage(a);
        ClearRow(21);
        ClearRow(24);
        PrintAt(21, 6, "Enter field number to check in second file", ca.colorPrompt);
        BoxInColor(20, 53, 9, 3, ca.colorAlertFrame);
        int f2 = 0;
        for (;;) {
            EntryRequest r2 = ListNumberEntry(21, 57);
            r2.extraEndKeys = pageKeys;
            key = RunEntry(r2);
            if (paged(key)) continue;
            // Unlike at the first dialogue's length entry, Esc halfway through a pair leaves the
            // whole dialogue.
            if (key == ca.keyEsc) return false;
            f2 = EmptyEntry() ? 0 : EntryNumber();
            if (f2 >= 1 && f2 <= n2) break;
            WarningBeep();
        }
        b.marker[size_t(f2)] = std::to_string(k);
        ShowFieldWindowPage(b);
        for (int row = 20; row <= 22; ++row) ClearRow(row);
        BoxInColor(20, 20, 40, 3, ca.colorAlertFrame);
        PrintAt(21, 25, "Enter length to compare", ca.colorEmphasis);
        // A comparison must not run past the end of either field: with lengths 20 and 12 the offer
        // is 12.
        const int smaller = std::min(ca.fieldLength[f1], b.layout->fields[size_t(f2)].length);
        int len = 0;
        bool sound = false;
        for (;;) {
            key = RunEntry(LengthEntry(21, 54, smaller));
            if (key == ca.keyEsc) return false;
            // There is no upper limit here, as the length is cut to the smaller field when the
            // pair is stored. With fields of 20 and 12, an emptied entry gives 20 and a typed 15
            // stays 15, and both are stored as 12. Only 0 and unreadable text are refused.
            if (ReadLength(ca.fieldLength[f1], len, sound) && len >= 1) break;
            WarningBeep();
        }
        if (sound) {
            a.marker[size_t(f1)] = Marker(std::to_string(k), true);
            b.marker[size_t(f2)] = Marker(std::to_string(k), true);
            ShowFieldWindowPage(a);
            ShowFieldWindowPage(b);
        }
        srch.compare.push_back({f1, f2, std::min(len, smaller), sound});
        ++k;
    }
    return true;
}

// --- search and replace / delete ---

bool EnterSelection(bool replace) {
    const std::string title = replace ? "Search and Replace" : "Search and Delete";
    // Holds a selection that did not compile, so the user can correct it instead of typing it
    // again. It is emptied once a selection is accepted: coming back from a later question starts
    // with an empty entry.
    std::string keep;
    for (;;) {
        SetNormalColors();
        PrintAt(1, 31, title, ca.colorPrompt);
        FieldWindow w;
        w.layout = &db.layout;
        w.fileName = ca.dataFileName;
        w.column = 4;
        w.width = 23;
        DrawFieldWindow(w);
        FieldList list = ListOf(w);
        PrintAt(24, 2, "Select all records where:", ca.colorPrompt);
        ShowScreenLines();
        EntryRequest r;
        r.row = 24;
        r.column = 28;
        r.maxLength = 250;
        r.window = 50;
        r.allowed = ca.digitChars + ca.letterChars + ca.punctChars + "\\ ,~\"";
        r.paging = true;
        r.pageHandler = PageThrough(&list);
        // The window is built anew in each round and starts at its first field, so the page in the
        // common area has to be set back to match.
        ca.fieldPage = 1;
        ca.fieldPageOffset = 0;
        if (!keep.empty()) {
            r.keepText = true;
            r.text = keep;
        }
        const int key = RunEntry(r);
        // An empty selection leaves the dialogue just as Esc does; it is not taken as a choice of
        // all records.
        if (key == ca.keyEsc || EmptyEntry()) return false;
        keep = ca.entryText;
        std::string message;
        if (!SetSelection(ca.entryText, message)) {
            ShowErrorMessage(message);
            continue;
        }
        keep.clear();
        // ChooseReplacements ends with the automatic-or-confirm question itself, so only a
        // deletion asks it here. In both cases a false answer leads back to the selection.
        if (replace) {
            if (!ChooseReplacements()) continue;
            return true;
        }
        if (AskAutomaticOrConfirm(false)) return true;
    }
}

bool ChooseReplacements() {
    // Replacements are applied in the order they are entered here. The same field may be chosen
    // more than once: each formula stays in the list, while the window shows the latest.
    srch.replacements.clear();
    FieldWindow w;
    w.layout = &db.layout;
    w.fileName = ca.dataFileName;
    w.column = 4;
    // Leaves 71 positions for a line, 48 of them after the number, name and length, which is where
    // the start of the formula is shown.
    w.width = 72;
    w.headingExtra = "  replacement formula";
    int k = 1;
    while (k <= kMaxReplacements) {
        SetNormalColors();
        PrintAt(1, 31, "Search and Replace", ca.colorPrompt);
        DrawFieldWindow(w);
        FieldList list = ListOf(w);
        for (int row : {20, 21, 22, 24}) ClearRow(row);
        PrintAt(22, 26, std::string("Choose ") + (k == 1 ? "first" : "next") + " field to replace", ca.colorPrompt);
        if (k > 1) ShowText({25, 60, "<F10> when finished", ca.colorNormal, ca.colorPrompt});
        EntryRequest r = ListNumberEntry(24, 39);
        r.paging = true;
        r.pageHandler = PageThrough(&list);
        ca.fieldPage = 1 + w.offset / 10;
        ca.fieldPageOffset = w.offset;
        const int key = RunEntry(r);
        w.offset = ca.fieldPageOffset;
        // Esc has two steps: with replacements already entered it drops them all with their
        // markers and starts over at the first, and only at the first does it go back to the
        // selection.
        if (key == ca.keyEsc) {
            if (k == 1) return false;
            srch.replacements.clear();
            for (auto& m : w.marker) m.clear();
            k = 1;
            continue;
        }
        if (key == ca.keyF10 || EmptyEntry()) {
            // Finishing without a single replacement also goes back to the selection, so a run
            // never starts with an empty list.
            if (k == 1) return false;
            break;
        }
        const int f = EntryNumber();
        if (f < 1 || f > ca.fieldCount) {
            WarningBeep();
            continue;
        }
        ClearRow(22);
        ClearRow(24);
        PrintAt(20, 4, "Examples:   \"Past Due\"    (constant text in quotes)", ca.colorNormal);
        PrintAt(21, 4, "PRICE * UNITS * 1.4    (formula with field names and constants)", ca.colorNormal);
        PrintAt(22, 4, "IF AGE(TODAY , DUE DATE) > 30 THEN \"Overdue Balance\" ELSE \"Current Balance\"",
                ca.colorNormal);
        std::string name;
        // Without the trim the blanks around the stored name would lengthen the prompt, which
        // decides where the formula entry begins and how wide it is.
        TrimBoth(ca.fieldName[f], name);
        const std::string prompt = "Replace " + name + " with:";
        PrintAt(24, 3, prompt, ca.colorPrompt);
        EntryRequest fr;
        fr.row = 24;
        // The prompt starts at column 3 and is followed by one blank. "Replace PRICE with:" has 19
        // characters, so the entry begins at column 23 with a window of 56 and ends at column 78.
        // A longer name narrows the window, and the end stays the same.
        fr.column = int(prompt.size()) + 4;
        fr.maxLength = 250;
        fr.window = 75 - int(prompt.size());
        fr.allowed = kAllowedFormula();
        Replacement rp;
        bool stored = false;
        for (;;) {
            const int fk = RunEntry(fr);
            // Esc or an empty formula gives up this field only; the replacements entered before it
            // stay and the field is asked again.
            if (fk == ca.keyEsc || EmptyEntry()) break;
            std::string message;
            rp.field = f;
            rp.text = ca.entryText;
            // The formula is compiled at once, so a mistake shows while its text can still be
            // corrected; the list receives only formulas that compiled.
            if (CompileReplacement(rp.text, rp.formula, message)) {
                stored = true;
                break;
            }
            ShowNotice(message.empty() ? " Formula Error " : message);
            fr.keepText = true;
            fr.text = rp.text;
        }
        if (!stored) continue;
        srch.replacements.push_back(rp);
        // 48 characters are what the window can show; the whole text stays in the replacement.
        w.marker[size_t(f)] = rp.text.substr(0, 48);
        ++k;
    }
    // Esc at this question gives false as well, so the selection is asked again, and the list
    // built here is emptied when this dialogue is next entered.
    return AskAutomaticOrConfirm(true);
}

}  // namespace kx::csrch
