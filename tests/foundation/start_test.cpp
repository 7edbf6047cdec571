// Program start and the hand-over to a sibling program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/suite/common_area.h"
#include "common/suite/defaults.h"
#include "common/suite/transfer.h"
#include "platform/errors.h"
#include "platform/exitfiles.h"
#include "platform/files.h"
#include "platform/system.h"
#include "platform/writefault.h"
#include "program_runner.h"

using namespace kx;

namespace {

// Starts programs from a common-area file, from a database path or from nothing, and hands over to
// sibling executables, checking what arrives, what is refused and which files remain. Calls that
// end or replace the process run inside EXPECT_EXIT, in a child process, so their changes to ca,
// the environment and the exit registry never reach the test; only the exit status, the stderr
// text and changes on disk come back. The layout and handed-over key tests run the real
// executables through kxtest::RunProgram instead. The fixture gives each test its own directory,
// where the databases, common-area files and noted markers are made.
class StartTest : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"start"};
    void SetUp() override { dir = temp_.Dir(); }
    std::string dir;
};

// A file noted for removal at exit, as the sort's work file is.
char markerPath[4096];
int markerHandle = -1;
// The path goes into a static buffer so that a test can still look for the file after the
// transfer. The registry has a limited number of slots, so a test that calls this releases
// markerHandle with KeepAtExit when it is done.
void NoteMarker(const std::string& path) {
    std::snprintf(markerPath, sizeof markerPath, "%s", path.c_str());
    kxtest::WriteFile(path, "work");
    markerHandle = plat::RemoveHostPathAtExit(path);
}

// The common area kx-main sends for a small database made in dir.
CommonArea SentFor(const std::string& dir) {
    // Everything here works on the global ca. The caller gets a copy it can spoil freely, while ca
    // itself stays filled for code that sends it directly.
    kxtest::MakeSmallDatabase(dir + "/CUST", 3);
    FillCommonDefaults(ca, DefaultsOptions{});
    LoadDatabaseIntoCommonArea(dir + "/CUST");
    return ca;
}

// A run of the program under test without a terminal or a key script.
void Headless(const std::string& tmp) {
    // Settings inherited from whoever runs the tests would otherwise reach the child and change
    // how it reads keys or maps drives.
    for (const char* v : {"KESTRIX_KEYS", "KESTRIX_KEYS_DECODED", "KESTRIX_DRIVES", "KESTRIX_SCREEN"}) plat::SetEnv(v, "");
    plat::SetEnv("KESTRIX_HEADLESS", "1");
    // Temporary files then land in the test's own directory, where leftovers can be looked for.
    plat::SetEnv("TMPDIR", tmp);
}

}  // namespace

TEST_F(StartTest, SuiteNamesFindTheSiblingExecutable) {
    const std::string main = plat::ExecutableDir() + "/kx-main";
    // Letter case, a missing .EXE and a DOS directory in front make no difference: all five
    // spellings lead to the lower-case file beside the test's own executable.
    for (const char* name : {"KX-MAIN", "KX-MAIN.EXE", "kx-main", "Kx-Main.exe", "C:\\KESTRIX\\KX-MAIN.EXE"})
        EXPECT_EQ(plat::SiblingPath(name), main) << name;
    EXPECT_EQ(plat::SiblingPath("KX-NOSUCH.EXE"), "");
}

TEST_F(StartTest, MissingProgramFailsWithFileNotFoundAndKeepsNotedFiles) {
    NoteMarker(dir + "/INDEX.TMP");
    try {
        // This can run in the test process itself because a missing program is reported by an
        // exception before anything is replaced.
        plat::ExecSibling("KX-NOSUCH", {"--common", "x"});
        ADD_FAILURE() << "returned normally";
    } catch (const SuiteError& e) {
        EXPECT_EQ(e.code(), errFileNotFound);
    }
    // The retry of the transfer still needs them.
    EXPECT_TRUE(plat::FileExists(markerPath));
    plat::KeepAtExit(markerHandle);
}

// A successful exec replaces the process without running its atexit handlers, so the transfer has
// to remove noted files itself.
TEST_F(StartTest, TransferRemovesNotedFilesBeforeTheNextProgramStarts) {
    NoteMarker(dir + "/INDEX.TMP");
    // The status and the message come from kx-main refusing the option, which proves that the exec
    // took place.
    EXPECT_EXIT(
        {
            Headless(dir);
            plat::ExecSibling("KX-MAIN.EXE", {"--no-such-option"});
        },
        ::testing::ExitedWithCode(2), "kx-main: unknown option");
    EXPECT_FALSE(plat::FileExists(markerPath));
    // The child removed the file, but the entry in this process's registry is still noted and has
    // to be released here.
    plat::KeepAtExit(markerHandle);
}

TEST_F(StartTest, ProgramOnItsOwnWithoutCommonArea) {
    char name[] = "kx-rpt";
    char* argv[] = {name, nullptr};
    // StartSatellite ends the process when it has no common area, whereas StartProgram below
    // returns a kind and leaves the decision to its caller.
    EXPECT_EXIT(StartSatellite(1, argv, "kx-rpt"), ::testing::ExitedWithCode(2), "kx-rpt: .*kx-main");

    ca = CommonArea{};
    // Set beforehand so that the check below sees what StartProgram writes, not what a fresh area
    // holds.
    ca.suiteActive = -1;
    EXPECT_EQ(StartProgram(1, argv, "kx-sort"), StartKind::NoCommonArea);
    EXPECT_EQ(ca.suiteActive, ca.falseValue);  // the sort ends at once on this
}

TEST_F(StartTest, CommonAreaFileIsTakenOverAndDeleted) {
    CommonArea sent = SentFor(dir);
    sent.macroText[2] = "ab<ENTER>";
    // The explicit length keeps both bytes; built from a plain C string, the queue would stop at
    // the leading zero and be empty.
    sent.keyQueue = std::string("\0\x3b", 2);
    // The database holds 3 records, so a 42 in the child can only have come from the file, not
    // from the ca that SentFor left filled.
    sent.recordCount = 42;
    const std::string file = dir + "/common.json";
    SaveCommonArea(sent, file);
    std::string arg = file;
    char name[] = "kx-sort", opt[] = "--common";
    char* argv[] = {name, opt, arg.data(), nullptr};
    // StartProgram overwrites ca in the child only, so the comparison is made there and reported
    // as exit status 0 or 1.
    EXPECT_EXIT(
        {
            Headless(dir);
            StartKind kind = StartProgram(3, argv, "kx-sort");
            const bool ok = kind == StartKind::Loaded && ca.macroText[2] == "ab<ENTER>" &&
                            ca.keyQueue == sent.keyQueue && ca.recordCount == 42 && ca.waitRetrace == 1 &&
                            !plat::FileExists(file);
            if (!ok) std::fprintf(stderr, "common area not taken over as sent\n");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartTest, MalformedCommonAreaFileEndsWithStatusTwo) {
    const std::string file = dir + "/common.json";
    // The format mark is right but no members follow, so reading gets past the mark and fails at a
    // named member.
    kxtest::WriteFile(file, "{\"_format\":\"kestrix-common-area 1\"}");
    std::string arg = file;
    char name[] = "kx-sort", opt[] = "--common";
    char* argv[] = {name, opt, arg.data(), nullptr};
    EXPECT_EXIT(
        {
            Headless(dir);
            StartProgram(3, argv, "kx-sort");
        },
        ::testing::ExitedWithCode(2), "kx-sort: common area: member fieldName is missing");
    EXPECT_FALSE(plat::FileExists(file)) << "a common-area file that cannot be read is removed too";
}

TEST_F(StartTest, DriveCIsTheDataDirectoryWhateverItsName) {
    // The name holds the drive table's separator, a text that looks like an escaped semicolon
    // (%3B) and a lone percent sign. A table that split or decoded it wrongly would map C: to
    // another directory.
    const std::string data = dir + "/a;b%3B%";
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    kxtest::MakeSmallDatabase(data + "/CUST", 3);
    std::string base = data + "/CUST";
    char name[] = "kx-srch", opt[] = "--db";
    char* argv[] = {name, opt, base.data(), nullptr};
    EXPECT_EXIT(
        {
            Headless(dir);
            StartSatellite(3, argv, "kx-srch");
            const std::string host = plat::HostPath("C:\\CUST.HDR");
            if (host != data + "/CUST.HDR") std::fprintf(stderr, "C:\\CUST.HDR is %s\n", host.c_str());
            std::exit(host == data + "/CUST.HDR" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// The layout of the open database is checked as kx-main checks a header
// before a program works on it: these gave heap and global buffer
// overflows, a null memcpy and a signed overflow in the sort.
TEST_F(StartTest, ACommonAreaWithABadLayoutIsRefusedAtTheStart) {
    // The good layout has three fields of 20, 12 and 8 bytes; with one byte more that makes the
    // record length of 41. Cases that spoil a field length or key width adjust the record or entry
    // length by the same amount, so that the sums still agree and only the range check can refuse
    // them. For example, field 1 grows from 20 to 100000 and the record by 99980.
    const CommonArea good = SentFor(dir);
    struct Case {
        const char* what;
        void (*spoil)(CommonArea&);
        const char* message;
    } cases[] = {
        {"field length 100000", [](CommonArea& c) { c.fieldLength[1] = 100000, c.dataRecordLength += 100000 - 20; },
         "common area: field 1: length 100000 is outside 1..250"},
        {"key width above the length", [](CommonArea& c) { c.fieldKeyWidth[2] = 13, c.indexRecordLength += 13; },
         "common area: field 2: key width 13 is outside 0..12"},
        {"record length 5", [](CommonArea& c) { c.dataRecordLength = 5; },
         "CUST.DTA: record length 5 does not match its fields (41)"},
        {"entry length 1", [](CommonArea& c) { c.indexRecordLength = 1; },
         "CUST.IDX: entry length 1 does not match its key widths and pointer (18)"},
        {"field length 0", [](CommonArea& c) { c.fieldLength[3] = 0, c.dataRecordLength -= 8; },
         "common area: field 3: length 0 is outside 1..250"},
        {"record count 1e30", [](CommonArea& c) { c.recordCount = 1e30; },
         "common area: record count 1e+30 is not a whole number from 0 to 16777216"},
        {"record count 2.5", [](CommonArea& c) { c.recordCount = 2.5; }, "record count 2.5 is not a whole number"},
        {"field count 121", [](CommonArea& c) { c.fieldCount = 121; },
         "common area: field count 121 is outside 1..120"},
        {"pointer width 3", [](CommonArea& c) { c.indexPointerWidth = 3; },
         "common area: record pointer width 3 is not 2 or 4"},
        {"last sort field 9", [](CommonArea& c) { c.lastSortField = 9; },
         "common area: last sort field 9 is outside 0..3"},
    };
    for (const Case& c : cases) {
        // Each case starts from the good layout again, since several spoilers add to lengths and
        // would otherwise pile up.
        CommonArea sent = good;
        c.spoil(sent);
        const std::string file = dir + "/common.json";
        SaveCommonArea(sent, file);
        for (const char* program : {"kx-sort", "kx-main"}) {
            auto r = kxtest::RunProgram(program, {"--common", file}, "<ESC>", dir);
            EXPECT_EQ(r.status, 2) << program << ", " << c.what << ": " << r.stderrText;
            EXPECT_NE(r.stderrText.find(c.message), std::string::npos) << program << ", " << c.what << ": " << r.stderrText;
            // The refusal has to come before the first screen output, or the message would follow
            // a half-drawn screen.
            EXPECT_EQ(r.screen, "") << program << ", " << c.what << ": nothing is drawn";
            EXPECT_FALSE(plat::FileExists(file)) << program << ", " << c.what << ": the file was the program's to remove";
            // The program just run has removed the file, so it is written again for the next one.
            SaveCommonArea(sent, file);
        }
    }
}

// The keys a transfer handed over go also when the next program ends before
// it reads a key: the sort started with suiteActive false, a program that
// refuses its common area.
TEST_F(StartTest, HandedOverKeysGoWhenTheNextProgramEndsAtOnce) {
    CommonArea sent = SentFor(dir);
    const std::string file = dir + "/common.json", keys = dir + "/kestrix-keys-test";
    struct Case {
        const char* what;
        void (*spoil)(CommonArea&);
        int status;
    } cases[] = {
        {"sort started on its own", [](CommonArea& c) { c.suiteActive = c.falseValue; }, 0},
        {"a layout that is refused", [](CommonArea& c) { c.dataRecordLength = 5; }, 2},
    };
    for (const Case& c : cases) {
        CommonArea spoilt = sent;
        c.spoil(spoilt);
        SaveCommonArea(spoilt, file);
        // Both files are made anew for each case, because the run before should have deleted them.
        kxtest::WriteFile(keys, "abc");
        auto r = kxtest::RunProgram("kx-sort", {"--common", file}, "", dir, {"KESTRIX_KEYS_DECODED=" + keys});
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.stderrText;
        EXPECT_FALSE(plat::FileExists(keys)) << c.what;
        EXPECT_FALSE(plat::FileExists(file)) << c.what;
    }
}

// A full disk under the common-area file is the disk-full error, not a
// missing program; nothing is left in the temporary directory.
TEST_F(StartTest, ACommonAreaFileThatCannotBeWrittenIsADiskError) {
    // Only the side effect matters here: ca is filled, and StartTarget sends it from there.
    SentFor(dir);
    // The write fault is set in the child, so later file writes of the test process are not
    // affected. A leftover is found when ls succeeds for one of the two name patterns, which means
    // at least one file matched.
    EXPECT_EXIT(
        {
            Headless(dir);
            plat::SetWriteFault(1, ENOSPC);
            int code = 0;
            std::string what;
            try {
                // Success would replace the child with the sort, and a plain return would leave
                // code at 0; either way the expected exit status or the disk-full check fails.
                StartTarget("KX-SORT");
            } catch (const SuiteError& e) {
                code = e.code();
                what = e.what();
            }
            bool left = false;
            for (const char* f : {"kestrix-common-", "kestrix-keys-"})
                left = left || std::system(("ls " + dir + "/" + f + "* >/dev/null 2>&1").c_str()) == 0;
            const bool ok = code == errDiskFull && what.find("common area: No space left on device (") == 0 && !left;
            if (!ok) std::fprintf(stderr, "code %d, %s, files left: %d\n", code, what.c_str(), int(left));
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(StartTest, DevelopmentStartFillsTheCommonAreaAndDriveC) {
    kxtest::MakeSmallDatabase(dir + "/CUST", 3);
    // The files are named CUST, so the lower-case base also checks that the database is found
    // whatever the case of the name given.
    std::string base = dir + "/cust";
    char name[] = "kx-srch", opt[] = "--db";
    char* argv[] = {name, opt, base.data(), nullptr};
    // With --db there is no sender, so the defaults, the counts of the database and drive C: must
    // all be set by the start itself.
    EXPECT_EXIT(
        {
            Headless(dir);
            StartKind kind = StartSatellite(3, argv, "kx-srch");
            const bool ok = kind == StartKind::Development && IsTrue(ca.suiteActive) && ca.fieldCount == 3 &&
                            ca.recordCount == 3 && ca.keyEsc == 27 && ca.continueText != "" &&
                            plat::FileExists(plat::HostPath("C:\\CUST.HDR"));
            if (!ok) std::fprintf(stderr, "defaults or drive C: missing\n");
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
