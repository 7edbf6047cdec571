// The report program's error handler table: which message each failure
// gets, where the program goes on, and the operations that are retried.
#include <gtest/gtest.h>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/suite/program.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "program_runner.h"
#include "report/crpt.h"

using namespace kx;

namespace {

using kxtest::Contains;
int Beeps(const std::string& tones) { return kxtest::WarningBeeps(tones); }
std::string Row(int r) { return kxtest::MemoryRow(r); }

// Each test starts from a fresh headless suite, so a table lookup can be driven by queued keys and
// judged by the screen memory and the recorded tones.
class ReportErrors : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::StartHeadlessSuite();
        // The beep counts are read back from the recorded tones, so sound has to be on; the clear
        // that follows drops whatever was recorded before the test itself begins.
        ca.soundOn = ca.trueValue;
        plat::HeadlessClearTones();
    }
};

TEST_F(ReportErrors, TableChoosesMessageAndPlace) {
    struct Case {
        int code, op;
        // The key waiting when the message comes up: "\x1b" is Esc, "x" stands for a key other
        // than Esc, and "" queues nothing, so that case must return without waiting for one.
        const char* key;
        Resume resume;
        const char* row25;  // "" no message
        int beeps;
        bool cleared;  // the screen was cleared before the message
    } cases[] = {
        {errDiskFull, opSaveFile, "x", Resume::Menu, " Disk full. Can't save", 1, true},
        {errDiskFull, opWriteOutput, "x", Resume::Menu, " Disk full. Can't save", 1, true},
        {errDeviceIO, opReadRecord, "x", Resume::Menu, " Disk I/O error ", 0, true},
        {errDiskMedia, opSaveFile, "x", Resume::Menu, " Disk I/O error ", 0, true},
        {errDiskNotReady, opWriteOutput, "x", Resume::Retry, " Bad file name, disk not ready or write protect", 0, false},
        {errDiskNotReady, opWriteOutput, "\x1b", Resume::Menu, " Bad file name, disk not ready or write protect", 0,
         false},
        {errBadFileName, opOpenOutput, "x", Resume::Retry, " Bad file name, disk not ready or write protect", 0, false},
        {errPathNotFound, opOpenOutput, "\x1b", Resume::Menu, " Bad file name, disk not ready or write protect", 0,
         false},
        {errPermissionDenied, opReadRecord, "x", Resume::Retry, " Bad file name, disk not ready or write protect", 0,
         false},
        // A format that cannot be saved: the file message, not retried.
        {errDiskNotReady, opSaveFile, "x", Resume::Menu, " Bad file name, disk not ready or write protect", 0, false},
        {errPermissionDenied, opSaveFile, "x", Resume::Menu, " Bad file name, disk not ready or write protect", 0,
         false},
        {errInputPastEnd, rpt::opLoadReport, "x", Resume::Menu, "Error 62 at 12", 1, false},
        {errDiskNotReady, opProbe, "", Resume::Continue, "", 0, false},
    };
    // First pass: the key is queued before the call, so HandleError runs through to its outcome.
    for (const auto& c : cases) {
        SetNormalColors();
        // A marker that shows whether the screen was cleared. It covers columns 5 to 8, which are
        // offsets 4 to 7 of the row string.
        PrintAt(5, 5, "menu", ca.colorNormal);
        plat::HeadlessClearTones();
        plat::HeadlessFeedKeys(c.key);
        // The 12 is the line number carried by the error; the errInputPastEnd case shows it again
        // in "Error 62 at 12".
        const ErrorOutcome out =
            HandleError(rpt::ReportErrorTable(), SuiteError(c.code, "failed", "x.cpp", 12), c.op);
        EXPECT_EQ(int(out.resume), int(c.resume)) << c.code << " op " << c.op;
        EXPECT_EQ(Beeps(plat::HeadlessTones()), c.beeps) << c.code;
        EXPECT_EQ(Row(5).substr(4, 4) == "menu", !c.cleared) << c.code;
        EXPECT_EQ(Row(25), std::string(80, ' ')) << c.code;  // cleared after the key
    }
    // The message while it waits.
    for (const auto& c : cases) {
        // A case without a message does not wait for a key, so it would not throw below.
        if (!*c.row25) continue;
        plat::HeadlessClearTones();
        // No key is queued now, so the wait ends in an exception and the message is still on row
        // 25 to be read. This relies on the first pass having used up its keys.
        EXPECT_THROW(HandleError(rpt::ReportErrorTable(), SuiteError(c.code, "failed", "x.cpp", 12), c.op),
                     plat::HeadlessKeysExhausted);
        EXPECT_TRUE(Contains(Row(25), c.row25)) << c.code << " [" << Row(25) << "]";
        EXPECT_TRUE(Contains(Row(25), ca.continueText)) << c.code;
        EXPECT_EQ(plat::GetCell(25, 41).attr, ca.colorError) << c.code;
    }
}

// Guarded calls the operation again when the table says Retry, and throws ResumeAt when it says
// Menu.
TEST_F(ReportErrors, RecordReadIsTriedAgain) {
    int tries = 0;
    plat::HeadlessFeedKeys("x");
    const int got = Guarded(rpt::ReportErrorTable(), opReadRecord, [&] {
        // Only the first call fails: "x" answers the message, the second call returns 7, and tries
        // ends at 2.
        if (++tries == 1) KX_THROW(errDiskNotReady, "not ready");
        return 7;
    });
    EXPECT_EQ(got, 7);
    EXPECT_EQ(tries, 2);
    plat::HeadlessFeedKeys("\x1b");
    // Both lambdas count in the same variable, so it starts again from 0.
    tries = 0;
    try {
        Guarded(rpt::ReportErrorTable(), opReadRecord, [&] {
            ++tries;
            KX_THROW(errDiskNotReady, "not ready");
        });
        // Reached only if Guarded returns normally, which would mean Esc was not turned into
        // ResumeAt.
        ADD_FAILURE() << "Esc did not leave";
    } catch (const ResumeAt& r) {
        EXPECT_EQ(int(r.where), int(Resume::Menu));
    }
    // One call only: after Esc the operation is not run a second time.
    EXPECT_EQ(tries, 1);
}

}  // namespace
