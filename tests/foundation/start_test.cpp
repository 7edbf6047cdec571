// Program start and the hand-over to a sibling program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/common_area.h"
#include "common/transfer.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/system.h"
#include "program_runner.h"

using namespace kx;

namespace {

class StartTest : public ::testing::Test {
protected:
    kxtest::TempDir temp_{"start"};
    void SetUp() override { dir = temp_.Dir(); }
    std::string dir;
};

// A file that a cleanup removes, as the sort's work file is.
char markerPath[4096];
void RemoveMarker() { std::remove(markerPath); }
void NoteMarker(const std::string& path) {
    std::snprintf(markerPath, sizeof markerPath, "%s", path.c_str());
    kxtest::WriteFile(path, "work");
    plat::AddCleanup(RemoveMarker);
}

// A run of the program under test without a terminal or a key script.
void Headless(const std::string& tmp) {
    for (const char* v : {"KESTRIX_KEYS", "KESTRIX_KEYS_DECODED", "KESTRIX_DRIVES", "KESTRIX_SCREEN"}) plat::SetEnv(v, "");
    plat::SetEnv("KESTRIX_HEADLESS", "1");
    plat::SetEnv("TMPDIR", tmp);
}

}  // namespace

TEST_F(StartTest, SuiteNamesFindTheSiblingExecutable) {
    const std::string main = plat::ExecutableDir() + "/kx-main";
    for (const char* name : {"KX-MAIN", "KX-MAIN.EXE", "kx-main", "Kx-Main.exe", "C:\\KESTRIX\\KX-MAIN.EXE"})
        EXPECT_EQ(plat::SiblingPath(name), main) << name;
    EXPECT_EQ(plat::SiblingPath("KX-NOSUCH.EXE"), "");
}

TEST_F(StartTest, MissingProgramFailsWithFileNotFoundAndKeepsNotedFiles) {
    NoteMarker(dir + "/INDEX.TMP");
    try {
        plat::ExecSibling("KX-NOSUCH", {"--common", "x"});
        ADD_FAILURE() << "returned normally";
    } catch (const SuiteError& e) {
        EXPECT_EQ(e.code(), errFileNotFound);
    }
    // The retry of the transfer still needs them.
    EXPECT_TRUE(plat::FileExists(markerPath));
    plat::RemoveCleanup(RemoveMarker);
}

TEST_F(StartTest, TransferRemovesNotedFilesBeforeTheNextProgramStarts) {
    NoteMarker(dir + "/INDEX.TMP");
    EXPECT_EXIT(
        {
            Headless(dir);
            plat::ExecSibling("KX-MAIN.EXE", {"--no-such-option"});
        },
        ::testing::ExitedWithCode(2), "kx-main: unknown option");
    EXPECT_FALSE(plat::FileExists(markerPath));
    plat::RemoveCleanup(RemoveMarker);
}

TEST_F(StartTest, ProgramOnItsOwnWithoutCommonArea) {
    char name[] = "kx-rpt";
    char* argv[] = {name, nullptr};
    EXPECT_EXIT(StartSatellite(1, argv, "kx-rpt"), ::testing::ExitedWithCode(2), "kx-rpt: .*kx-main");

    ca = CommonArea{};
    ca.suiteActive = -1;
    EXPECT_EQ(StartProgram(1, argv, "kx-sort"), StartKind::NoCommonArea);
    EXPECT_EQ(ca.suiteActive, ca.falseValue);  // the sort ends at once on this
}

TEST_F(StartTest, CommonAreaFileIsTakenOverAndDeleted) {
    CommonArea sent;
    sent.suiteActive = -1;
    sent.macroText[2] = "ab<ENTER>";
    sent.keyQueue = std::string("\0\x3b", 2);
    sent.recordCount = 42;
    const std::string file = dir + "/common.json";
    SaveCommonArea(sent, file);
    std::string arg = file;
    char name[] = "kx-sort", opt[] = "--common";
    char* argv[] = {name, opt, arg.data(), nullptr};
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
}

TEST_F(StartTest, DriveCIsTheDataDirectoryWhateverItsName) {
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

TEST_F(StartTest, DevelopmentStartFillsTheCommonAreaAndDriveC) {
    kxtest::MakeSmallDatabase(dir + "/CUST", 3);
    std::string base = dir + "/cust";
    char name[] = "kx-srch", opt[] = "--db";
    char* argv[] = {name, opt, base.data(), nullptr};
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
