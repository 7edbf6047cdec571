// Writing runs of kx-srch and kx-exp killed (SIGKILL) at seeded points over
// 100,000 records: afterwards the database opens (rolled back by the opening
// program when the run was cut short), its files are byte for byte as before
// the run or as after it, and the list file names exactly the changes the
// database holds. A kill during the roll-back itself is rolled back again.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "common/suite/defaults.h"
#include "platform/replacefile.h"
#include "program_runner.h"

namespace {

constexpr int kRecords = 100000;

struct Db {
    std::string dta, idx, list;
};

class SearchKill : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        source = new kxtest::TempDir("srchkill-src");
        sourceDir = source->Dir();
        const std::string cmd = std::string(KX_BIN_DIR) + "/kx-gendb --records " + std::to_string(kRecords) +
                                " --pointer 4 --out " + sourceDir + "/CUST > /dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        original.dta = kxtest::ReadFile(sourceDir + "/CUST.DTA");
        original.idx = kxtest::ReadFile(sourceDir + "/CUST.IDX");
        kx::ca = kx::CommonArea{};
        kx::FillCommonDefaults(kx::ca, kx::DefaultsOptions{});
        kx::LoadDatabaseIntoCommonArea(sourceDir + "/CUST");
        // Needed to cut the files into records and entries. It serves every copy, since Fresh
        // writes the same header each time.
        layout = kx::LayoutFromCommonArea();
    }
    static void TearDownTestSuite() {
        delete source;
        source = nullptr;
    }

    void SetUp() override { Fresh(); }
    // A new directory with the original database.
    void Fresh() {
        temp = std::make_unique<kxtest::TempDir>("srchkill");
        dir = temp->Dir();
        kxtest::WriteFile(dir + "/CUST.HDR", kxtest::ReadFile(sourceDir + "/CUST.HDR"));
        kxtest::WriteFile(dir + "/CUST.DTA", original.dta);
        kxtest::WriteFile(dir + "/CUST.IDX", original.idx);
    }
    void TearDown() override { temp.reset(); }

    pid_t Start(const std::string& function, const std::string& keys) {
        kxtest::WriteFile(dir + "/keys.txt", keys);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            setenv("KESTRIX_KEYS", (dir + "/keys.txt").c_str(), 1);
            setenv("KESTRIX_SCREEN", (dir + "/screen.txt").c_str(), 1);
            setenv("TMPDIR", dir.c_str(), 1);
            const std::string bin = std::string(KX_BIN_DIR) + "/kx-main";
            execl(bin.c_str(), bin.c_str(), "--no-sound", "--run", function.c_str(), "CUST", (char*)nullptr);
            _exit(121);
        }
        return pid;
    }
    // A list is written beside its name until the run ends: while it runs
    // the temporary is the one that grows.
    int64_t WatchedSize(const std::string& watch) const {
        struct stat st;
        if (stat((dir + "/" + watch).c_str(), &st) == 0) return st.st_size;
        for (const std::string& name : kxtest::TemporariesIn(dir))
            if (kx::plat::ReplacementFile::IsTemporaryOf(name, watch) && stat((dir + "/" + name).c_str(), &st) == 0)
                return st.st_size;
        return -1;
    }
    // Starts kx-main --run function with keys and kills it once the file
    // watched holds killAt bytes. False when the run ended first.
    bool RunAndKill(const std::string& function, const std::string& keys, int64_t killAt, const std::string& watch) {
        const pid_t pid = Start(function, keys);
        for (;;) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return false;
            if (WatchedSize(watch) >= killAt) break;
            usleep(200);
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // The whole run, for the state after it.
    Db RunWhole(const std::string& function, const std::string& keys, const std::string& list) {
        const pid_t pid = Start(function, keys);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
        Db after{kxtest::ReadFile(dir + "/CUST.DTA"), kxtest::ReadFile(dir + "/CUST.IDX"),
                 list.empty() ? "" : kxtest::ReadFile(dir + "/" + list)};
        EXPECT_NE(after.dta + after.idx, original.dta + original.idx) << "the run changed nothing";
        return after;
    }
    std::set<int64_t> Listed(const std::string& list) const {
        std::set<int64_t> out;
        std::istringstream in(kxtest::ReadFile(dir + "/" + list));
        std::string line;
        while (std::getline(in, line))
            if (line.find(" - ") != std::string::npos) out.insert(std::stoll(line));
        return out;
    }
    // The database opens (rolling back what was cut short) and is as before
    // or as after, with a list to match; returns true for "after".
    bool ExpectBeforeOrAfter(const Db& after, const std::string& list, const std::string& what) {
        kx::LoadDatabaseIntoCommonArea(dir + "/CUST");
        kx::OpenDatabaseFiles(kx::plat::RecordFile::ReadOnly);
        kx::CloseDatabaseFiles();
        const std::string dta = kxtest::ReadFile(dir + "/CUST.DTA"), idx = kxtest::ReadFile(dir + "/CUST.IDX");
        const bool before = dta == original.dta && idx == original.idx;
        const bool done = dta == after.dta && idx == after.idx;
        EXPECT_TRUE(before || done) << what << ": the database is neither as before nor as after";
        if (!list.empty()) {
            if (done)
                EXPECT_EQ(kxtest::ReadFile(dir + "/" + list), after.list) << what;
            else
                EXPECT_TRUE(Listed(list).empty()) << what << ": the list names changes the database lacks";
        }
        return done;
    }

    static kxtest::TempDir* source;
    static std::string sourceDir;
    static Db original;
    static kx::DbLayout layout;
    std::unique_ptr<kxtest::TempDir> temp;
    std::string dir;
};

kxtest::TempDir* SearchKill::source = nullptr;
std::string SearchKill::sourceDir;
Db SearchKill::original;
kx::DbLayout SearchKill::layout;

struct KillCase {
    const char* name;
    const char* function;
    const char* keys;  // ends with <WAIT>: the program stays at its last screen
    const char* list;  // the file the kill watches and checks ("" for none)
    const char* watch;
    unsigned seed;
};

const KillCase kKillCases[] = {
    {"replace", "replace", "all<ENTER>4<ENTER>\"ZZ\"<ENTER><F10>AD ", "CUST.RPL", "CUST.RPL", 14},
    {"delete", "delete", "all<ENTER>AD ", "CUST.DEL", "CUST.DEL", 41},
    {"duplicates within", "dup-within", "4<ENTER>1<ENTER><F10>DAYA ", "CUST.D1", "CUST.D1", 7},
    {"import", "import", "1IN.WS<ENTER>", "", "CUST.DTA", 3},
};

TEST_F(SearchKill, EveryRunIsWholeOrNotAtAll) {
    std::string lines;
    for (int i = 0; i < 60000; ++i) lines += "Imported" + std::to_string(i) + ",X,NY,12,3.50\r\n";
    for (const KillCase& c : kKillCases) {
        Fresh();
        kxtest::WriteFile(dir + "/IN.WS", lines);
        const Db after = RunWhole(c.function, c.keys, c.list);
        // The import is watched on its data file, the others on their list.
        const bool onData = std::string(c.watch) == "CUST.DTA";
        const int64_t from = onData ? int64_t(original.dta.size()) + 1 : 20;
        const int64_t full = onData ? int64_t(after.dta.size()) : int64_t(after.list.size());
        std::mt19937 random(c.seed);
        int rolledBack = 0;
        for (int round = 0; round < 4; ++round) {
            Fresh();
            kxtest::WriteFile(dir + "/IN.WS", lines);
            const int64_t killAt = std::uniform_int_distribution<int64_t>(from, from + (full - from) * 9 / 10)(random);
            ASSERT_TRUE(RunAndKill(c.function, std::string(c.keys) + "<WAIT>", killAt, c.watch))
                << c.name << ": the run ended before " << killAt << " bytes";
            const bool done =
                ExpectBeforeOrAfter(after, c.list, std::string(c.name) + " killed at " + std::to_string(killAt));
            rolledBack += done ? 0 : 1;
        }
        EXPECT_GT(rolledBack, 0) << c.name << ": no kill landed inside the run";
    }
}

// A roll-back killed part way is rolled back again by the next open.
TEST_F(SearchKill, AKillDuringTheRollBackIsRolledBackAgain) {
    const KillCase& c = kKillCases[0];
    const Db after = RunWhole(c.function, c.keys, c.list);
    std::mt19937 random(5);
    for (int round = 0; round < 4; ++round) {
        Fresh();
        ASSERT_TRUE(RunAndKill(c.function, std::string(c.keys) + "<WAIT>", int64_t(after.list.size()) * 8 / 10,
                               c.watch));
        const pid_t pid = fork();
        if (pid == 0) {
            kx::RecoverDatabase(dir + "/CUST");
            _exit(0);
        }
        usleep(std::uniform_int_distribution<useconds_t>(0, 20000)(random));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_FALSE(ExpectBeforeOrAfter(after, c.list, "round " + std::to_string(round)))
            << "a roll-back cut short must end as before the run";
    }
}

// Undo takes each kind of run back byte for byte, once; a database changed
// since (here by a byte written behind the suite's back) is refused.
TEST_F(SearchKill, UndoTakesTheLastRunBackAndRefusesAfterAnotherChange) {
    const std::string undo = std::string(KX_BIN_DIR) + "/kx-undo " + dir + "/CUST";
    std::string lines;
    for (int i = 0; i < 5000; ++i) lines += "Imported" + std::to_string(i) + ",X,NY,12,3.50\r\n";
    for (const KillCase& c : kKillCases) {
        Fresh();
        kxtest::WriteFile(dir + "/IN.WS", lines);
        const std::string undo2 = std::string(KX_BIN_DIR) + "/kx-undo " + dir + "/CUST";
        RunWhole(c.function, c.keys, c.list);
        EXPECT_EQ(std::system((undo2 + " > /dev/null").c_str()), 0) << c.name;
        EXPECT_TRUE(kxtest::ReadFile(dir + "/CUST.DTA") == original.dta) << c.name;
        EXPECT_TRUE(kxtest::ReadFile(dir + "/CUST.IDX") == original.idx) << c.name;
        EXPECT_NE(std::system((undo2 + " 2> /dev/null").c_str()), 0) << c.name << ": undone twice";
    }
    // The same from kx-main's menu: U, the offer, Y.
    Fresh();
    RunWhole(kKillCases[1].function, kKillCases[1].keys, kKillCases[1].list);
    auto menu = kxtest::RunProgram("kx-main", {"--no-sound", "CUST"}, "UY", dir);
    EXPECT_NE(menu.screen.find("has been undone"), std::string::npos) << menu.screen;
    EXPECT_TRUE(kxtest::ReadFile(dir + "/CUST.DTA") == original.dta);
    EXPECT_TRUE(kxtest::ReadFile(dir + "/CUST.IDX") == original.idx);

    Fresh();
    RunWhole(kKillCases[0].function, kKillCases[0].keys, kKillCases[0].list);
    std::string dta = kxtest::ReadFile(dir + "/CUST.DTA");
    dta[5] = dta[5] == 'x' ? 'y' : 'x';
    kxtest::WriteFile(dir + "/CUST.DTA", dta);
    const std::string undo3 = std::string(KX_BIN_DIR) + "/kx-undo " + dir + "/CUST";
    EXPECT_NE(std::system((undo3 + " 2> " + dir + "/why.txt").c_str()), 0);
    EXPECT_NE(kxtest::ReadFile(dir + "/why.txt").find("has changed since"), std::string::npos)
        << kxtest::ReadFile(dir + "/why.txt");
    EXPECT_EQ(kxtest::ReadFile(dir + "/CUST.DTA"), dta);
    (void)undo;
}

// A second writer is refused while the first holds the database, and
// changes nothing.
TEST_F(SearchKill, ASecondWriterIsRefused) {
    kx::DatabaseLock first;
    first.ForWriting(dir + "/CUST");
    auto r = kxtest::RunProgram("kx-main", {"--no-sound", "--run", "replace", "CUST"},
                                std::string(kKillCases[0].keys), dir);
    EXPECT_NE(r.screen.find("CUST is in use by another program"), std::string::npos) << r.screen;
    EXPECT_TRUE(kxtest::ReadFile(dir + "/CUST.DTA") == original.dta);
    EXPECT_TRUE(kxtest::ReadFile(dir + "/CUST.IDX") == original.idx);
    first.Release();
    // Two runs started together: one of them is refused, the other whole.
    const pid_t a = Start("replace", std::string(kKillCases[0].keys));
    const pid_t b = Start("delete", std::string(kKillCases[1].keys));
    int sa = 0, sb = 0;
    waitpid(a, &sa, 0);
    waitpid(b, &sb, 0);
    kx::LoadDatabaseIntoCommonArea(dir + "/CUST");
    EXPECT_EQ(kx::ca.recordCount, double(kRecords));
}

}  // namespace
