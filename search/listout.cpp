// The list of a run: the list file, the printer or the screen.
#include <algorithm>

#include "common/suite/common_area.h"
#include "platform/printer.h"
#include "search/csrch.h"

namespace kx::csrch {

// Sends the lines of a run to the list file, the printer or the screen, as srch.outputKind says. A
// disk list grows at the path of srch.listTarget and takes its final name only when CloseListFile
// commits it. DiscardListFile gives it up instead.
void PrinterLine(const std::string& text) {
    const std::string line = text.substr(0, kPrinterLineMax);
    // The setting counts ports from 1, PrinterOutByte from 0: 2 gives 1, and 7 is held to 3 and
    // gives 2.
    const int port = std::clamp(ca.printerPort, 1, 3) - 1;
    auto send = [&](unsigned char c) {
        const int status = plat::PrinterOutByte(port, c);
        if (status & plat::kPrinterIoError) KX_THROW(errDeviceIO, "printer " + std::to_string(port + 1) + " not ready");
    };
    for (unsigned char c : line) send(c);
    send('\r');
    if (!IsTrue(ca.printerCrOnly)) send('\n');
}

void OpenListFile(const std::string& extension) {
    // A list still open is committed first, as the new one reuses the same listFile and
    // listTarget.
    CloseListFile();
    srch.listFileName = ca.dataPath + ca.databaseName + extension;
    // The list is written beside the old one, which stays until the run ends.
    srch.listTarget.Begin(srch.listFileName);
    try {
        srch.listFile.Open(srch.listTarget.Path());
    } catch (...) {
        srch.listTarget.Discard();
        throw;
    }
}

void CloseListFile() {
    // If Close throws, the commit is skipped, which leaves DropListFile a target to discard.
    if (srch.listFile.IsOpen()) srch.listFile.Close();
    if (srch.listTarget.Active()) srch.listTarget.Commit();
}

void DiscardListFile() {
    try {
        // A failed close is swallowed so that the discard below is still reached.
        if (srch.listFile.IsOpen()) srch.listFile.Close();
    } catch (const SuiteError&) {
    }
    srch.listTarget.Discard();
}

void DropListFile() {
    // What was listed names what was changed: kept when it can be.
    try {
        CloseListFile();
    } catch (const SuiteError&) {
        srch.listTarget.Discard();
    }
}

void OutputLine(SearchHost& host, const std::string& line) {
    switch (srch.outputKind) {
        case outputDisk:
            srch.listFile.WriteLine(line);
            break;
        case outputPrinter:
            PrinterLine(line);
            break;
        default:
            if (!srch.confirmEach) host.ScreenLine(line.substr(0, kPrinterLineMax));
            break;
    }
}

// Writes nothing for screen output. It ends the list, so later disk lines need a new OpenListFile.
void ResultLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (srch.outputKind == outputDisk && srch.listFile.IsOpen()) srch.listFile.WriteLine(line);
        if (srch.outputKind == outputPrinter) PrinterLine(line);
    }
    CloseListFile();
}

void OutputEmptyLine(SearchHost& host) { OutputLine(host, " "); }

void FlushOutput() {
    if (srch.outputKind == outputDisk && srch.listFile.IsOpen()) srch.listFile.Flush();
}

}  // namespace kx::csrch
