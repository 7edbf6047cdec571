/*
 * Sends bytes to printer ports and checks where they arrive and which status comes back. Ports
 * count from 0, so port 0 is LPT1. A target set by the program comes before the KESTRIX_LPT
 * variables, and without either a port writes to LPTn.PRN in the default directory. Output may be
 * held back, so the tests call ClosePrinters before they read a file.
 */
#include <cstdlib>

#include "platform/files.h"
#include "platform/printer.h"
#include "tests/platform_files/temp_dir.h"

namespace kxtest {

using namespace kx;
namespace {

using namespace kx::plat;

class PrinterTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // Variables from the shell that runs the tests would otherwise redirect the ports.
        for (const char* v : {"KESTRIX_LPT1", "KESTRIX_LPT2", "KESTRIX_LPT3"}) ::unsetenv(v);
        Reset();
    }
    void TearDown() override {
        // The printers are closed before the base class removes the directory their files are in.
        Reset();
        TempDirTest::TearDown();
    }
    static void Reset() {
        ClosePrinters();
        // An empty target takes the setting away, so the environment or the default file applies
        // again.
        for (int p = 0; p < 3; ++p) SetPrinterTarget(p, "");
        SetPrinterDefaultDir("");
    }
    // Sends every byte; the status of the first failing byte, else the last.
    static int Send(int port, const std::string& text) {
        // An empty text sends nothing and counts as success.
        int status = kPrinterOk;
        for (unsigned char c : text) {
            status = PrinterOutByte(port, c);
            if (status != kPrinterOk) break;
        }
        return status;
    }
};

TEST_F(PrinterTest, PlainFileTargetAppends) {
    Put("PRN.TXT", "earlier\r\n");
    SetPrinterTarget(1, Path("PRN.TXT"));
    EXPECT_EQ(PrinterTarget(1), Path("PRN.TXT"));
    EXPECT_EQ(Send(1, "Line 1\r\n\fLast"), kPrinterOk);
    EXPECT_EQ(ClosePrinters(), kPrinterOk);
    EXPECT_EQ(Slurp(Path("PRN.TXT")), "earlier\r\nLine 1\r\n\fLast");
}

TEST_F(PrinterTest, AllByteValuesPassUnchanged) {
    SetPrinterTarget(0, Path("RAW.PRN"));
    std::string all;
    // The counter is an int because an 8-bit one would wrap at 255 and the loop would not end.
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    EXPECT_EQ(Send(0, all), kPrinterOk);
    EXPECT_EQ(ClosePrinters(), kPrinterOk);
    EXPECT_EQ(Slurp(Path("RAW.PRN")), all);
}

TEST_F(PrinterTest, DefaultFileInDefaultDirectory) {
    SetPrinterDefaultDir(dir_.string());
    EXPECT_EQ(PrinterTarget(0), Path("LPT1.PRN"));
    EXPECT_EQ(PrinterTarget(2), Path("LPT3.PRN"));
    EXPECT_EQ(Send(1, "two\r\n"), kPrinterOk);
    EXPECT_EQ(Send(2, "three\r\n"), kPrinterOk);
    ClosePrinters();
    EXPECT_EQ(Slurp(Path("LPT2.PRN")), "two\r\n");
    EXPECT_EQ(Slurp(Path("LPT3.PRN")), "three\r\n");
    // Asking for a target does not create its file, and no byte was sent to port 0.
    EXPECT_FALSE(fs::exists(dir_ / "LPT1.PRN"));

    SetPrinterDefaultDir("");
    EXPECT_EQ(PrinterTarget(0), "LPT1.PRN");  // current directory
    // Port 3 is past the last port, so it has no target.
    EXPECT_EQ(PrinterTarget(3), "");
}

TEST_F(PrinterTest, EnvironmentTargetUnlessSet) {
    ::setenv("KESTRIX_LPT2", Path("ENV.PRN").c_str(), 1);
    EXPECT_EQ(PrinterTarget(1), Path("ENV.PRN"));
    EXPECT_EQ(Send(1, "via env\n"), kPrinterOk);
    ClosePrinters();
    EXPECT_EQ(Slurp(Path("ENV.PRN")), "via env\n");

    SetPrinterTarget(1, Path("SET.PRN"));
    EXPECT_EQ(PrinterTarget(1), Path("SET.PRN"));
    ::unsetenv("KESTRIX_LPT2");
}

TEST_F(PrinterTest, SpoolerCommandGetsTheBytes) {
    // A leading bar makes the rest a shell command that reads the bytes. The inner quotes keep the
    // path together as one word.
    SetPrinterTarget(2, "|cat > '" + Path("SPOOL.OUT") + "'");
    EXPECT_EQ(Send(2, "page one\r\n\f"), kPrinterOk);
    EXPECT_EQ(Send(2, "page two"), kPrinterOk);
    EXPECT_EQ(ClosePrinters(), kPrinterOk);  // waits for the command
    EXPECT_EQ(Slurp(Path("SPOOL.OUT")), "page one\r\n\fpage two");
}

TEST_F(PrinterTest, FailingSpoolerIsAnErrorStatus) {
    SetPrinterTarget(0, "|exit 3");
    // The status is not checked here, as the command's failing exit shows up when the port is
    // closed.
    PrinterOutByte(0, 'x');
    EXPECT_EQ(ClosePrinters(), kPrinterIoError);

    // A spooler that stops reading: the writes fail with a status, and the
    // program survives the broken pipe.
    SetPrinterTarget(0, "|true");
    std::string line(1000, 'y');
    line += "\n";
    int status = kPrinterOk;
    // The first writes may succeed while the command is still ending, so lines are sent until one
    // fails, up to 2000 of 1001 bytes.
    for (int i = 0; i < 2000 && status == kPrinterOk; ++i) status = Send(0, line);
    EXPECT_EQ(status, kPrinterIoError);
    ClosePrinters();
}

TEST_F(PrinterTest, TargetThatCannotBeOpenedIsAnErrorStatus) {
    SetPrinterTarget(0, Path("NODIR/LPT1.PRN"));
    EXPECT_EQ(PrinterOutByte(0, 'A'), kPrinterIoError);
    SetPrinterTarget(1, dir_.string());
    EXPECT_EQ(PrinterOutByte(1, 'A'), kPrinterIoError);
    SetPrinterTarget(2, "Q:\\LPT3.PRN");  // unmapped drive
    EXPECT_EQ(PrinterOutByte(2, 'A'), kPrinterIoError);
    EXPECT_EQ(PrinterOutByte(3, 'A'), kPrinterIoError);
    EXPECT_EQ(PrinterOutByte(-1, 'A'), kPrinterIoError);

    // Once the target can be opened, printing goes on.
    fs::create_directories(dir_ / "NODIR");
    // The failed open is not remembered: the next byte tries the target again.
    EXPECT_EQ(PrinterOutByte(0, 'A'), kPrinterOk);
    ClosePrinters();
    EXPECT_EQ(Slurp(Path("NODIR/LPT1.PRN")), "A");
}

TEST_F(PrinterTest, FullDeviceIsAnErrorStatus) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    SetPrinterTarget(0, "/dev/full");
    EXPECT_EQ(PrinterOutByte(0, 'A'), kPrinterOk);  // held until the line ends
    EXPECT_EQ(PrinterOutByte(0, '\n'), kPrinterIoError);
    // The error was reported once and does not stick. This byte is accepted, held, and fails when
    // the port is closed.
    EXPECT_EQ(PrinterOutByte(0, 'B'), kPrinterOk);
    EXPECT_EQ(ClosePrinters(), kPrinterIoError);
}

}  // namespace
}  // namespace kxtest
