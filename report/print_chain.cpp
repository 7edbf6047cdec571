// Interim steps of the printing chain: each shows its title and leaves by
// the keys the chain follows; the record selection edits the selection
// text; nothing is printed. The printing engine and its option screens
// replace this file.
#include <algorithm>
#include <cmath>
#include <string>

#include "common/allsubs.h"
#include "common/common_area.h"
#include "common/console.h"
#include "common/screens.h"
#include "common/transfer.h"
#include "report/chain.h"
#include "report/crpt.h"

namespace kx::rpt {

namespace {

StepExit StepKeys(bool skipToPrint) {
    for (;;) {
        int code = 0;
        std::string key;
        GetKey(code, key);
        if (code == ca.keyF10) return StepExit::Next;
        if (code == ca.keyEsc) return StepExit::Back;
        if (skipToPrint && code == ca.keyAltP) return StepExit::SkipToPrint;
        WarningBeep();
    }
}

}  // namespace

StepExit OptionalSpecifications() {
    SetNormalColors();
    PrintAt(1, 29, "Optional Specifications", ca.colorPrompt);
    PrintHotkeyText("<Alt-P> skip to Print", 25, 58, ca.colorNormal, ca.colorPrompt);
    return StepKeys(true);
}

StepExit SubtotalSpecifications() {
    SetNormalColors();
    PrintAt(1, 30, "Level 1 Subtotal Specs", ca.colorPrompt);
    return StepKeys(true);
}

int ShowSelectionScreen(std::string& text) {
    SetNormalColors();
    PrintAt(1, 33, "Record Selection", ca.colorPrompt);
    PrintAt(24, 2, "Print all Records where:", ca.colorNormal);
    EntryRequest r;
    r.row = 24;
    r.column = 27;
    r.maxLength = 250;
    r.window = 50;
    r.moreColor = ca.colorNormal;
    r.allowed = ca.digitChars + ca.letterChars + ca.punctChars + "\", \\~";
    r.keepText = true;
    r.text = text.empty() ? "ALL" : text;
    const int key = RunEntry(r);
    text = ca.entryText.substr(0, size_t(ca.entryLength > 0 ? ca.entryLength : 0));
    return key;
}

void ShowFormulaError(const std::string& message, int number) {
    ClearRow(25);
    std::string text = message.empty() ? "Formula Error" + NumberText(number) + "," : message;
    text = (text + ca.continueText).substr(0, 78);
    PrintAt(25, std::max(1, int(std::nearbyint(40 - text.size() / 2.0))), text, ca.colorError);
    int code = 0;
    std::string key;
    GetKey(code, key);
    ClearRow(25);
}

StepExit OutputOptions() {
    SetNormalColors();
    PrintAt(2, 30, "Report Output Options", ca.colorPrompt);
    return StepKeys(false);
}

void PrintReport() {
    SetNormalColors();
    ShowErrorMessage("Printing is not part of this build yet.");
}

void CloseOutputFile() {}

}  // namespace kx::rpt
