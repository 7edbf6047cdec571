#include <chrono>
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

// A spooler that never reads: the pipe fills, the program goes on waiting
// only as long as the hook lets it or the time-out allows, and the command is
// stopped when its output is given up.
class StuckSpooler : public PrinterTest {
protected:
    void SetUp() override {
        PrinterTest::SetUp();
        ::setenv("KESTRIX_PRINTER_TIMEOUT", "0.5", 1);
        // The shell records its process (exec keeps it) and never reads.
        SetPrinterTarget(0, "|echo $$ > '" + Path("PID") + "'; exec sleep 1000");
    }
    void TearDown() override {
        SetPrinterWaitHook({});
        ::unsetenv("KESTRIX_PRINTER_TIMEOUT");
        PrinterTest::TearDown();
    }
    // A few pipes' worth of lines; the status of the first that is not fine.
    static int Flood() {
        const std::string line = std::string(999, 'x') + "\n";
        for (int i = 0; i < 1000; ++i)
            if (const int status = Send(0, line); status != kPrinterOk) return status;
        return kPrinterOk;
    }
    // The spooler's process has ended and been waited for.
    bool SpoolerGone() {
        const std::string pid = Slurp(Path("PID"));
        return !pid.empty() && !fs::exists("/proc/" + pid.substr(0, pid.find('\n')));
    }
};

TEST_F(StuckSpooler, FullPipeIsNotReadyAfterTheTimeOut) {
    int waits = 0;
    SetPrinterWaitHook([&] { return ++waits, false; });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Flood(), kPrinterIoError | kPrinterTimeOut);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(took, 0.5);
    EXPECT_LT(took, 5.0);
    EXPECT_GE(waits, 5);  // the keys were looked at all the while
    EXPECT_TRUE(SpoolerGone());
    EXPECT_EQ(ClosePrinters(), kPrinterOk);  // nothing left open
}

TEST_F(StuckSpooler, HookGivesTheOutputUpAndTheSpoolerIsStopped) {
    int waits = 0;
    SetPrinterWaitHook([&] { return ++waits >= 3; });
    EXPECT_EQ(Flood(), kPrinterOk);  // the rest of the output is dropped
    EXPECT_EQ(waits, 3);
    EXPECT_TRUE(SpoolerGone());
    EXPECT_EQ(ClosePrinters(), kPrinterOk);  // a cancel, not a fault
    // The next output starts the command again.
    ::unlink(Path("PID").c_str());
    EXPECT_EQ(Send(0, "again\n"), kPrinterOk);
    EXPECT_EQ(ClosePrinters(), kPrinterIoError);  // it never ended: stopped after the time-out
    EXPECT_TRUE(SpoolerGone());
}

TEST_F(StuckSpooler, SlowSpoolerGetsEveryByte) {
    ::setenv("KESTRIX_PRINTER_TIMEOUT", "10", 1);
    SetPrinterTarget(0, "|sleep 1; cat > '" + Path("SLOW.OUT") + "'");
    int waits = 0;
    SetPrinterWaitHook([&] { return ++waits, false; });
    EXPECT_EQ(Flood(), kPrinterOk);
    EXPECT_EQ(ClosePrinters(), kPrinterOk);
    EXPECT_GE(waits, 5);
    EXPECT_EQ(fs::file_size(Path("SLOW.OUT")), 1000u * 1000u);
}

}  // namespace
}  // namespace kxtest
