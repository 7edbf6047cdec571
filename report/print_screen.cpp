// The report run under kx-rpt's screens: the echo of the lines sent, the
// record counter, the pause/cancel check, formula errors on row 25, output
// failures through the program's error handler, and the end message.
#include <climits>
#include <memory>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/format.h"
#include "common/ui/getinkey.h"
#include "common/ui/screens.h"
#include "formula/formula.h"
#include "platform/system.h"
#include "report/chain.h"
#include "report/crpt.h"
#include "report/engine.h"

namespace kx::rpt {

namespace {

std::string NumberForm(double v) {
    std::string s;
    NumberToText(v, s);
    if (v >= 0) s.insert(0, 1, ' ');
    return s;
}

class ScreenReportHost : public ReportHost {
public:
    void Begin() override {
        SetNormalColors();
        pause_ = std::make_unique<PauseCheck>(Prompts());
        printerWaits_ = std::make_unique<PrinterWaitsOn>(*pause_);
        pause_->ShowRunning();
        echo_.Reset();
    }
    void FormulaError(const std::string& message) override { ShowFormulaError(message, 1); }
    void ValueError(const std::string& message) override {
        ShowEcho();
        ShowFormulaError(message, 1);
    }
    void Record(int64_t counter) override { PrintAt(25, 1, NumberForm(double(counter)), ca.colorPrompt); }
    void Line(std::string_view line) override { echo_.Add(line); }
    bool Poll() override {
        if (pause_->Cancelled()) return true;
        if (echo_.LinesAdded() - uint64_t(echoSince_) >= 64) {
            // The echo reaches the screen memory every 64 lines, at most every
            // 50 ms (drawing it is most of a fast run otherwise); the terminal
            // shows it when the keyboard is polled. A pause and the end draw it
            // whole.
            const int64_t now = plat::CoarseMillis();
            if (now - echoShownAt_ < 50) return false;
            echoShownAt_ = now;
            echoSince_ = int64_t(echo_.LinesAdded());
            ShowEcho();
        }
        return false;
    }
    bool PageEnded() override { return pause_->PauseNow(); }
    bool OutputFailed(int operation, const SuiteError& e) override {
        // The program's error table: after a key other than Esc the step is
        // taken up again; Esc and the failures that end the run go to the menu.
        const ErrorOutcome out = HandleError(ReportErrorTable(), e, operation);
        if (out.resume == Resume::Retry) return true;
        if (out.resume == Resume::Continue) return false;
        throw ResumeAt{out.resume, out.key};
    }
    void End() override {
        ShowEcho();
        printerWaits_.reset();
    }

private:
    // The prompts of the pause check; F10 and one more key cancel besides Esc.
    PausePrompts Prompts() {
        PausePrompts p;
        p.clearRow = 25;
        p.paused = ScreenText{25, 15, "Press <Esc> to cancel or <Spacebar> to continue", -1, -1};
        p.running = ScreenText{25, 25, "Press <Spacebar> to pause report", ca.colorPrompt, ca.colorHighlight};
        p.cancelKeys = {ca.keyF10, ca.keyAltF10Substitute};
        p.beforePause = [this] { ShowEcho(); };
        return p;
    }
    void ShowEcho() { echo_.Show(ca.colorPrompt, ca.colorNormal); }

    ReportEcho echo_;
    std::unique_ptr<PauseCheck> pause_;
    std::unique_ptr<PrinterWaitsOn> printerWaits_;
    int64_t echoSince_ = 0;
    int64_t echoShownAt_ = INT64_MIN / 2;
};

}  // namespace

PrintSummary PrintDesign(ReportDesign& d, const PrintSettings& o) {
    ScreenReportHost host;
    return PrintDesign(d, o, host);
}

void ShowEndOfReport(const PrintSummary& s) {
    if (s.printerFault) ShowErrorMessage(" Bad file name, disk not ready or write protect");
    ClearRow(25);
    if (s.cutLines > 0)
        PrintAt(24, 14, "Lines cut at the paper's edge:" + NumberForm(double(s.cutLines)), ca.colorPrompt);
    PrintAt(25, 14, "End of Report.  Printed" + NumberForm(double(s.printed)) + " records" + ca.continueText,
            ca.colorPrompt);
    int code = 0;
    std::string text;
    GetKey(code, text);
}

}  // namespace kx::rpt
