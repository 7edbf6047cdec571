// The program skeleton: the error table, the guarded operations, the
// transfers with the insert-disk retry, the quit and the closing of files at
// every way out.
#include "common/suite/program.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/ui/screens.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"
#include "program_runner.h"

using namespace kx;

namespace {

// Reads the live screen, columns 1 to 80, so the result is 80 characters long whatever the row
// holds; that is why a blank row can be compared with a string of 80 spaces.
std::string Row(int r) {
    std::string s;
    for (int c = 1; c <= 80; ++c) s += char(plat::GetCell(r, c).ch);
    return s;
}
bool Contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }
// The search moves on by one character after a hit, so overlapping hits would count too; the tone
// pairs looked for here cannot overlap.
int CountOf(const std::string& s, const std::string& part) {
    int n = 0;
    for (size_t p = s.find(part); p != std::string::npos; p = s.find(part, p + 1)) ++n;
    return n;
}

SuiteError Failure(int code, int line = 12) { return SuiteError(code, "failed", "x.cpp", line); }

// The import/export program's handler, as its table would be written.
const ErrorTable& ExchangeTable() {
    // One code can fit several rows: errDiskNotReady fits the probe row, the read row and the I/O
    // row, and the tests expect the operation's own row to win over the later ones. The last row
    // names neither codes nor an operation and so takes what is left. Rows without a .then are
    // expected to end at the menu. The table is static because callers keep a reference to it.
    static const ErrorTable table = {
        {.operation = opProbe, .line = MessageLine::None, .then = Resume::Continue},
        {.operation = opReadRecord,
         .message = " Disk not ready or write protected",
         .then = Resume::Retry,
         .onEsc = Resume::Menu,
         .escDiffers = true},
        {.codes = {errDiskFull}, .message = "Sorry, the Data Disk is full, can't save", .beep = true},
        {.codes = {errDeviceIO, errDiskNotReady, errDiskMedia},
         .message = " Disk I/O error has occurred",
         .clearScreen = true},
        {.message = "Program error has occurred. Error{code} at line{where}", .beep = true},
    };
    return table;
}

// Counts calls of the close hook. It lives outside the fixture because the hook is a plain
// function, and SetUp sets it back to 0 so that no test sees another's calls.
int closed = 0;
void CountClose() { ++closed; }

class ProgramSkeleton : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::StartHeadlessSuite();
        plat::HeadlessClearTones();
        closed = 0;
    }
    // Keys are queued before the call that will read them. When the queue is empty, the next wait
    // throws HeadlessKeysExhausted, which the tests use to stop a program in mid-wait.
    static void Type(const std::string& keys) { plat::HeadlessFeedKeys(keys); }
};

// Each case that shows a message is run twice: once without keys, to look at the screen during the
// wait, and once with its key, to get the outcome.
TEST_F(ProgramSkeleton, TableChoosesByCodeAndOperation) {
    struct Case {
        int code, op;
        std::string key;
        Resume resume;
        std::string row25;  // what the message row shows while it waits ("" none)
        // Warning beeps, each being a 700 tone followed by a 400 tone.
        int beeps;
    } cases[] = {
        {errDiskNotReady, opProbe, "", Resume::Continue, "", 0},
        {errDiskNotReady, opReadRecord, "x", Resume::Retry, " Disk not ready or write protected", 0},
        {errDiskNotReady, opReadRecord, "\x1b", Resume::Menu, " Disk not ready or write protected", 0},
        {errDiskFull, opWriteOutput, "x", Resume::Menu, "Sorry, the Data Disk is full, can't save", 1},
        {errDiskMedia, opWriteOutput, "x", Resume::Menu, " Disk I/O error has occurred", 0},
        {errPathNotFound, opAny, "x", Resume::Menu, "Program error has occurred. Error 76 at line 12", 1},
    };
    for (const auto& c : cases) {
        plat::HeadlessClearTones();
        ca.continueText = "";
        // First while it waits, to see the message ...
        if (!c.row25.empty()) {
            // With no keys left the handler throws at its wait, before it can wipe the message, so
            // row 25 can still be read.
            plat::HeadlessClearKeys();
            EXPECT_THROW(HandleError(ExchangeTable(), Failure(c.code), c.op), plat::HeadlessKeysExhausted);
            EXPECT_TRUE(Contains(Row(25), c.row25)) << c.code << " " << Row(25);
            EXPECT_EQ(plat::GetCell(25, 41).attr, ca.colorError) << c.code;
        }
        // ... then answered.
        plat::HeadlessClearTones();
        // The probe case queues nothing, so a handler that waited for a key there would throw
        // instead of returning Continue.
        Type(c.key);
        ErrorOutcome out = HandleError(ExchangeTable(), Failure(c.code), c.op);
        EXPECT_EQ(int(out.resume), int(c.resume)) << c.code << " op " << c.op;
        EXPECT_EQ(CountOf(plat::HeadlessTones(), "700 1\n400 1\n"), c.beeps) << c.code;
        // Once answered, the message must be gone from the row.
        EXPECT_EQ(Row(25), std::string(80, ' '));
    }
}

// Row 5 is far from the message row, so it can only become blank if the whole screen is cleared
// before the message.
TEST_F(ProgramSkeleton, IoErrorClearsTheScreenFirst) {
    PrintAt(5, 5, "menu", ca.colorNormal);
    Type("x");
    HandleError(ExchangeTable(), Failure(errDeviceIO), opWriteOutput);
    EXPECT_EQ(Row(5), std::string(80, ' '));
}

// This table has no catch-all row, so a bad file name matches nothing and must reach the caller as
// the same SuiteError.
TEST_F(ProgramSkeleton, FailureWithoutARowIsThrownAgain) {
    const ErrorTable only = {{{errDiskFull}, opAny, "full"}};
    EXPECT_THROW(HandleError(only, Failure(errBadFileName), opAny), SuiteError);
}

TEST_F(ProgramSkeleton, GuardedRetriesContinuesOrResumesElsewhere) {
    int calls = 0;
    // Fails twice with a read error; the user asks for the retry both times.
    Type("xx");
    // The whole body runs again at each retry: calls 1 and 2 throw and use up one "x" each, call 3
    // returns 42.
    int value = Guarded(ExchangeTable(), opReadRecord, [&] {
        if (++calls < 3) KX_THROW(errDiskNotReady, "not ready");
        return 42;
    });
    EXPECT_EQ(value, 42);
    EXPECT_EQ(calls, 3);

    // A probe that fails counts as "not there".
    bool found = Guarded(ExchangeTable(), opProbe, []() -> bool { KX_THROW(errFileNotFound, "gone"); });
    // The body never returns a value, so the false comes from Guarded itself, when the table says
    // Continue.
    EXPECT_FALSE(found);

    // Esc at the read message goes back to the menu.
    Type("\x1b");
    try {
        Guarded(ExchangeTable(), opReadRecord, [] { KX_THROW(errDiskNotReady, "not ready"); });
        ADD_FAILURE() << "no resume";
    } catch (const ResumeAt& r) {
        EXPECT_EQ(int(r.where), int(Resume::Menu));
        // The key travels with the exception, so the catcher can tell Esc from another answer that
        // leads to the same place.
        EXPECT_EQ(r.key, ca.keyEsc);
    }

    // Running out of memory is error 7: here the generic message, then the menu.
    Type("x");
    ca.continueText = "";
    try {
        // bad_alloc is no SuiteError; Guarded has to turn it into one before the table can be
        // searched, and the catch-all row then applies.
        Guarded(ExchangeTable(), opAny, [] { throw std::bad_alloc(); });
        ADD_FAILURE() << "no resume";
    } catch (const ResumeAt& r) {
        EXPECT_EQ(int(r.where), int(Resume::Menu));
    }
}

// A positive number brings its own leading blank in place of a sign. "Error{code}" therefore gives
// "Error 7", while "Error {code}" gives two blanks before 61.
TEST_F(ProgramSkeleton, GeneratedTextsCarryTheSignPosition) {
    ErrorRule sortRule{{}, opAny, " Error {code} in {where}"};
    EXPECT_EQ(ErrorText(sortRule, Failure(61, 345)), " Error  61 in  345");
    ErrorRule plain{{}, opAny, "Error{code} at {where}"};
    EXPECT_EQ(ErrorText(plain, Failure(7, 9)), "Error 7 at  9");
}

ProgramInfo Exchange() {
    ProgramInfo info;
    info.name = "kx-exp";
    info.fileName = "KX-EXP.EXE";
    info.style = TransferStyle::Exchange;
    info.closeFiles = CountClose;
    return info;
}

// The first start fails and beeps, "x" tries again and beeps a second time, and Esc makes the
// transfer return false.
TEST_F(ProgramSkeleton, TransferToAMissingSortAsksForTheDiskOnRow24) {
    ca.continueText = "";
    ca.returnProgram = "KX-MAIN";
    SetCurrentProgram(Exchange());
    // Any other key retries (the notice again, a second beep); Esc gives up.
    Type("x\x1b");
    EXPECT_FALSE(TransferToSort("Sort", "KX-GONE.EXE"));
    // The caller's own file name replaces KX-MAIN as the place to return to, even though the start
    // failed.
    EXPECT_EQ(ca.returnProgram, "KX-EXP.EXE");
    EXPECT_EQ(CountOf(plat::HeadlessTones(), "700 1\n400 1\n"), 2);
    EXPECT_GE(closed, 2);  // the program's files are closed before each start
    // While it waits: the message on row 24 in colorPrompt on a cleared screen.
    plat::HeadlessClearKeys();
    EXPECT_THROW(TransferToMain("Main Menu", "KX-GONE.EXE"), plat::HeadlessKeysExhausted);
    const std::string text = "Please insert the disk with KX-GONE.EXE program";
    // CentreColumn41 gives a screen column counted from 1, hence the 1 taken off for the string
    // index.
    EXPECT_EQ(Row(24).substr(size_t(CentreColumn41(int(text.size())) - 1), text.size()), text);
    EXPECT_EQ(plat::GetCell(24, 41).attr, ca.colorPrompt);
    EXPECT_EQ(Row(11), std::string(80, ' '));
}

// A confirmed quit would end the process, so reaching the check already shows that the question
// was declined; the files must still be open then.
TEST_F(ProgramSkeleton, QuitAnsweredNoReturns) {
    SetCurrentProgram(Exchange());
    for (std::string key : {"N", "\x1b", "x"}) {
        Type(key);
        ConfirmQuit();
        EXPECT_EQ(closed, 0) << key;
    }
}

// A confirmed quit and a script that runs out both close the program's
// files: here the close hook writes a file the test looks for.
std::string markerPath;
// EXPECT_EXIT runs its block in a child process, where a counter like closed would be lost to the
// parent; a file outlives the child.
void WriteMarker() { kxtest::WriteFile(markerPath, "closed"); }

// Nothing is started in SetUp: each test sets up the platform inside its child process, and the
// parent only reads the files left behind.
class ProgramExits : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"program"};
    void SetUp() override {
        dir = temp_.Dir();
        markerPath = dir + "/closed";
        screenPath = dir + "/screen";
    }
    std::string dir, screenPath;
};

ProgramInfo Report() {
    ProgramInfo info;
    info.name = "kx-rpt";
    info.fileName = "KX-RPT.EXE";
    info.style = TransferStyle::Report;
    info.terminationText = "Kestrix normal termination.  ";
    info.reminderText = "(Remember to make backups)";
    info.closeFiles = WriteMarker;
    return info;
}

TEST_F(ProgramExits, ConfirmedQuitClosesFilesAndShowsTheTermination) {
    for (std::string key : {"Y", "\r"}) {
        // Without this the marker of the "Y" pass would satisfy the check of the Enter pass.
        std::remove(markerPath.c_str());
        EXPECT_EXIT(
            {
                plat::SetEnv("KESTRIX_SCREEN", screenPath);
                kxtest::StartHeadlessSuite();
                plat::HeadlessThrowWhenExhausted(false);
                SetCurrentProgram(Report());
                plat::HeadlessFeedKeys(key);
                ConfirmQuit();
            },
            ::testing::ExitedWithCode(0), "");
        EXPECT_EQ(kxtest::ReadFile(markerPath), "closed");
        // The two texts of Report() follow each other directly: 29 characters, counting the two
        // trailing blanks, and 26 make the 55 compared.
        EXPECT_EQ(kxtest::ScreenRow(kxtest::ReadFile(screenPath), 12).substr(0, 55),
                  "Kestrix normal termination.  (Remember to make backups)");
    }
}

// With throwing switched off, GetKey on an empty queue ends the process with status 3, apart from
// the 0 of a confirmed quit, and the screen as it stood is still saved.
TEST_F(ProgramExits, ScriptUsedUpClosesFilesAsANormalEnd) {
    EXPECT_EXIT(
        {
            plat::SetEnv("KESTRIX_SCREEN", screenPath);
            kxtest::StartHeadlessSuite();
            plat::HeadlessThrowWhenExhausted(false);
            SetCurrentProgram(Report());
            PrintAt(3, 3, "waiting", 7);
            int code = 0;
            std::string text;
            GetKey(code, text);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(kxtest::ReadFile(markerPath), "closed");
    // Printed at column 3, the text starts at index 2.
    EXPECT_EQ(kxtest::ScreenRow(kxtest::ReadFile(screenPath), 3).substr(2, 7), "waiting");
}

// An error thrown where nothing can catch it (gtest catches a plain throw).
[[noreturn]] void ThrowLogicError() { throw std::logic_error("nobody catches this"); }
// An exception that leaves a noexcept function goes to std::terminate, past every catch block
// further up.
void ThrowPastNoexcept() noexcept { ThrowLogicError(); }

// The close hook must run on this path as well, and the process must end with status 70 and a
// message on stderr rather than by an abort signal.
TEST_F(ProgramExits, UncaughtErrorClosesFilesToo) {
    EXPECT_EXIT(
        {
            plat::SetEnv("KESTRIX_HEADLESS", "1");
            plat::StartOptions opts;
            plat::InitPlatform(opts);
            SetCurrentProgram(Report());
            ThrowPastNoexcept();
        },
        ::testing::ExitedWithCode(70), "unexpected error");
    EXPECT_EQ(kxtest::ReadFile(markerPath), "closed");
}

}  // namespace
