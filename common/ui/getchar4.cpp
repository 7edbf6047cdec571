#include "common/ui/getchar4.h"

#include <algorithm>
#include <string>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/console.h"
#include "common/db/textnumber.h"
#include "common/suite/transfer.h"
#include "platform/screen.h"

namespace kx {

namespace {

EntryVariant variant = EntryVariant::Report;
PageHandler pageHandler = nullptr;
std::vector<int> extraEndKeys;
bool insertOn = false;

enum class Outcome { Continue, Finish, EndUnfinished, EndSilent };

bool IsOn(int flag) { return flag == ca.trueValue; }

void UnderlineCursor() { plat::SetCursorShape(6, 7); }

void ShowMoreMarker() {
    if (ca.entryMaxLength > ca.entryWindow)
        PrintAt(ca.entryRow, ca.entryColumn + ca.entryWindow, "+", ca.entryMoreColor);
}

// The clearing keys start over here, as a call without kept text does.
void StartEmpty() {
    ca.entryCursor = 0;
    ca.entryLength = 0;
    ca.entryCursorColumn = 0;
    // Cursor 0 is shown at the window's first place only from position 1.
    ca.entryScroll = 1;
    ca.entryText.assign(size_t(std::max(ca.entryMaxLength, 0)), char(ca.padCode));
    RedrawField();
    UnderlineCursor();
    SetCursor(ca.entryRow, ca.entryColumn);
    insertOn = false;
}

void ClearToEnd() {
    for (size_t i = size_t(ca.entryCursor); i < ca.entryText.size(); ++i) ca.entryText[i] = char(ca.padCode);
    ca.entryLength = ca.entryCursor;
    RedrawField();
}

void TypeCharacter(char ch) {
    const size_t cursor = size_t(ca.entryCursor);
    if (insertOn) {
        // The last place drops off as the rest moves right.
        ca.entryText.insert(cursor, 1, ch);
        ca.entryText.pop_back();
        RedrawField();
        ++ca.entryCursor;
        ++ca.entryCursorColumn;
        if (ca.entryLength < ca.entryMaxLength) ++ca.entryLength;
    } else {
        PrintAt(ca.entryRow, ca.entryColumn + ca.entryCursorColumn, std::string(1, ch), ca.colorAnswer);
        ca.entryText[cursor] = ch;
        ++ca.entryCursor;
        ++ca.entryCursorColumn;
        ca.entryLength = std::max(ca.entryLength, ca.entryCursor);
    }
}

// Removes the character at position pos; the text closes up.
void RemoveAt(int pos) {
    ca.entryText.erase(size_t(pos), 1);
    ca.entryText += char(ca.padCode);
}

Outcome PageList(int direction) {
    const bool possible = direction < 0 ? ca.fieldPage > 1 : ca.fieldListPages > ca.fieldPage;
    if (!possible) {
        WarningBeep();
        return Outcome::Continue;
    }
    ca.fieldPage += direction;
    ca.fieldPageOffset += 10 * direction;
    if (pageHandler) pageHandler(direction);
    return Outcome::Continue;
}

bool InList(int key, std::initializer_list<int> keys) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

Outcome OrdinaryCommand(int key) {
    if (key == ca.keyTab) {
        if (variant == EntryVariant::ExchangeSearch) {
            ca.keyCode = ca.keyDown;
            ca.keyExtended = ca.trueValue;
            ca.keyText = std::string(1, char(1));
            return Outcome::Finish;
        }
        if (variant == EntryVariant::Report && ca.entryMode == 1) {
            ca.keyCode = ca.keyAltN;
            ca.keyExtended = ca.trueValue;
            ca.keyText = std::string(1, char(1));
            return Outcome::EndUnfinished;
        }
    }
    if ((key == ca.keySpace && IsOn(ca.entryNumeric)) || key == ca.keyClearToEnd) {
        ClearToEnd();
        return Outcome::Continue;
    }
    if (key == ca.keyEnter) return Outcome::Finish;
    if (key == ca.keyBackspace) {
        if (ca.entryCursor == 0 || ca.entryCursorColumn == 0) {
            WarningBeep();
            return Outcome::Continue;
        }
        RemoveAt(ca.entryCursor - 1);
        --ca.entryCursor;
        --ca.entryLength;
        --ca.entryCursorColumn;
        RedrawField();
        return Outcome::Continue;
    }
    if (key == ca.keyEsc) {
        if (ca.entryLength > 0 && IsOn(ca.entryEscClears)) {
            StartEmpty();
            return Outcome::Continue;
        }
        return Outcome::Finish;
    }
    WarningBeep();
    return Outcome::Continue;
}

// Keys only the report program's editor knows (the layout editor's).
bool LayoutKey(int key) {
    return InList(key, {ca.keyAltD, ca.keyAltE, ca.keyAltF, ca.keyAltL, ca.keyAltP, ca.keyAltR, ca.keyAltS,
                        ca.keyAltT, ca.keyAltV, ca.keyEndIfEmptyA, ca.keyEndIfEmptyB, ca.keyEndIfEmptyC,
                        ca.keyEndIfEmptyD, ca.keyF9});
}

Outcome ExtendedCommand(int key) {
    const bool report = variant == EntryVariant::Report;
    const bool empty = ca.entryLength == 0;
    if (key == ca.keyClearField) {
        StartEmpty();
        return Outcome::Continue;
    }
    if (key == ca.keyClearToEnd) {
        ClearToEnd();
        return Outcome::Continue;
    }
    if (!report && LayoutKey(key)) {
        WarningBeep();
        return Outcome::Continue;
    }
    if (InList(key, {ca.keyAltL, ca.keyAltP, ca.keyAltS, ca.keyAltE, ca.keyAltR, ca.keyAltI, ca.keyF9, ca.keyF10}))
        return Outcome::Finish;
    if (key == ca.keyAltN && ca.entryMode == 1) return Outcome::EndUnfinished;
    if (key == ca.keyAltD) {
        ca.entryLength = 0;
        return Outcome::Finish;
    }
    if (key == ca.keyAltV && IsOn(ca.entryAcceptAltV)) return Outcome::Finish;
    if (key == ca.keyAltT && ca.entryMode == 1) {
        ca.textModeFlag = ca.trueValue;
        ca.fieldModeFlag = ca.falseValue;
        ca.entryLength = 0;
        return Outcome::Finish;
    }
    if (key == ca.keyAltF) {
        ca.fieldModeFlag = ca.trueValue;
        ca.textModeFlag = ca.falseValue;
        ca.entryLength = 0;
        return Outcome::Finish;
    }
    if ((key == ca.keyEndIfEmptyA || key == ca.keyEndIfEmptyB) && empty) return Outcome::Finish;
    if ((key == ca.keyEndIfEmptyC || key == ca.keyEndIfEmptyD) && empty && ca.entryMode < 3)
        return Outcome::EndUnfinished;
    if ((key == ca.keyLeft || key == ca.keyRight) && empty && ca.entryMode == 1) return Outcome::EndSilent;
    if (key == ca.keyRight) {
        if (ca.entryCursor < ca.entryMaxLength && ca.entryCursor < ca.entryLength) {
            ++ca.entryCursor;
            ++ca.entryCursorColumn;
        } else {
            WarningBeep();
        }
        return Outcome::Continue;
    }
    if (key == ca.keyLeft) {
        if (ca.entryCursor == 0) {
            WarningBeep();
            return Outcome::Continue;
        }
        if (ca.entryCursorColumn == 0) {
            --ca.entryScroll;
            RedrawField();
        } else {
            --ca.entryCursorColumn;
        }
        --ca.entryCursor;
        return Outcome::Continue;
    }
    if (key == ca.keyEnd || key == ca.keyHome) {
        if (empty && ca.entryMode < 3) return Outcome::EndSilent;
        if (key == ca.keyEnd) {
            ca.entryCursor = ca.entryLength;
            ShowFieldEnd();
        } else {
            ca.entryCursor = 0;
            ca.entryCursorColumn = 0;
            ca.entryScroll = 1;
            RedrawField();
        }
        return Outcome::Continue;
    }
    const bool paging = IsOn(ca.entryPaging) && variant != EntryVariant::Sort;
    const bool upDownPage = paging && variant == EntryVariant::ExchangeSearch;
    if (key == ca.keyPgUp || (upDownPage && key == ca.keyUp)) return paging ? PageList(-1) : Outcome::Finish;
    if (key == ca.keyPgDn || (upDownPage && key == ca.keyDown)) return paging ? PageList(+1) : Outcome::Finish;
    if (key == ca.keyInsert) {
        insertOn = !insertOn;
        if (insertOn)
            plat::SetCursorShape(4, 9);
        else
            UnderlineCursor();
        return Outcome::Continue;
    }
    if ((key == ca.keyUp || key == ca.keyDown) && variant != EntryVariant::Sort)
        return IsOn(ca.entryLayoutMode) ? Outcome::EndSilent : Outcome::Finish;
    if (key == ca.keyDelete) {
        if (ca.entryCursor == ca.entryMaxLength) {
            WarningBeep();
            return Outcome::Continue;
        }
        RemoveAt(ca.entryCursor);
        RedrawField();
        if (ca.entryLength > ca.entryCursor) --ca.entryLength;
        return Outcome::Continue;
    }
    WarningBeep();
    return Outcome::Continue;
}

Outcome Command(int key, bool extended) {
    if (std::find(extraEndKeys.begin(), extraEndKeys.end(), key) != extraEndKeys.end()) return Outcome::Finish;
    return extended ? ExtendedCommand(key) : OrdinaryCommand(key);
}

// A key the field accepts as typed text.
bool Typeable(int key, bool extended) {
    if (extended || key <= 0 || key > 255) return false;
    const char ch = char(key);
    if (ca.entryAllowed.find(ch) != std::string::npos) return true;
    // Import/export and search accept "~" inside a text.
    return variant == EntryVariant::ExchangeSearch && ch == '~' && !IsOn(ca.entryNumeric) && ca.entryCursor > 0 &&
           ca.entryCursor < ca.entryMaxLength - 1;
}

// A second "." in a numeric field.
bool RefusedDot(int key, bool extended) {
    if (extended || key != '.' || !IsOn(ca.entryNumeric)) return false;
    const size_t dot = ca.entryText.find('.');
    if (dot == std::string::npos) return false;
    if (variant == EntryVariant::ExchangeSearch) return true;
    return ca.entryText[size_t(ca.entryCursor)] != '.';
}

void ShowPosition() {
    if (variant != EntryVariant::ExchangeSearch || !IsOn(ca.entryShowPosition) || !IsOn(ca.entryShowPosition2))
        return;
    PrintAt(3, 74, std::to_string(ca.entryCursor + 1) + "  ", ca.colorHeading);
}

int ReadEntryKey() {
    ca.keyCode = 0;  // a negative code would make the read a look-ahead
    GetKey(ca.keyCode, ca.keyText);
    return ca.keyCode;
}

void EndEntry(Outcome how) {
    if (how == Outcome::Finish) {
        if (!IsOn(ca.entryLayoutMode)) Click();
        ca.entryText.resize(size_t(std::clamp(ca.entryLength, 0, int(ca.entryText.size()))));
        if (IsOn(ca.entryNumeric)) ca.entryValue = TextToNumber(ca.entryText);
        Click();
    } else if (how == Outcome::EndUnfinished) {
        Click();
    }
    ca.entryWindow = 0;
    ca.entryCursorColumn = 0;
    ca.entryCursor = 0;
    UnderlineCursor();
    ca.entryKeepText = ca.falseValue;
}

}  // namespace

void RedrawField() {
    const size_t from = size_t(std::max(ca.entryScroll, 1) - 1);
    std::string shown = from < ca.entryText.size() ? ca.entryText.substr(from, size_t(std::max(ca.entryWindow, 0))) : "";
    PrintAt(ca.entryRow, ca.entryColumn, shown, ca.colorAnswer);
}

void ShowFieldEnd() {
    if (ca.entryWindow > ca.entryLength) {
        ca.entryCursorColumn = ca.entryLength;
        ca.entryScroll = 1;
    } else if (ca.entryLength == ca.entryMaxLength) {
        ca.entryCursorColumn = ca.entryWindow;
        ca.entryScroll = ca.entryLength - ca.entryWindow + 1;
    } else {
        ca.entryCursorColumn = ca.entryWindow - 1;
        ca.entryScroll = ca.entryLength - ca.entryWindow + 2;
    }
    RedrawField();
}

void EditField() {
    insertOn = false;
    if (!IsOn(ca.entryKeepScroll)) ca.entryScroll = 1;
    ca.entryKeepScroll = ca.falseValue;
    if (ca.entryWindow == 0 || ca.entryWindow > ca.entryMaxLength) ca.entryWindow = ca.entryMaxLength;
    ShowMoreMarker();
    if (!IsOn(ca.entryKeepText)) {
        StartEmpty();
    } else {
        ca.entryText.resize(size_t(std::max(ca.entryMaxLength, 0)), char(ca.padCode));
        ca.entryCursor = std::clamp(ca.entryCursor, 0, ca.entryMaxLength);
        ca.entryLength = std::clamp(ca.entryLength, 0, ca.entryMaxLength);
    }

    for (;;) {
        Outcome outcome;
        if (ca.entryCursor >= ca.entryMaxLength) {
            SetCursor(ca.entryRow, ca.entryColumn + ca.entryWindow);
            plat::SetCursorVisible(true);
            const int key = ReadEntryKey();
            const bool extended = IsOn(ca.keyExtended);
            ShowMoreMarker();
            if (Typeable(key, extended)) {
                WarningBeep();
                outcome = Outcome::Continue;
            } else {
                outcome = Command(key, extended);
            }
        } else {
            if (ca.entryCursorColumn >= ca.entryWindow) {
                ++ca.entryScroll;
                --ca.entryCursorColumn;
                RedrawField();
            }
            SetCursor(ca.entryRow, ca.entryColumn + ca.entryCursorColumn);
            plat::SetCursorVisible(true);
            const int key = ReadEntryKey();
            const bool extended = IsOn(ca.keyExtended);
            if (RefusedDot(key, extended)) {
                WarningBeep();
                outcome = Outcome::Continue;
            } else if (Typeable(key, extended)) {
                TypeCharacter(char(key));
                outcome = Outcome::Continue;
            } else {
                outcome = Command(key, extended);
            }
        }
        if (outcome != Outcome::Continue) {
            EndEntry(outcome);
            return;
        }
        ShowPosition();
    }
}

void SetEntryVariant(EntryVariant v) { variant = v; }
void SetEntryPageHandler(PageHandler handler) { pageHandler = handler; }
void SetEntryExtraEndKeys(const std::vector<int>& keys) { extraEndKeys = keys; }

}  // namespace kx
