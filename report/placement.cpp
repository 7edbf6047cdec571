// Field mode of the layout editor: the entry line, what an entry places
// (a database field by name or number, the record number, a formula field),
// formula-field definition, making room on the line, automatic headings,
// the field highlight, editing and removing a placement, the next field and
// the field list box's paging.
#include <algorithm>
#include <string>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/ui/getchar4.h"
#include "common/ui/screens.h"
#include "common/suite/transfer.h"
#include "formula/formula.h"
#include "report/crpt.h"
#include "report/editor.h"
#include "report/editor_internal.h"

namespace kx::rpt {

namespace {

constexpr int kEntryLength = 238;

int CursorCell() { return Line(editor.cursorLine)[size_t(editor.cursorColumn)]; }
bool OnFieldStart() { return IsFieldStart(CursorCell()); }

void ShowFieldModeHints() {
    ClearRow(25);
    ShowHotkeys(25, 2, "<Alt-I>nsert  <Alt-D>elete  <Alt-F>ield mode  <Alt-T>ext mode  <F10> finished");
}

void EnterFieldMode() {
    editor.workingState = kFieldMode;
    ShowModeBanner(kFieldMode);
    BlankRows(22, 24);
    PrintAt(21, 10, "Enter Field Name, Field Number, or Formula to place at cursor", ca.colorNormal);
    ShowFieldModeHints();
    if (editor.fieldListWanted && !editor.fieldListShown) ShowFieldList();
    editor.insertOn = false;
}

// The entry line; resume text continues on what entryText holds.
void EditEntryLine() {
    EntryRequest r;
    r.row = 22;
    r.column = 3;
    r.maxLength = kEntryLength;
    r.window = 75;
    r.moreColor = ca.colorNormal;
    r.allowed = ca.digitChars + ca.letterChars + ca.punctChars + ",\\ \"";
    r.mode = kFieldMode;
    r.layoutMode = true;
    r.escClears = true;
    // Resumed text comes back in two ways: after Alt-E or a refused formula it is only filled in;
    // after paging the field list resumeAtEnd also keeps the scroll and puts the cursor behind the
    // last character, so typing goes on.
    if (editor.resumeText) {
        r.keepText = true;
        r.text = ca.entryText;
        r.keepScroll = editor.resumeAtEnd;
    }
    PrepareEntry(r);
    if (editor.resumeText && editor.resumeAtEnd) {
        ca.entryCursor = ca.entryLength;
        ShowFieldEnd();
    }
    editor.resumeText = editor.resumeAtEnd = false;
    EditField();
    // These two live in the shared area, so they are cleared here and do not carry over to the
    // name and number prompts.
    ca.entryLayoutMode = ca.falseValue;
    ca.entryEscClears = ca.falseValue;
}

void RemovePlacementAtCursor() {
    RemoveHighlight();
    ClearPlacement(editor.cursorLine, editor.cursorColumn);
    ShowDetailLine(editor.cursorLine);
}

// The heading text of a placement: the name cut or padded to the width.
std::string HeadingText(int f, int width) {
    std::string name;
    TrimBoth(FieldName(f), name);
    // The result is exactly width characters long, which PlaceField relies on when it indexes it.
    // QTY at width 6 has three blanks before it when numeric and behind it when not.
    if (int(name.size()) > width) name.resize(size_t(width));
    const std::string pad(size_t(width) - name.size(), ' ');
    return IsNumericField(f) ? pad + name : name + pad;
}

void ShiftRight(GridRow& g, int from, int shift) {
    // Copies from the right end down, so no cell is overwritten before it has moved. What stood in
    // the last shift columns is lost, so the room must be checked first.
    for (int c = kMaxColumns - shift; c >= from; --c) g[size_t(c + shift)] = g[size_t(c)];
}

void MoveCursorAfter(int column) {
    LeaveCursorCell();
    editor.cursorColumn = std::min(column, kMaxColumns);
    if (editor.cursorColumn > editor.windowRight) {
        while (editor.cursorColumn > editor.windowRight) SetWindowLeft(editor.windowLeft + kWindowStep);
        ShowDetailWindow();
        ShowHeadings();
    }
    RaiseWorkingWidth(editor.cursorColumn);
}

// Places field number f (0 = the record number) at the cursor with the
// given width. beforePlacing runs once the room is there. False: nothing
// placed (beep or message given).
template <class Before>
bool PlaceField(int f, int width, bool headings, Before beforePlacing) {
    GridRow& g = Line(editor.cursorLine);
    const int col = editor.cursorColumn;
    // Counts the cells from the cursor on that may be overwritten: codes 0 to 32 and the tail of a
    // field. Written text or the start of a field ends the run.
    int freeRun = 0;
    while (freeRun < width && col + freeRun < kMaxColumns) {
        const int code = g[size_t(col + freeRun)];
        if (!((code >= 0 && code <= 32) || code == kCellContinuation)) break;
        ++freeRun;
    }
    // The cursor stands on text, on a field start or in the last column. Callers take away a
    // placement at the cursor beforehand, so replacing one does not end here.
    if (freeRun == 0) {
        WarningBeep();
        return false;
    }
    bool moved = false;
    if (width > freeRun) {
        // The extra 1 leaves a blank behind the field. Width 10 at column 20 with 4 free cells
        // shifts by 7: the text at 24 goes to 31, the field takes 20 to 29.
        const int shift = width - freeRun + 1;
        // Nothing written may be pushed past column 250.
        const int bound = std::max(editor.WorkingWidth(), LastUsedColumn(g));
        // Shifting helps only against something written, not against the end of the line. With 240
        // columns in use a shift of 10 still passes and 11 is refused.
        if (col + freeRun >= kMaxColumns || shift > kMaxColumns - bound) {
            CentredMessage(25, "Not enough room to insert that field", ca.colorPrompt);
            return false;
        }
        ShiftRight(g, col, shift);
        if (editor.automaticHeadings) {
            ShiftRight(HeadingGrid(2), col, shift);
            ShiftRight(HeadingGrid(3), col, shift);
            moved = true;
        }
        RaiseWorkingWidth(LastWrittenColumn(g));
    }
    // Runs after the last refusal and before HeadingText, so the type of a new formula field is
    // set by the time the heading is aligned.
    beforePlacing();
    ClearContinuations(g, col);
    g[size_t(col)] = int16_t(FieldStartCode(f, editor.dbFieldCount));
    for (int k = 1; k < width; ++k) g[size_t(col + k)] = kCellContinuation;
    // A tail moved along with the room made belongs to no field any more.
    ClearContinuations(g, col + width);

    const std::string heading = HeadingText(f, width);
    // Cells right of the window are stored but not printed: column 75, width 10 and a window
    // ending at 80 print 6.
    const int shown = std::min(width, editor.windowRight - col + 1);
    if (headings && editor.design->detailLineCount == 1) {
        for (int k = 0; k < width; ++k) {
            HeadingGrid(2)[size_t(col + k)] = int16_t((unsigned char)heading[size_t(k)]);
            HeadingGrid(3)[size_t(col + k)] = '-';
        }
        if (!moved) {
            PrintAt(HeadingScreenRow(2), ScreenColumn(col), heading.substr(0, size_t(shown)), ca.colorInfo);
            PrintAt(HeadingScreenRow(3), ScreenColumn(col), std::string(size_t(shown), '-'), ca.colorInfo);
        }
    }
    if (moved) ShowHeadings();
    ShowDetailLine(editor.cursorLine);
    ShowCursorStatus();
    const std::string display = DetailLineText(g).substr(size_t(col), size_t(shown));
    PrintAt(DetailScreenRow(editor.cursorLine), ScreenColumn(col), display, ca.colorInfo);
    // One blank column stays between this field and the next: from column 20 with width 10 the
    // cursor goes to 31.
    MoveCursorAfter(col + width + 1);
    return true;
}

// Automatic headings are written for database fields, and for formula
// fields whose names do not begin with FORMULA.
bool HeadingsFor(int f) { return f <= editor.dbFieldCount || FieldName(f).compare(0, 7, "FORMULA") != 0; }

// A field placed by its number or name (formula fields too).
bool PlaceExistingField(int f) {
    if (OnFieldStart()) RemovePlacementAtCursor();
    return PlaceField(f, FieldLength(f), HeadingsFor(f), [] {});
}

// A field number: digits in their own decimal form (7, 12; not 07).
bool FieldNumberText(const std::string& text, int& n) {
    std::string s = text;
    // F12 is read as 12; an F alone leaves nothing and is no number.
    if (!s.empty() && (s[0] == 'F' || s[0] == 'f')) s.erase(0, 1);
    if (s.empty() || s.size() > 6 || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    // A single 0 passes and stands for the record number; 07 is left to the formula compiler.
    if (s.size() > 1 && s[0] == '0') return false;
    n = std::stoi(s);
    return true;
}

bool StartsWithMarker(const std::string& s, char letter) {
    return s.size() >= 2 && s[0] == '@' && (s[1] == letter || s[1] == letter + 32);
}

// The decimal places offered for a formula's switch (one digit).
int OfferedDecimals(int decimalsSwitch) {
    // A switch of 4 offers 4 and -1 offers 0; 12 offers 9, the most one digit can hold; 14 offers
    // 2.
    if (decimalsSwitch <= 9) return std::max(decimalsSwitch, 0);
    if (decimalsSwitch <= 13) return 9;
    return 2;  // floating decimals
}

// A number typed on row 24: an empty entry, or one outside least..most,
// beeps and is asked again. False on Esc.
bool AskNumber(int column, int maxLength, int start, int& value, int least, int most) {
    for (;;) {
        const int key = RunEntry(StartingWith(NumberEntry(24, column, maxLength), std::to_string(start)));
        // value is not set on this path, so callers must not read it after false.
        if (key == ca.keyEsc) return false;
        if (ca.entryLength == 0 || ca.entryValue < least || ca.entryValue > most) {
            WarningBeep();
            continue;
        }
        value = int(ca.entryValue);
        return true;
    }
}

// A formula field defined (or redefined) and placed at the cursor; Esc at
// the name gives a new slot back.
void DefineFormulaField(const std::string& formula, const FormulaResult& tried, int decimalsSwitch) {
    ReportDesign& d = *editor.design;
    const int code = CursorCell();
    // A formula's cell code less kCellFormula is its number m, counted from 1: its entry is
    // formulas[m - 1] and its field number dbFieldCount + m. With 20 database fields, formula 3 is
    // field 23.
    const bool redefine = code >= kCellFormula && code - kCellFormula <= d.FormulaCount();
    int m;
    if (redefine) {
        m = code - kCellFormula;
    } else {
        if (editor.TotalFieldCount() >= kMaxTotalFields) {
            WarningBeep();
            return;
        }
        // The slot is added before the name is asked, and nothing else is added meanwhile, so
        // pop_back on Esc removes this one.
        d.formulas.push_back(FormulaField{});
        m = d.FormulaCount();
        d.formulas.back().name = std::string(12, ' ');
        d.formulas.back().formula.clear();
        SetTotalFieldCount();
    }
    // code was read above because this wipes the cell.
    if (OnFieldStart()) RemovePlacementAtCursor();
    // Only a formula field opened with Alt-E has its old name, length and decimals offered; a
    // formula typed over an old field starts from the width of its trial.
    const bool prefill = editor.editExisting && redefine;
    // Points into the vector, so no formula may be added while it is in use.
    FormulaField* field = &d.formulas[size_t(m - 1)];

    // A count marker skips the question about decimals and gives a text field even for a numeric
    // formula, unless the average marker is set too.
    const bool numeric = !editor.countMarker && tried.type >= ca.typeNumeric;
    for (;;) {
        PrintAt(23, 2, "Enter Name for Formula field", ca.colorPrompt);
        EntryRequest r;
        r.row = 24;
        r.column = 7;
        r.maxLength = 12;
        r.allowed = ca.digitChars + ca.letterChars + " ";
        r.keepText = prefill;
        r.text = field->name;
        if (RunEntry(r) == ca.keyEsc) {
            if (!redefine) {
                d.formulas.pop_back();
                SetTotalFieldCount();
            }
            ShowDetailLine(editor.cursorLine);
            return;
        }
        std::string name = ca.entryText, trimmed;
        TrimBoth(name, trimmed);
        if (trimmed.empty()) name = "FORMULA" + NumberText(m);
        field->name = FieldName12(name);
        SetTotalFieldCount();
        // Its other placements show the new name.
        if (redefine) ShowDetailWindow();
        PrintAt(24, 7, field->name, ca.colorPrompt);

        PrintAt(23, 33, "Length of field", ca.colorPrompt);
        int start = prefill ? field->length : (tried.width != 0 ? tried.width : 10);
        if (start == 0) start = 10;
        start = std::min(start, kMaxColumns);  // a longer result is offered the widest field
        int length;
        // A field wider than a line could never be placed.
        if (!AskNumber(39, 3, start, length, 1, kMaxColumns)) continue;
        field->length = length;
        SetTotalFieldCount();

        if (numeric) {
            PrintAt(23, 60, "Decimal places", ca.colorPrompt);
            int decimals;
            if (!AskNumber(66, 1, prefill ? field->decimals : OfferedDecimals(decimalsSwitch), decimals, 0, 9))
                continue;
            field->decimals = decimals;
            SetTotalFieldCount();
            BlankRows(23, 24);
        }
        break;
    }
    if (editor.fieldListShown && editor.fieldListWanted) ListFieldPage();
    editor.editExisting = false;

    const bool headings = HeadingsFor(editor.dbFieldCount + m);
    const int type = editor.averageMarker ? ca.typeAverage : numeric ? ca.typeNumeric : ca.typeText;
    // Formula text and type are stored only when PlaceField has found room; a refusal leaves them
    // as they were.
    PlaceField(editor.dbFieldCount + m, field->length, headings, [&] {
        field->formula = formula;
        field->type = type;
        SetTotalFieldCount();
    });
}

// Compiles the formula as a report field and tries it on the current
// record; false after showing the error.
bool TryFormula(const std::string& text, FormulaPtr& compiled, FormulaResult& result) {
    std::string message;
    // Formulas may use the formula fields defined before them.
    int rc = CompileFormula(text, FormulaContext::ReportField, editor.TotalFieldCount(), compiled, message);
    // A formula that compiles must also run on the current record. Only an error value of 1
    // rejects it.
    if (rc == 0) {
        EvaluateFormula(*compiled, FieldSource::Record, result);
        if (result.error == 1) {
            rc = 1;
            message = result.message;
        }
    }
    if (rc != 0) {
        ShowFormulaError(message, rc);
        return false;
    }
    ca.fmtType = result.type;
    ca.fmtWidth = result.width;
    ca.fmtDecimals = compiled->switches.decimals;
    return true;
}

// Afresh has FieldMode set up the screen rows of the mode again; Pass goes straight to the next
// entry.
enum class Interpreted { Pass, Afresh };

Interpreted InterpretEntry(const std::string& typed) {
    std::string text;
    TrimBoth(typed, text);
    int n;
    // Numbers are tried before formulas, so 12 places field 12 and is not taken as a constant.
    if (FieldNumberText(text, n)) {
        if (n > editor.TotalFieldCount()) {
            WarningBeep();
            return Interpreted::Pass;
        }
        editor.editExisting = false;
        PlaceExistingField(n);
        return Interpreted::Afresh;
    }
    // DefineFormulaField reads these marks later, so each formula starts without those of the one
    // before. @A and @C may follow each other directly, in that order, and then both hold.
    editor.averageMarker = editor.countMarker = false;
    if (StartsWithMarker(text, 'A')) {
        editor.averageMarker = true;
        text.erase(0, 2);
    }
    if (StartsWithMarker(text, 'C')) {
        editor.countMarker = true;
        text.erase(0, 2);
    }
    std::string formula;
    TrimBoth(text, formula);
    FormulaPtr compiled;
    FormulaResult result;
    if (!TryFormula(formula, compiled, result)) {
        // The text comes back as typed, marker included, and the next entry lets the user mend it.
        ca.entryText = typed;
        editor.resumeText = true;
        ShowFieldModeHints();
        return Interpreted::Pass;
    }
    // A formula that is just one field, such as its name, places that field and defines nothing.
    if (compiled->singleField > 0) {
        editor.editExisting = false;
        PlaceExistingField(compiled->singleField);
        return Interpreted::Afresh;
    }
    DefineFormulaField(formula, result, compiled->switches.decimals);
    return Interpreted::Afresh;
}

void NextField() {
    const ReportDesign& d = *editor.design;
    const int count = d.detailLineCount;
    for (int i = 0; i <= count; ++i) {
        const int line = (editor.cursorLine - 1 + i) % count + 1;
        const int first = i == 0 ? editor.cursorColumn + 1 : 1;
        const int last = i == count ? editor.cursorColumn : kMaxColumns;
        const GridRow& g = d.detail[size_t(line)];
        for (int c = first; c <= last; ++c) {
            if (!IsFieldStart(g[size_t(c)])) continue;
            LeaveCursorCell();
            editor.cursorLine = line;
            editor.cursorColumn = c;
            MakeCursorVisible();
            return;
        }
    }
}

void PageFieldList(int direction) {
    const bool possible = direction < 0 ? ca.fieldPage > 1 : ca.fieldPage < rs.fieldBoxPages;
    if (!possible) {
        WarningBeep();
        return;
    }
    ca.fieldPage += direction;
    ca.fieldPageOffset += 5 * direction;
    ListFieldPage();
}

}  // namespace

// Each pass draws the highlight for the cursor's cell, runs one entry and acts on the key that
// ended it. Typed text is interpreted only on Enter; the loop ends when the user leaves for text
// mode or the headings, finishes or gives up.
EditorStep FieldMode() {
    EnterFieldMode();
    for (;;) {
        ca.textModeFlag = ca.falseValue;
        // Set by Alt-D: the line that carried the highlight has just been worked on, so the next
        // pass does not try to take the highlight off.
        if (editor.skipHighlightRemovalOnce)
            editor.skipHighlightRemovalOnce = false;
        else
            RemoveHighlight();
        ShowCursorStatus();
        // Taken before the entry and used after it for Alt-E, Alt-R and row 23, so the three agree
        // with the highlight shown.
        const bool onStart = OnFieldStart();
        if (onStart) {
            ClearRow(23);
            HighlightField();
            ShowHotkeys(23, 13, "Press <Alt-E> to edit this field or <Alt-R> to remove it");
        }
        EditEntryLine();
        if (onStart) ClearRow(23);
        if (IsTrue(ca.textModeFlag)) {
            RemoveHighlight();
            return EditorStep::Text;
        }
        const int key = ca.keyCode;
        const bool nothingTyped = ca.entryLength == 0;
        // Plain keys end in this block, so a plain code equal to that of an extended key cannot
        // reach the chain below.
        if (!IsTrue(ca.keyExtended)) {
            if (key == ca.keyEsc) {
                if (ConfirmExit()) return EditorStep::Abandoned;
            } else if (key == ca.keyEnter) {
                if (nothingTyped) {
                    RemoveHighlight();
                    EnterOnLine(false);
                } else if (InterpretEntry(ca.entryText) == Interpreted::Afresh) {
                    EnterFieldMode();
                }
            } else {
                WarningBeep();
            }
            continue;
        }
        if (key == ca.keyAltI && nothingTyped) {
            InsertLine();
        } else if (key == ca.keyAltD) {
            DeleteOrBlankLine();
            editor.skipHighlightRemovalOnce = true;
        } else if (key == ca.keyAltE) {
            if (onStart) {
                // Offers what would place the same field again: the formula's text, 0 for the
                // record number, or the field name. With 20 database fields, field 23 takes
                // formulas[2].
                const int f = CellFieldNumber(CursorCell(), editor.dbFieldCount);
                if (f > editor.dbFieldCount)
                    ca.entryText = editor.design->formulas[size_t(f - editor.dbFieldCount - 1)].formula;
                else
                    ca.entryText = f == 0 ? std::string("0") : FieldName12(FieldName(f));
                editor.resumeText = true;
                editor.editExisting = true;
            } else {
                WarningBeep();
            }
        } else if (key == ca.keyAltR) {
            if (onStart)
                RemovePlacementAtCursor();
            else
                WarningBeep();
        } else if (key == ca.keyLeft) {
            MoveLeft();
        } else if (key == ca.keyRight) {
            MoveRight();
        } else if (key == ca.keyUp) {
            RemoveHighlight();
            if (MoveUp()) {
                HideFieldList();
                return EditorStep::Heading;
            }
        } else if (key == ca.keyPgUp || key == ca.keyPgDn) {
            if (editor.fieldListShown) {
                // Cuts the text to what was typed, so the resumed entry ends at its last
                // character.
                ca.entryText.resize(size_t(std::max(ca.entryLength, 0)));
                editor.resumeText = editor.resumeAtEnd = true;
                PageFieldList(key == ca.keyPgUp ? -1 : 1);
            } else {
                RemoveHighlight();
                if (key == ca.keyPgUp)
                    PageUp();
                else
                    PageDown();
            }
        } else if (key == ca.keyAltN) {
            RemoveHighlight();
            NextField();
        } else if (key == ca.keyAltL) {
            ToggleFieldList();
        } else if (key == ca.keyF10) {
            return EditorStep::Finished;
        } else if (key == ca.keyAltP) {
            return EditorStep::FinishedForPrinting;
        } else if (DetailMovementKey(key)) {
            // Down, Home, End and the four empty-entry keys (the highlight
            // goes at the next pass, where the cursor left it).
        } else {
            WarningBeep();
        }
    }
}

}  // namespace kx::rpt
