// Parallel printer ports LPT1..LPT3 mapped to a device, a file or a spooler.
#pragma once
#include <functional>
#include <string>

namespace kx::plat {

// Target of port 0..2: "/dev/usb/lp0", a file path, or "|command" for a
// spooler command line (run by the shell; the user's own configuration).
// When none is set: $KESTRIX_LPTn, else LPTn.PRN in the directory given to
// SetPrinterDefaultDir (the current directory when none). Files are appended.
void SetPrinterTarget(int port, const std::string& target);
std::string PrinterTarget(int port);
void SetPrinterDefaultDir(const std::string& dir);

// Sends one byte; returns the status byte. 0x90 (selected, not busy) when
// fine; 0x08 (I/O error) with bit 3 when the target cannot be opened or
// written.
// Output is sent at each line end or form feed, so a failure shows in the
// status at most one line late.
int PrinterOutByte(int port, int byte);
// A spooler command's pipe never blocks the program: while it stays full
// (or, at the close, while the command has not ended) the hook runs every
// 50 ms; true from it gives up what is pending (the run was cancelled) and
// stops the command. After KESTRIX_PRINTER_TIMEOUT seconds (10) without
// progress the byte's status is kPrinterIoError | kPrinterTimeOut and the
// command is stopped. An empty hook only waits.
void SetPrinterWaitHook(std::function<bool()> hook);

// Flushes and closes every open port; returns kPrinterOk, or
// kPrinterIoError when pending output could not be written or a spooler
// command ended with a failure.
int ClosePrinters();

constexpr int kPrinterOk = 0x90;
constexpr int kPrinterIoError = 0x08;
constexpr int kPrinterTimeOut = 0x01;

}  // namespace kx::plat
