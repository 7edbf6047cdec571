// The sort's wait for a key and the screens of a run; its rows, boxes and
// messages are the shared screens of common/ui/screens.h.
#include "common/ui/allsubs.h"
#include "common/ui/getinkey.h"
#include "common/ui/screens.h"
#include "common/suite/common_area.h"
#include "common/suite/transfer.h"
#include "platform/files.h"
#include "sort/sortengine.h"
#include "sort/sortscreens.h"

namespace kx::csort {

// Returns only the key code; the text GetKey also delivers is dropped.
int WaitKey() {
    int code = 0;
    std::string text;
    GetKey(code, text);
    return code;
}

namespace {

void ShowAvailableMemory() {
    PrintAt(25, 54, "Available memory:" + NumberText(double(RoundInt(double(sortState.memoryForCache) / 1024))) + " K",
            ca.colorPrompt);
}

// An empty drive directory counts as no, so HostPath is not asked about an empty name.
bool CurrentDriveIsA() {
    std::string a = plat::DriveDir('A');
    return !a.empty() && plat::HostPath(a) == plat::CurrentDirectory();
}

}  // namespace

// The host is built on the first call and lives until the program ends. Callers share its
// progressColor_, which IndexBegins sets and IndexProgress uses.
ScreenSortHost& SortScreens() {
    static ScreenSortHost host;
    return host;
}

void ScreenSortHost::Planning() { SetNormalColors(); }

void ScreenSortHost::Planned() { ShowAvailableMemory(); }

void ScreenSortHost::NotEnoughRoom() {
    SetNormalColors();
    BoxInColor(10, 5, 70, 3, ca.colorHighlight);
    PrintAt(11, 16, "Not enough room for the new index" + ca.continueText, ca.colorInfo);
    WaitKey();
}

// Three ways out: Esc returns false, an answer of 0 takes the configured prefix with drive number
// 0, and a letter gives both the drive text and its number.
bool ScreenSortHost::AskWorkDrive(std::string& driveText, int& driveNumber) {
    BoxInColor(11, 23, 33, 3, ca.colorHighlight);
    PrintAt(12, 25, "Enter drive for sort workspace", ca.colorHighlight);
    const int answer = AskDriveLetter();
    if (answer == ca.keyEsc) return false;
    if (answer == 0) {
        driveText = ca.sortWorkPrefix;
        driveNumber = 0;
        return true;
    }
    // The work file's name has the letter as it was typed.
    driveText = std::string(1, char(ca.keyCode)) + ":";
    driveNumber = DriveNumberOf(char(answer));
    return true;
}

// The need is shown with 1 K added before rounding, so 2048 bytes read as 3 K. After the key the
// answer is true in every case; there is no way here to give up.
bool ScreenSortHost::WorkSpaceShort(int64_t freeBytes, int64_t need) {
    BoxInColor(10, 5, 70, 4, ca.colorHighlight);
    PrintAt(11, 32, "Disk has only" + NumberText(double(RoundInt(double(freeBytes) / 1024))) + "K", ca.colorInfo);
    PrintAt(12, 17,
            "Need" + NumberText(double(RoundInt(double(need) / 1024 + 1))) + "K" + ca.continueText + " to" +
                " select new drive",
            ca.colorInfo);
    // The note on swapping diskettes appears only when the data is on B: and the current directory
    // is that of drive A.
    if (ca.dataPath == "B:" && CurrentDriveIsA()) {
        PrintAt(20, 7, "Note: Program diskette may be temporarily removed from", ca.colorInfo);
        PrintAt(21, 7, "drive A and a blank working diskette inserted.", ca.colorInfo);
    }
    WaitKey();
    SetNormalColors();
    return true;
}

void ScreenSortHost::WorkDriveTaken() { ClearRow(25); }

void ScreenSortHost::LoadingGroup(int64_t first, int64_t last) {
    SetNormalColors();
    ShowAvailableMemory();
    BoxInColor(11, 21, 36, 6, ca.colorHighlight);
    PrintAt(12, 30, "Loading next group...", ca.colorHighlight);
    // Blanks the pass number left by the group sorted before.
    PrintAt(15, 37, "       ", ca.colorHighlight);
    std::string range = NumberText(double(first)) + " thru" + NumberText(double(last));
    PrintCentred(14, 40, range, ca.colorHighlight);
}

// Padded to the 21 characters of "Loading next group..." so that the new text covers the old one
// completely.
void ScreenSortHost::SortingGroup() { PrintAt(12, 30, "  Sorting Index ...  ", ca.colorHighlight); }

bool ScreenSortHost::PassBegins(int pass) {
    int code = 0;
    ReadKeySort(code);
    if (code == ca.keyEsc) return false;
    // The blank after the number wipes the last digit of a longer number shown before, as when 9
    // follows 10.
    PrintAt(15, 39, NumberText(pass) + " ", ca.colorHighlight);
    return true;
}

void ScreenSortHost::WritingFirstRun() { PrintAt(15, 37, "       ", ca.colorHighlight); }

void ScreenSortHost::MergingToDisk() {
    PrintAt(12, 23, "     Merging files to disk...      ", ca.colorHighlight);
    PrintAt(15, 37, "       ", ca.colorHighlight);
}

// Has to run before IndexProgress: it draws the box the record number goes into and picks the
// colour. A merge uses the heading colour, the other sources the highlight colour.
void ScreenSortHost::IndexBegins(IndexFrom from) {
    SetNormalColors();
    if (from == IndexFrom::RecordNumberOrder) {
        PrintAt(13, 23, "Indexing into Record Number order", ca.colorPrompt);
    } else {
        ShowAvailableMemory();
        BoxInColor(9, 24, 30, 5, ca.colorAlertFrame);
        PrintAt(10, 26, "Sorting of Index is complete", ca.colorAlertFrame);
        PrintAt(12, 30, "Rebuilding New Index", ca.colorAlertFrame);
    }
    BoxInColor(16, 18, 44, 3, ca.colorHighlight);
    PrintAt(17, 20, "Saving new Index entries - Record:", ca.colorHighlight);
    progressColor_ = from == IndexFrom::Merge ? ca.colorHeading : ca.colorHighlight;
}

void ScreenSortHost::IndexProgress(int64_t position) {
    PrintAt(17, 54, NumberText(double(position)), progressColor_);
}

}  // namespace kx::csort
