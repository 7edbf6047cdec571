// Runs that replace whole files of a database (the sort's new index, a clone
// onto an existing database, kx-gendb onto an existing name), and the
// import in every form, the append and the duplicate deletion between databases, killed with
// SIGKILL at seeded moments: afterwards kx-main opens the database (rolling
// back what was cut short) and every file of it (.HDR, .DTA, .IDX, .SRT) is
// byte for byte as before the run or as after it, never a mix. Undo takes
// a sort and a clone back byte for byte.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <memory>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "program_runner.h"
#include "temp_dir.h"

namespace {

constexpr int kRecords = 100000;
using Files = std::map<std::string, std::string>;  // extension -> contents ("" when missing)

struct WholeCase {
    const char* name;
    const char* program;  // kx-main or a tool
    std::vector<std::string> args;
    const char* keys;
    const char* base;   // the database the run replaces files of
    const char* watch;  // a file the run writes before it replaces anything
    const char* grows;  // the file of the database it becomes
    const char* runner;  // the program that makes the changes (for the write-fault hook)
    unsigned seed;
    const char* list = "";  // the list file the run writes, "" for none
};

class WholeFileKill : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        source = new kxtest::TempDir("wholekill-src");
        const std::string bin = std::string(KX_BIN_DIR);
        const std::string big = bin + "/kx-gendb --records " + std::to_string(kRecords) + " --pointer 4 --out " +
                                source->Dir() + "/CUST > /dev/null";
        const std::string small = bin + "/kx-gendb --records 300 --seed 3 --pointer 4 --out " + source->Dir() +
                                  "/OLD > /dev/null";
        ASSERT_EQ(std::system(big.c_str()), 0);
        ASSERT_EQ(std::system(small.c_str()), 0);
        kxtest::WriteFile(source->Dir() + "/CUST.SRT", " 3  2 \r\n");
        WriteImportForms(source->Dir(), kx::ReadHeader(source->Dir() + "/CUST.HDR"));
    }
    // The same 30,000 records in every import form (IN.WS, IN.MM, ...).
    static void WriteImportForms(const std::string& to, const kx::DbLayout& layout) {
        std::string ws, wp, fix, sdf, csv, dif = "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0," +
                                                   std::to_string(layout.FieldCount()) + "\r\n\"\"\r\nTUPLES\r\n0,30000\r\n"
                                                   "\"\"\r\nDATA\r\n0,0\r\n\"\"\r\n";
        for (int f = 1; f <= layout.FieldCount(); ++f) csv += (f > 1 ? "," : "") + layout.fields[size_t(f)].name.substr(0, layout.fields[size_t(f)].name.find(' '));
        csv += "\r\n";
        for (int i = 0; i < 30000; ++i) {
            const std::vector<std::string> values{"Imported" + std::to_string(i), "X", "City", "NY", "12345", "555",
                                                  "01/01/70", "3.50", "1", "n"};
            std::string line, record;
            dif += "-1,0\r\nBOT\r\n";
            for (size_t f = 0; f < values.size(); ++f) {
                const kx::FieldDef& def = layout.fields[f + 1];
                const bool number = def.type == 5;
                const std::string pad(size_t(def.length) - values[f].size(), ' ');
                line += (f ? "," : "") + values[f];
                record += number ? pad + values[f] : values[f] + pad;
                wp += values[f] + "\x12\n";
                dif += number ? "0," + values[f] + "\r\nV\r\n" : "1,0\r\n\"" + values[f] + "\"\r\n";
            }
            ws += line + "\r\n";
            wp += "\x05\n";
            fix += record;
            sdf += record + "\r\n";
        }
        dif += "-1,0\r\nEOD\r\n";
        for (const auto& [ext, bytes] : std::map<std::string, std::string>{
                 {"WS", ws}, {"MM", ws}, {"WP", wp}, {"DIF", dif}, {"FIX", fix}, {"SDF", sdf}, {"CSV", csv + ws}})
            kxtest::WriteFile(to + "/IN." + ext, bytes);
    }
    static void TearDownTestSuite() {
        delete source;
        source = nullptr;
    }
    void SetUp() override { Fresh(); }
    void Fresh() {
        temp = std::make_unique<kxtest::TempDir>("wholekill");
        dir = temp->Dir();
        for (const char* f : {"CUST.HDR", "CUST.DTA", "CUST.IDX", "CUST.SRT", "OLD.HDR", "OLD.DTA", "OLD.IDX", "IN.WS", "IN.MM", "IN.WP",
                              "IN.DIF", "IN.FIX", "IN.SDF", "IN.CSV"})
            kxtest::WriteFile(dir + "/" + f, kxtest::ReadFile(source->Dir() + "/" + f));
    }
    Files Snapshot(const std::string& base) const {
        Files out;
        for (const char* ext : {".HDR", ".DTA", ".IDX", ".SRT"}) {
            const std::string path = dir + "/" + base + ext;
            struct stat st;
            out[ext] = stat(path.c_str(), &st) == 0 ? kxtest::ReadFile(path) : std::string();
        }
        return out;
    }
    // faultPoint > 0: the run kills itself at that write point (the
    // platform's write-fault hook, KESTRIX_WRITE_FAULT=PROGRAM:N:kill).
    pid_t Start(const WholeCase& c, int64_t faultPoint = 0, int64_t fullDiskPoint = 0) {
        kxtest::WriteFile(dir + "/keys.txt", c.keys);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            const std::string runner = c.runner;
            if (faultPoint > 0)
                setenv("KESTRIX_WRITE_FAULT", (runner + ":" + std::to_string(faultPoint) + ":kill").c_str(), 1);
            if (fullDiskPoint > 0)
                setenv("KESTRIX_WRITE_FAULT",
                       (runner + ":" + std::to_string(fullDiskPoint) + ":" + std::to_string(ENOSPC)).c_str(), 1);
            setenv("KESTRIX_KEYS", (dir + "/keys.txt").c_str(), 1);
            setenv("KESTRIX_SCREEN", (dir + "/screen.txt").c_str(), 1);
            setenv("TMPDIR", dir.c_str(), 1);
            const std::string bin = std::string(KX_BIN_DIR) + "/" + c.program;
            std::vector<const char*> argv{bin.c_str()};
            for (const std::string& a : c.args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            if (!freopen("/dev/null", "w", stdout)) _exit(122);
            execv(bin.c_str(), const_cast<char* const*>(argv.data()));
            _exit(121);
        }
        return pid;
    }
    // The whole run; returns its length in microseconds.
    int64_t RunWhole(const WholeCase& c) {
        struct timespec t0, t1;
        clock_gettime(CLOCK_MONOTONIC, &t0);
        const pid_t pid = Start(c);
        int status = 0;
        waitpid(pid, &status, 0);
        clock_gettime(CLOCK_MONOTONIC, &t1);
        EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 0))
            << c.name << ": " << status;
        EXPECT_FALSE(kxtest::Contains(kxtest::ReadFile(dir + "/screen.txt"), "Error")) << c.name;
        return (t1.tv_sec - t0.tv_sec) * 1000000 + (t1.tv_nsec - t0.tv_nsec) / 1000;
    }
    // Kills the run once the watched file holds killAt bytes, or after
    // delayUs when killAt is 0. False when the run ended first.
    bool RunAndKill(const WholeCase& c, int64_t killAt, int64_t delayUs) {
        const pid_t pid = Start(c);
        if (killAt == 0) {
            usleep(useconds_t(delayUs));
        } else {
            for (;;) {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid) return false;
                struct stat st;
                if (stat((dir + "/" + c.watch).c_str(), &st) == 0 && st.st_size >= killAt) break;
                usleep(100);
            }
        }
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    int64_t WatchedSize(const WholeCase& c) const {
        struct stat st;
        return stat((dir + "/" + c.watch).c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
    }
    // Whether the run killed itself at write point n.
    bool KilledAtPoint(const WholeCase& c, int64_t n) {
        const pid_t pid = Start(c, n);
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }
    // The last write point of the run (found on fresh copies).
    int64_t LastPoint(const WholeCase& c) {
        int64_t lo = 0, hi = 1;
        for (; Fresh(), KilledAtPoint(c, hi); hi *= 2) lo = hi;
        while (hi - lo > 1) {
            const int64_t mid = (lo + hi) / 2;
            Fresh();
            (KilledAtPoint(c, mid) ? lo : hi) = mid;
        }
        return lo;
    }
    // kx-main opens the database; then its files are as before or as after.
    // Returns 1 for after, 0 for before, -1 for neither.
    int OpensBeforeOrAfter(const std::string& base, const Files& before, const Files& after, const std::string& what) {
        auto r = kxtest::RunProgram("kx-main", {"--no-sound", base}, "", dir);
        EXPECT_EQ(r.status, 3) << what << ": " << r.stderrText;
        EXPECT_TRUE(kxtest::Contains(r.screen, "Records:")) << what << "\n" << r.screen;
        const Files now = Snapshot(base);
        if (now == after) return 1;
        if (now == before) return 0;
        for (const auto& [ext, bytes] : now)
            EXPECT_TRUE(bytes == before.at(ext) || bytes == after.at(ext)) << what << ": " << base << ext;
        ADD_FAILURE() << what << ": the files are a mix of before and after";
        return -1;
    }

    // The run's list file names exactly what the database holds: the whole
    // run's list when it is as after, no line when it is as before (the
    // rollback cuts the list to its old length).
    void ExpectListMatches(const WholeCase& c, int state, const std::string& afterList, const std::string& what) {
        if (!*c.list || state < 0) return;
        const std::string path = dir + "/" + c.list;
        struct stat st;
        const std::string list = stat(path.c_str(), &st) == 0 ? kxtest::ReadFile(path) : std::string();
        if (state == 1) EXPECT_EQ(list, afterList) << what << ": the list is not the whole run's";
        else EXPECT_EQ(list, "") << what << ": the list names changes the database does not hold";
    }

    static kxtest::TempDir* source;
    std::unique_ptr<kxtest::TempDir> temp;
    std::string dir;
};

kxtest::TempDir* WholeFileKill::source = nullptr;

const WholeCase kCases[] = {
    {"sort", "kx-sort", {"--db", "CUST"}, "1<ENTER><ENTER>D<F10><ENTER><WAIT>", "CUST", "CUST.IDX.new", ".IDX", "kx-sort", 11},
    {"clone onto a database", "kx-exp", {"--db", "CUST"}, "31-10<ENTER><F10>N<ENTER>OLD<ENTER>YNY<WAIT>", "OLD",
     "OLD.DTA.new", ".DTA", "kx-exp", 12},
    {"kx-gendb onto a database", "kx-gendb", {"--records", "100000", "--seed", "9", "--out", "OLD"}, "", "OLD",
     "OLD.DTA.new", ".DTA", "kx-gendb", 13},
    {"mail-merge import", "kx-exp", {"--db", "CUST"}, "1RIN.WS<ENTER><WAIT>", "CUST", "CUST.DTA", ".DTA", "kx-exp", 14},
    {"append", "kx-exp", {"--db", "CUST"}, "1AOLD<ENTER><WAIT>", "CUST", "CUST.DTA", ".DTA", "kx-exp", 15},
    {"special mail-merge import", "kx-exp", {"--db", "CUST"}, "1SYIN.MM<ENTER><WAIT>", "CUST", "CUST.DTA", ".DTA", "kx-exp", 17},
    {"WordPerfect import", "kx-exp", {"--db", "CUST"}, "1WIN.WP<ENTER><WAIT>", "CUST", "CUST.DTA", ".DTA", "kx-exp", 18},
    {"DIF import", "kx-exp", {"--db", "CUST"}, "1DIN.DIF<ENTER><WAIT>", "CUST", "CUST.DTA", ".DTA", "kx-exp", 19},
    {"fixed length import", "kx-exp", {"--db", "CUST"}, "1FIN.FIX<ENTER><WAIT>", "CUST", "CUST.DTA", ".DTA", "kx-exp", 20},
    {"SDF import", "kx-exp", {"--db", "CUST"}, "1TIN.SDF<ENTER><WAIT>", "CUST", "CUST.DTA", ".DTA", "kx-exp", 21},
    {"CSV import", "kx-exp", {"--db", "CUST"}, "1CIN.CSV<ENTER><WAIT>", "CUST", "CUST.DTA", ".DTA", "kx-exp", 22},
    {"duplicate deletion between databases", "kx-main", {"--no-sound", "--run", "dup-between", "CUST"},
     "OLD<ENTER>1<ENTER>1<ENTER><ENTER><F10>DAYA <WAIT>", "OLD", "CUST.D2", ".DTA", "kx-srch", 16,
     "CUST.D2"},
};

TEST_F(WholeFileKill, TheOldFilesOrTheNewNeverAMix) {
    for (const WholeCase& c : kCases) {
        Fresh();
        const Files before = Snapshot(c.base);
        const int64_t watchFrom = WatchedSize(c);
        const int64_t length = RunWhole(c);
        const Files after = Snapshot(c.base);
        const std::string afterList = *c.list ? kxtest::ReadFile(dir + "/" + c.list) : "";
        ASSERT_FALSE(before == after) << c.name << ": the run changed nothing";
        // The watched file's size at the end (a temporary is gone by then:
        // the size of the file it became).
        const int64_t watchTo = WatchedSize(c) > watchFrom ? WatchedSize(c) : int64_t(after.at(c.grows).size());
        // What the watched file holds at the end of the run.
        std::mt19937 random(c.seed);
        int asBefore = 0, asAfter = 0;
        for (int round = 0; round < 8; ++round) {
            Fresh();
            // Half the kills at a size of the file being written, half at a
            // time within the run (some land between the renames, or after).
            const bool bySize = round % 2 == 0;
            const int64_t killAt =
                bySize ? std::uniform_int_distribution<int64_t>(watchFrom + 1, watchFrom + (watchTo - watchFrom) * 9 / 10)(random)
                       : 0;
            const int64_t delay = std::uniform_int_distribution<int64_t>(length / 4, length + length / 4)(random);
            // A fast run may end before the watcher sees the size; the kills
            // at write points (below) land at every point for sure.
            RunAndKill(c, killAt, delay);
            const std::string what = std::string(c.name) + " round " + std::to_string(round);
            const int state = OpensBeforeOrAfter(c.base, before, after, what);
            ExpectListMatches(c, state, afterList, what);
            asBefore += state == 0;
            asAfter += state == 1;
        }
        EXPECT_GT(asBefore, 0) << c.name << ": no kill landed inside the run";
    }
}

// Killed at write points: the last 40 of the run (the journal's records,
// the syncs, the renames, the marking complete) and a seeded sample of the
// ones before.
TEST_F(WholeFileKill, KilledAtWritePointsTheOldFilesOrTheNew) {
    for (const WholeCase& c : kCases) {
        Fresh();
        const Files before = Snapshot(c.base);
        RunWhole(c);
        const Files after = Snapshot(c.base);
        const std::string afterList = *c.list ? kxtest::ReadFile(dir + "/" + c.list) : "";
        const int64_t last = LastPoint(c);
        ASSERT_GT(last, 10) << c.name;
        std::vector<int64_t> points;
        for (int64_t n = std::max<int64_t>(1, last - 39); n <= last; ++n) points.push_back(n);
        std::mt19937 random(c.seed);
        for (int k = 0; k < 8 && last > 40; ++k)
            points.push_back(std::uniform_int_distribution<int64_t>(1, last - 40)(random));
        int asBefore = 0, asAfter = 0;
        for (const int64_t n : points) {
            Fresh();
            ASSERT_TRUE(KilledAtPoint(c, n)) << c.name << ", point " << n;
            const std::string what = std::string(c.name) + ", point " + std::to_string(n);
            const int state = OpensBeforeOrAfter(c.base, before, after, what);
            ExpectListMatches(c, state, afterList, what);
            asBefore += state == 0;
            asAfter += state == 1;
            if (::testing::Test::HasFailure()) break;
        }
        EXPECT_GT(asBefore, 0) << c.name;
    }
}

// The duplicate deletion between databases deleting on both sides (the
// one pair both ways), killed at every write point and at seeded moments:
// the two databases are both as before or both as after, whichever of them
// is opened first.
TEST_F(WholeFileKill, BothDatabasesOfADeletionBetweenChangeAsOne) {
    const WholeCase c = {"deletion in both databases", "kx-main", {"--no-sound", "--run", "dup-between", "CUST"},
                         "OLD<ENTER>1<ENTER>1<ENTER><ENTER><F10>DAYC <WAIT>B<WAIT>", "OLD", "CUST.D2", ".DTA",
                         "kx-srch", 23, "CUST.D2"};
    Fresh();
    const Files before[2] = {Snapshot("CUST"), Snapshot("OLD")};
    const int64_t length = RunWhole(c);
    const Files after[2] = {Snapshot("CUST"), Snapshot("OLD")};
    ASSERT_FALSE(before[0] == after[0]);
    ASSERT_FALSE(before[1] == after[1]);
    // 0 both before, 1 both after, -1 a mix.
    auto check = [&](bool oldFirst, const std::string& what) {
        for (const char* base : oldFirst ? std::vector<const char*>{"OLD", "CUST"} : std::vector<const char*>{"CUST", "OLD"}) {
            auto r = kxtest::RunProgram("kx-main", {"--no-sound", base}, "", dir);
            EXPECT_TRUE(kxtest::Contains(r.screen, "Records:")) << what << "\n" << r.screen;
        }
        const Files now[2] = {Snapshot("CUST"), Snapshot("OLD")};
        if (now[0] == before[0] && now[1] == before[1]) return 0;
        if (now[0] == after[0] && now[1] == after[1]) return 1;
        ADD_FAILURE() << what << ": CUST " << (now[0] == before[0] ? "before" : now[0] == after[0] ? "after" : "a mix")
                      << ", OLD " << (now[1] == before[1] ? "before" : now[1] == after[1] ? "after" : "a mix");
        return -1;
    };
    const int64_t last = LastPoint(c);
    ASSERT_GT(last, 10);
    int seen[2] = {0, 0};
    for (int64_t n = 1; n <= last && !::testing::Test::HasFailure(); ++n) {
        Fresh();
        ASSERT_TRUE(KilledAtPoint(c, n)) << "point " << n;
        const int state = check(n % 2 == 0, "point " + std::to_string(n));
        if (state >= 0) ++seen[state];
    }
    std::mt19937 random(c.seed);
    for (int round = 0; round < 8 && !::testing::Test::HasFailure(); ++round) {
        Fresh();
        RunAndKill(c, 0, std::uniform_int_distribution<int64_t>(length / 4, length + length / 4)(random));
        const int state = check(round % 2 == 0, "round " + std::to_string(round));
        if (state >= 0) ++seen[state];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);
}

// Undo of a sort and of a clone restores every file byte for byte (the
// sort information file and the old index included), once.
TEST_F(WholeFileKill, UndoOfASortAndOfACloneRestoresEveryFile) {
    for (const WholeCase& c : {kCases[0], kCases[1]}) {
        Fresh();
        const Files before = Snapshot(c.base);
        RunWhole(c);
        ASSERT_FALSE(Snapshot(c.base) == before) << c.name;
        const std::string undo = std::string(KX_BIN_DIR) + "/kx-undo " + dir + "/" + c.base;
        EXPECT_EQ(std::system((undo + " > /dev/null").c_str()), 0) << c.name;
        EXPECT_TRUE(Snapshot(c.base) == before) << c.name;
        EXPECT_NE(std::system((undo + " 2> /dev/null").c_str()), 0) << c.name << ": undone twice";
        auto r = kxtest::RunProgram("kx-main", {"--no-sound", c.base}, "", dir);
        EXPECT_TRUE(kxtest::Contains(r.screen, "Records:")) << c.name << "\n" << r.screen;
    }
}

// Reading runs take the shared lock for their while: each is refused while
// a writer holds the database and runs beside another reader; a writer is
// refused while a reader holds it.
TEST_F(WholeFileKill, ReadersShareTheLockAndExcludeWriters) {
    struct Reader {
        const char* name;
        const char* program;
        std::vector<std::string> args;
        const char* keys;
        const char* output;  // a file the run writes ("" for none)
    };
    const Reader readers[] = {
        {"kx-dump", "kx-dump", {"CUST"}, "", ""},
        {"kx-query", "kx-query", {"CUST", "STATE IS NY"}, "", ""},
        {"export", "kx-exp", {"--db", "CUST"}, "2R3<F10><ENTER>OUT<ENTER>N<WAIT>", "OUT.WS"},
    };
    const std::string inUse = "CUST is in use by another program";
    for (const Reader& c : readers) {
        Fresh();
        {
            kx::DatabaseLock writer;
            writer.ForWriting(dir + "/CUST");
            auto r = kxtest::RunProgram(c.program, c.args, c.keys, dir);
            EXPECT_TRUE(kxtest::Contains(r.screen + r.stderrText, inUse)) << c.name << "\n" << r.screen << r.stderrText;
            if (*c.output) {
                EXPECT_FALSE(kxtest::Contains(kxtest::ReadFile(dir + "/" + c.output), "\r\n")) << c.name;
            }
        }
        kx::DatabaseLock reader;
        reader.ForReading(dir + "/CUST");
        auto r = kxtest::RunProgram(c.program, c.args, c.keys, dir);
        EXPECT_FALSE(kxtest::Contains(r.screen + r.stderrText, inUse)) << c.name << "\n" << r.screen << r.stderrText;
        if (*c.output) EXPECT_TRUE(kxtest::Contains(kxtest::ReadFile(dir + "/" + c.output), "\r\n")) << c.name;
        else EXPECT_EQ(r.status, 0) << c.name << r.stderrText;
    }
    // A writer beside a reader: refused, nothing changed.
    Fresh();
    const Files before = Snapshot("CUST");
    kx::DatabaseLock reader;
    reader.ForReading(dir + "/CUST");
    // The message waits for a key: the script ends there.
    auto sort = kxtest::RunProgram("kx-sort", {"--db", "CUST"}, "1<ENTER><ENTER>D<F10>", dir);
    EXPECT_TRUE(kxtest::Contains(sort.screen, inUse)) << sort.screen;
    auto gendb = kxtest::RunProgram("kx-gendb", {"--records", "10", "--out", "CUST"}, "", dir);
    EXPECT_NE(gendb.status, 0);
    EXPECT_TRUE(kxtest::Contains(gendb.stderrText, inUse)) << gendb.stderrText;
    EXPECT_TRUE(Snapshot("CUST") == before);
}

// A program waiting for a key at its menu holds no lock: started on a
// database with an interrupted journal, it rolls that back under the lock
// as it opens, then blocks at its menu on a key script that is a FIFO with
// nothing written yet; meanwhile another process takes the exclusive lock.
TEST_F(WholeFileKill, AProgramAtItsMenuHoldsNoLock) {
    struct AtMenu {
        const char* program;
        std::vector<std::string> args;
        const char* menu;  // a text of its menu
    };
    const AtMenu programs[] = {{"kx-main", {"--no-sound", "CUST"}, "Your choice:"},
                               {"kx-exp", {"--db", "CUST"}, "Import/Export/Clone Menu"}};
    for (const AtMenu& c : programs) {
        Fresh();
        {
            kx::DatabaseLock lock;
            lock.ForWriting(dir + "/CUST");
            kx::ChangeJournal journal;
            journal.Begin(dir + "/CUST", kx::ChangeKind::Import, nullptr, nullptr);
            journal.Abandon();
        }
        const std::string fifo = dir + "/keys.fifo";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            setenv("KESTRIX_KEYS", fifo.c_str(), 1);
            setenv("KESTRIX_SCREEN", (dir + "/screen.txt").c_str(), 1);
            const std::string bin = std::string(KX_BIN_DIR) + "/" + c.program;
            std::vector<const char*> argv{bin.c_str()};
            for (const std::string& a : c.args) argv.push_back(a.c_str());
            argv.push_back(nullptr);
            if (!freopen("/dev/null", "w", stdout) || !freopen("/dev/null", "w", stderr)) _exit(122);
            execv(bin.c_str(), const_cast<char* const*>(argv.data()));
            _exit(121);
        }
        // Returns once the program opens its key script: it waits for its
        // first key, at its menu.
        const int keys = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(keys, 0);
        const std::string journal = kxtest::ReadFile(dir + "/CUST.JNL");
        ASSERT_GE(journal.size(), 256u);
        EXPECT_EQ(journal.substr(248, 8), std::string("ROLLBACK", 8)) << c.program << ": not opened yet";
        {
            kx::DatabaseLock writer;
            EXPECT_NO_THROW(writer.ForWriting(dir + "/CUST")) << c.program << " holds a lock at its menu";
        }
        close(keys);  // the script ends empty: the program closes and exits
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << c.program << ": " << status;
        EXPECT_TRUE(kxtest::Contains(kxtest::ReadFile(dir + "/screen.txt"), c.menu)) << c.program;
    }
}

// Two imports started together: each either imports all its lines or is
// refused with the in-use message having changed nothing, and the record
// count is the old one plus what the ones that ran imported.
TEST_F(WholeFileKill, TwoWritersStartedTogetherLoseNothing) {
    const int counts[2] = {20000, 30000};
    const char* tags[2] = {"Firstwriter", "Secondwriter"};
    int refusedSeen = 0, bothRan = 0;
    for (int round = 0; round < 6; ++round) {
        Fresh();
        pid_t pids[2];
        for (int w = 0; w < 2; ++w) {
            std::string lines;
            for (int i = 0; i < counts[w]; ++i) lines += std::string(tags[w]) + std::to_string(i) + ",X,City,NY,12345,555,01/01/70,3.50,1,note\r\n";
            const std::string n = std::to_string(w);
            kxtest::WriteFile(dir + "/IN" + n + ".WS", lines);
            kxtest::WriteFile(dir + "/keys" + n + ".txt", "1RIN" + n + ".WS<ENTER>");
        }
        for (int w = 0; w < 2; ++w) {
            const std::string n = std::to_string(w);
            pids[w] = fork();
            if (pids[w] == 0) {
                if (chdir(dir.c_str()) != 0) _exit(120);
                setenv("KESTRIX_KEYS", (dir + "/keys" + n + ".txt").c_str(), 1);
                setenv("KESTRIX_SCREEN", (dir + "/screen" + n + ".txt").c_str(), 1);
                if (!freopen("/dev/null", "w", stdout)) _exit(122);
                const std::string bin = std::string(KX_BIN_DIR) + "/kx-exp";
                execl(bin.c_str(), bin.c_str(), "--db", "CUST", (char*)nullptr);
                _exit(121);
            }
        }
        bool ran[2];
        for (int w = 0; w < 2; ++w) {
            int status = 0;
            waitpid(pids[w], &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
            const std::string screen = kxtest::ReadFile(dir + "/screen" + std::to_string(w) + ".txt");
            const bool refused = kxtest::Contains(screen, "CUST is in use by another program");
            ran[w] = kxtest::Contains(screen, "Importing complete");
            EXPECT_NE(refused, ran[w]) << "round " << round << "\n" << screen;
            refusedSeen += refused;
        }
        bothRan += ran[0] && ran[1];
        const std::string dta = kxtest::ReadFile(dir + "/CUST.DTA");
        int64_t expected = kRecords;
        for (int w = 0; w < 2; ++w) {
            size_t found = 0;
            for (size_t at = dta.find(tags[w]); at != std::string::npos; at = dta.find(tags[w], at + 1)) ++found;
            EXPECT_EQ(found, ran[w] ? size_t(counts[w]) : 0u) << tags[w] << ", round " << round;
            if (ran[w]) expected += counts[w];
        }
        auto r = kxtest::RunProgram("kx-main", {"--no-sound", "CUST"}, "", dir);
        EXPECT_TRUE(kxtest::Contains(r.screen, "Records: " + std::to_string(expected))) << r.screen;
    }
    // Started together, the two met at least once (each import takes far
    // longer than the start of the other).
    EXPECT_GT(refusedSeen, 0) << bothRan << " rounds ran one after the other";
}

// A program started while another's import is midway through a batch finds
// the data file ending in part of a record: that is the other run at work,
// not damage. It starts, and its own import is refused as in use; once no
// run is at work, the same torn file is reported as damage.
TEST_F(WholeFileKill, AStartDuringAnotherRunsBatchIsNoDamage) {
    Fresh();
    const std::string base = dir + "/CUST";
    kxtest::WriteFile(dir + "/keys.txt", "1RIN.WS<ENTER>");
    const std::string torn = kxtest::ReadFile(base + ".DTA") + "Half a rec";
    {
        kx::DatabaseLock lock;
        lock.ForWriting(base);
        kx::plat::RecordFile data;
        data.Open(base + ".DTA", kx::ReadHeader(base + ".HDR").dataRecordLength, kx::plat::RecordFile::ReadWrite);
        kx::ChangeJournal journal;
        journal.Begin(base, kx::ChangeKind::Import, &data, nullptr);
        kxtest::WriteFile(base + ".DTA", torn);
        auto r = kxtest::RunProgram("kx-exp", {"--db", "CUST"}, "1RIN.WS<ENTER>", dir);
        EXPECT_TRUE(kxtest::Contains(r.screen, "CUST is in use by another program")) << r.screen << r.stderrText;
        EXPECT_FALSE(kxtest::Contains(r.screen, "whole number")) << r.screen;
        journal.Abandon();
        data.Close();
    }
    // The journal left active with no one at work: the next open rolls it
    // back (the torn tail goes with it).
    auto r = kxtest::RunProgram("kx-main", {"--no-sound", "CUST"}, "", dir);
    EXPECT_TRUE(kxtest::Contains(r.screen, "Records: " + std::to_string(kRecords))) << r.screen;
    kxtest::WriteFile(base + ".DTA", torn);
    r = kxtest::RunProgram("kx-exp", {"--db", "CUST"}, "", dir);
    EXPECT_TRUE(kxtest::Contains(r.screen + r.stderrText, "is not a whole number of 147-byte records"))
        << r.screen << r.stderrText;
}

// A full disk at write points of each run (the platform's write-fault
// hook, KESTRIX_WRITE_FAULT=PROGRAM:N:ERRNO): the runs that replace files or delete are
// whole or not at all; an import or an append keeps the records that
// reached the disk, each with its entry, the end-of-data record right after
// the last; kx-main opens the database every time.
TEST_F(WholeFileKill, AFullDiskAtWritePointsLeavesAWholeDatabase) {
    for (const WholeCase& c : kCases) {
        Fresh();
        const Files before = Snapshot(c.base);
        RunWhole(c);
        const Files after = Snapshot(c.base);
        const int64_t last = LastPoint(c);
        const bool keepsWhatLanded = kxtest::Contains(c.name, "import") || std::string(c.name) == "append";
        const kx::DbLayout layout = kx::ReadHeader(dir + "/" + c.base + ".HDR");
        const size_t rec = size_t(layout.dataRecordLength), entry = size_t(layout.indexRecordLength);
        std::vector<int64_t> points;
        for (int64_t n = std::max<int64_t>(1, last - 29); n <= last; ++n) points.push_back(n);
        std::mt19937 random(c.seed + 100);
        for (int k = 0; k < 6 && last > 30; ++k) points.push_back(std::uniform_int_distribution<int64_t>(1, last - 30)(random));
        for (const int64_t n : points) {
            Fresh();
            const pid_t pid = Start(c, 0, n);
            int status = 0;
            waitpid(pid, &status, 0);
            EXPECT_TRUE(WIFEXITED(status)) << c.name << ", point " << n << ": " << status;
            const std::string what = std::string(c.name) + ", full disk at point " + std::to_string(n);
            auto r = kxtest::RunProgram("kx-main", {"--no-sound", c.base}, "", dir);
            EXPECT_TRUE(kxtest::Contains(r.screen, "Records:")) << what << "\n" << r.screen;
            const Files now = Snapshot(c.base);
            if (now == before || now == after) continue;
            if (!keepsWhatLanded) {
                ADD_FAILURE() << what << ": neither as before nor as after";
                break;
            }
            const std::string& dta = now.at(".DTA");
            const std::string eod = after.at(".DTA").substr(after.at(".DTA").size() - rec);
            const size_t kept = dta.size() / rec - 1;
            EXPECT_EQ(dta.size() % rec, 0u) << what;
            EXPECT_GE(dta.size(), before.at(".DTA").size()) << what << ": old records lost";
            EXPECT_TRUE(dta == after.at(".DTA").substr(0, kept * rec) + eod) << what << ": not the records that landed";
            EXPECT_TRUE(now.at(".IDX") == after.at(".IDX").substr(0, kept * entry)) << what << ": entries";
            EXPECT_TRUE(now.at(".HDR") == before.at(".HDR")) << what;
            if (::testing::Test::HasFailure()) break;
        }
    }
}

}  // namespace
