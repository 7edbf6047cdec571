// Interim layout editor: only the ways out of the editor (F10, Alt-P, Esc
// with its confirmation), so that the chain can be run. The layout editor
// proper replaces this file.
#include <string>

#include "common/allsubs.h"
#include "common/common_area.h"
#include "common/console.h"
#include "common/screens.h"
#include "common/transfer.h"
#include "platform/screen.h"
#include "report/chain.h"

namespace kx::rpt {

namespace {

// "Exit to Report Menu (Y/N)?"; the screen under the box comes back.
bool ConfirmExit() {
    const SavedRect under = SaveRect(17, 25, 31, 3);
    const int shadow = ca.boxShadow;
    ca.boxShadow = 0;
    BoxInColor(17, 25, 28, 3, ca.colorAlertFrame);
    ca.boxShadow = shadow;
    PrintAt(18, 27, "Exit to Report Menu (Y/N)?", ca.colorEmphasis);
    int code = 0;
    std::string key;
    GetKey(code, key);
    RestoreRect(under);
    return key == "Y" || key == "y" || code == ca.keyEsc;
}

}  // namespace

EditorExit RunLayoutEditor(EditorEntry) {
    SetNormalColors();
    PrintAt(1, 34, "Report  Format", ca.colorPrompt);
    PrintHotkeyText("<F10> finished  <Alt-P> print  <Esc> Report Menu", 25, 2, ca.colorNormal, ca.colorPrompt);
    for (;;) {
        int code = 0;
        std::string key;
        GetKey(code, key);
        if (code == ca.keyF10) return EditorExit::Finished;
        if (code == ca.keyAltP) return EditorExit::FinishedForPrint;
        if (code == ca.keyEsc) {
            if (ConfirmExit()) return EditorExit::Abandoned;
            continue;
        }
        WarningBeep();
    }
}

}  // namespace kx::rpt
