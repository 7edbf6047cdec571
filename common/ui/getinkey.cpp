#include "common/ui/getinkey.h"

#include <cstdio>
#include <string>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/ui/keynames.h"
#include "common/ui/screens.h"
#include "common/suite/transfer.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"

namespace kx {

namespace {

bool sortReader = false;

constexpr int kScanAltM = 50;
constexpr int kScanAltF10 = 113;
constexpr int kMacroTextMax = 250;
constexpr int kExpansionLimit = 100;
constexpr int kLastMacroSlot = 19;

// The recording toggle and the macro slots only ever name slots 1..19.
bool IsRecordingSlot(int n) { return n >= 1 && n <= kLastMacroSlot; }

std::string KeyBytes(int key) {
    if (key >= 256) return std::string{char(0), char(key - 256)};
    return std::string(1, char(key));
}

// Removes the first key of the queue; 0 when the queue holds none.
int TakeQueuedKey() {
    std::string& q = ca.keyQueue;
    if (q.empty()) return 0;
    const unsigned char b = q[0];
    if (b != 0) {
        q.erase(0, 1);
        return b;
    }
    if (q.size() < 2) {  // a lone prefix byte carries no key
        q.clear();
        return 0;
    }
    const int key = 256 + (unsigned char)q[1];
    q.erase(0, 2);
    return key;
}

int TranslateCtrlKey(int key) {
    switch (key) {
        case 1: return 256 + 15;   // Ctrl-A: Shift-Tab
        case 4: return 256 + 77;   // Ctrl-D: Right
        case 5: return 256 + 72;   // Ctrl-E: Up
        case 6: return ca.keyTab;  // Ctrl-F
        case 7: return 256 + 83;   // Ctrl-G: Del
        case 10: return 256 + 68;  // Ctrl-J: F10
        case 23: return 256 + 68;  // Ctrl-W: F10
        case 17: return ca.keyEsc;  // Ctrl-Q
        case 19: return 256 + 75;  // Ctrl-S: Left
        case 22: return 256 + 82;  // Ctrl-V: Ins
        case 24: return 256 + 80;  // Ctrl-X: Down
        case 25: return 256 + 119;  // Ctrl-Y: Ctrl-Home
        case 20: return 256 + 117;  // Ctrl-T: Ctrl-End
        default: return key;
    }
}

// Waits for a key straight from the keyboard (the recording notice).
int WaitKeyboardKey() {
    for (;;) {
        int ch = 0, scan = 0;
        ReadKeyboard(ch, scan);
        if (ch != 255) return ch == 0 ? 256 + scan : ch;
        plat::IdleWait();
    }
}

void WaitOneSecond() {
    plat::CurrentBackend().Present();
    const double start = plat::SecondsSinceMidnight();
    for (;;) {
        const double now = plat::SecondsSinceMidnight();
        if (now < start || now - start >= 1.0) return;  // past midnight ends the wait
        plat::SleepSeconds(0.02);
    }
}

void MacroRecordingToggle() {
    bool ended = false;
    if (ca.macroRecording != 0) {
        if (IsRecordingSlot(ca.macroRecording)) ca.macroKey[ca.macroRecording] = 314 + ca.macroRecording;
        ca.macroRecording = 0;
        ended = true;
    } else {
        ca.macroRecording = 100;
    }

    // The notice box is taken down again without a trace: the screen under
    // it and the toolkit state the caller may still rely on come back.
    const int cursorRow = plat::CursorRow(), cursorCol = plat::CursorCol();
    const bool cursorVisible = plat::CursorVisible();
    const int savedTextColor = ca.textColor, savedFrameColor = ca.colorFrame, savedShadow = ca.boxShadow;
    const std::string savedMessage = ca.messageText;
    plat::SetCursorVisible(false);
    const SavedRect under = SaveRect(10, 20, 43, 4);
    ca.boxShadow = ca.falseValue;
    BoxInColor(10, 20, 40, 3, ca.colorFrameAlt);
    ca.boxShadow = savedShadow;
    SetCursor(11, 22);
    ca.messageText = ended ? "           Recording ended" : "Press Function Key to start recording";
    PrintText();

    if (ended) {
        WaitOneSecond();
    } else {
        for (;;) {
            const int key = WaitKeyboardKey();
            if (key == ca.keyEsc) {
                ca.macroRecording = 0;
                break;
            }
            if (key >= ca.keyF1 && key <= ca.keyF9) {
                const int n = key - 314;
                if (IsRecordingSlot(n)) {
                    ca.macroRecording = n;
                    ca.macroText[size_t(n)].clear();
                    break;
                }
            }
            WarningBeep();
        }
    }

    RestoreRect(under);
    ca.textColor = savedTextColor;
    ca.colorFrame = savedFrameColor;
    ca.messageText = savedMessage;
    SetCursor(cursorRow, cursorCol);
    plat::SetCursorVisible(cursorVisible);
}

void RecordKey(int key, bool sortVariant) {
    const int n = ca.macroRecording;
    if (!IsRecordingSlot(n)) return;
    // A typed "<" is written by number: as itself it could open a name with
    // the characters typed after it ("A < 5 AND B > 3" would replay Ctrl-E).
    const std::string name = key == '<' ? "<60>" : EncodeKeyName(key);
    std::string& text = ca.macroText[size_t(n)];
    if (sortVariant) {
        text += name;
        return;
    }
    Click(0.2);
    if (text.size() + name.size() > size_t(kMacroTextMax)) {
        WarningBeep();
        return;
    }
    text += name;
}

// The insert text a key types, or null when it types none.
const std::string* InsertTextOf(int key) {
    if (key == ca.keyInsertText1) return &ca.insertText1;
    if (key == ca.keyInsertText2) return &ca.insertText2;
    return nullptr;
}

// The slot whose macro the key replays, or 0.
int MacroSlotOf(int key) {
    if (ca.macrosDisabled != 0) return 0;
    if (ca.macroSlots == 0) ca.macroSlots = 50;
    const int last = ca.macroSlots < kLastMacroSlot ? ca.macroSlots : kLastMacroSlot;
    for (int n = 1; n <= last; ++n)
        if (ca.macroKey[size_t(n)] == key) return ca.macroText[size_t(n)].empty() ? 0 : n;
    return 0;
}

// Takes the next key to deliver from the queue, typing insert texts and
// replaying macros in its place; 0 when none is left or after too many
// expansions (the queue is emptied then). A macro may begin with an insert
// text key and an insert text with a macro key: either is expanded, so a
// recorded macro replays what the keys typed.
int TakeExpandedKey(bool sortVariant) {
    int key = TakeQueuedKey();
    for (int inserts = 0, expansions = 0; key != 0;) {
        if (const std::string* text = sortVariant ? nullptr : InsertTextOf(key)) {
            // A text that holds its own key would otherwise type itself forever.
            if (++inserts > kExpansionLimit) break;
            ca.keyQueue.insert(0, *text);
            key = TakeQueuedKey();
            continue;
        }
        const int slot = MacroSlotOf(key);
        if (slot == 0) return key;
        if (++expansions > kExpansionLimit) break;
        std::string decoded = ca.macroText[size_t(slot)];
        DecodeKeyNames(decoded);
        ca.keyQueue.insert(0, decoded);
        key = TakeQueuedKey();
    }
    ca.keyQueue.clear();
    return 0;
}

void AppendDumpLine(plat::TextWriter& out, int row) {
    std::string line;
    for (int c = 1; c <= 79; ++c) line += char(plat::GetCell(row, c).ch);
    out.WriteLine(line);
}

void WriteScreenDump() {
    const plat::DateTime now = plat::Now();
    char date[16];
    std::snprintf(date, sizeof date, "%02d-%02d-%04d", now.month, now.day, now.year);
    plat::TextWriter out;
    out.Open(ca.dataPath + "SCREEN.DMP", true);
    out.WriteLine(std::string(70, '-') + date);
    for (int row = 1; row <= plat::kRows; ++row) AppendDumpLine(out, row);
    out.Close();
}

void ReadKeyImpl(int& code, bool sortVariant) {
    const bool lookAhead = code < 0;
    code = 0;
    int ch = 0, scan = 0;
    ReadKeyboard(ch, scan);
    if (ch == 255) {
        if (ca.keyQueue.empty()) return;
    } else {
        int key = ch == 0 ? 256 + scan : ch;
        if (sortVariant) {
            if (ch == 17) key = ca.keyEsc;
            if (ch == 0 && scan == kScanAltF10) {
                ca.keyQueue.clear();
                code = ca.keyAltF10Substitute;
                return;
            }
        } else {
            if (ch == 0 && scan == kScanAltM) {
                MacroRecordingToggle();
                return;
            }
            key = TranslateCtrlKey(key);
            if (key == ca.keyEsc && !ca.keyQueue.empty()) {
                ca.keyQueue.clear();
                return;
            }
        }
        ca.keyQueue += KeyBytes(key);
        if (!lookAhead && ca.macroRecording != 0) RecordKey(key, sortVariant);
    }

    const int key = TakeExpandedKey(sortVariant);
    if (key == 0) return;

    if (lookAhead) {
        ca.keyQueue.insert(0, KeyBytes(key));
    }

    const int dumpKey = sortVariant ? ca.keyScreenDumpSort : ca.keyScreenDump;
    if (dumpKey != 0 && key == dumpKey) {
        // A look-ahead only reports the dump; the read that takes the key
        // writes it, so one key press writes one dump.
        if (!lookAhead) WriteScreenDump();
        code = 1;
        return;
    }
    if (!sortVariant && ca.keyShell != 0 && key == ca.keyShell && !lookAhead) plat::RunShell();
    code = key;
}

}  // namespace

void ReadKey(int& code) { ReadKeyImpl(code, sortReader); }

void ReadKeySort(int& code) { ReadKeyImpl(code, true); }

void UseSortKeyReader(bool sort) { sortReader = sort; }

void QueueWaitingKeys(bool forSortReader) {
    for (;;) {
        int ch = 0, scan = 0;
        ReadKeyboard(ch, scan);
        if (ch == 255) return;
        int key = ch == 0 ? 256 + scan : ch;
        if (!forSortReader)
            key = TranslateCtrlKey(key);
        else if (ch == 17)
            key = ca.keyEsc;
        ca.keyQueue += KeyBytes(key);
        if (ca.macroRecording != 0) RecordKey(key, sortReader);
    }
}

}  // namespace kx
