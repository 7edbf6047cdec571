// kx-srch killed (SIGKILL) at a random point of an automatic replace and an
// automatic delete over 100,000 records: afterwards the database opens, every
// record is as before or as changed or deleted, at most the one record being
// written disagrees with its index entry (in the harmless direction of the
// write order), the list names every change, and a sort of the index
// (record-number order) leaves every entry agreeing with its record.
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

#include "common/common_area.h"
#include "common/dbfiles.h"
#include "common/defaults.h"
#include "program_runner.h"

namespace {

constexpr int kRecords = 100000;
constexpr int kState = 4;  // STATE in kx-gendb's layout, 2 characters with a 2-character key part

struct Db {
    std::string dta, idx;
};

// One generated database is kept in memory for the whole suite. A round writes it to a new
// directory, kills a search working on it, and compares the files left behind with the original
// bytes. The static members hold what stays the same between rounds; temp and dir belong to the
// current one.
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

    // Starts kx-main --run function with keys and kills the search once its
    // list file holds killAt bytes. False when the run ended first.
    bool RunAndKill(const std::string& function, const std::string& keys, int64_t killAt, const std::string& list) {
        kxtest::WriteFile(dir + "/keys.txt", keys);
        // The list file is the clock: its size tells how far the search has come. An exit before
        // killAt, including codes 120 and 121 of a failed start, is seen by waitpid and gives
        // false.
        const pid_t pid = fork();
        if (pid == 0) {
            // Directory and environment change after the fork, so the test process keeps its own.
            // The _exit calls stop a failed child from running on as a second copy of the tests.
            if (chdir(dir.c_str()) != 0) _exit(120);
            setenv("KESTRIX_KEYS", (dir + "/keys.txt").c_str(), 1);
            setenv("KESTRIX_SCREEN", (dir + "/screen.txt").c_str(), 1);
            setenv("TMPDIR", dir.c_str(), 1);
            const std::string bin = std::string(KX_BIN_DIR) + "/kx-main";
            execl(bin.c_str(), bin.c_str(), "--no-sound", "--run", function.c_str(), "CUST", (char*)nullptr);
            _exit(121);
        }
        for (;;) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return false;
            struct stat st;
            // Until the list exists, stat fails and the loop goes on. Because of the polling, the
            // kill lands at killAt bytes or somewhat later.
            if (stat((dir + "/" + list).c_str(), &st) == 0 && st.st_size >= killAt) break;
            usleep(200);
        }
        kill(pid, SIGKILL);
        int status = 0;
        // Waiting here reaps the child, so it writes no more once the files are read. If it ended
        // by itself between stat and kill, the status shows a normal exit and the result is false.
        waitpid(pid, &status, 0);
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // Counts from 1, so record 3 starts at 2 * len. One past the last record also works when the
    // file ends there: substr at the very end gives an empty string.
    std::string Record(const std::string& dta, int64_t r) const {
        const size_t len = size_t(layout.dataRecordLength);
        return dta.substr(size_t(r - 1) * len, len);
    }
    std::string Entry(const std::string& idx, int64_t k) const {
        const size_t len = size_t(layout.indexRecordLength);
        return idx.substr(size_t(k - 1) * len, len);
    }
    double PointerOf(const std::string& entry) const {
        return kx::DecodePointer(entry.data() + entry.size() - size_t(layout.pointerWidth), layout.pointerWidth);
    }
    std::string KeyOf(const std::string& entry) const { return entry.substr(0, entry.size() - size_t(layout.pointerWidth)); }
    // Key parts of a record by the rule the search writes them.
    std::string ImportKey(const std::string& record) const {
        std::string key;
        // Fields count from 1. Those without a key width add nothing, and the parts join in field
        // order.
        for (int i = 1; i <= layout.FieldCount(); ++i) {
            const kx::FieldDef& f = layout.fields[size_t(i)];
            if (f.keyWidth > 0)
                key += kx::KeyPartImport(std::string_view(record).substr(size_t(layout.fieldOffset[size_t(i)]),
                                                                            size_t(f.length)),
                                         f.type, f.keyWidth);
        }
        return key;
    }
    std::string Changed(std::string record) const {
        record.replace(size_t(layout.fieldOffset[kState]), 2, "ZZ");
        return record;
    }
    std::set<int64_t> Listed(const std::string& list) const {
        std::set<int64_t> out;
        std::istringstream in(kxtest::ReadFile(dir + "/" + list));
        std::string line;
        // A change line looks like " 2 - Deleted": stoll skips the blank and stops at the next
        // one, giving 2. The closing total has no dash and is passed over, as is a last line cut
        // off before its dash.
        while (std::getline(in, line))
            if (line.find(" - ") != std::string::npos) out.insert(std::stoll(line));
        return out;
    }
    void ExpectOpens() {
        kx::LoadDatabaseIntoCommonArea(dir + "/CUST");
        EXPECT_EQ(kx::ca.recordCount, double(kRecords));
        kx::OpenDatabaseFiles(kx::plat::RecordFile::ReadOnly);
        kx::CloseDatabaseFiles();
    }
    // After a sort into record-number order every entry k names record k,
    // negative exactly when the record is marked, with the record's key parts.
    void SortAndExpectAgreement(const std::set<int64_t>& changedRecords, bool deletion) {
        auto r = kxtest::RunProgram("kx-main", {"--no-sound", "--run", "sort", "CUST"}, "0<ENTER>", dir);
        ASSERT_EQ(r.status, 3) << r.stderrText << r.screen;
        const std::string dta = kxtest::ReadFile(dir + "/CUST.DTA"), idx = kxtest::ReadFile(dir + "/CUST.IDX");
        kx::DataFile data;
        data.Bind(layout);
        std::string key;
        int disagree = 0;
        for (int64_t k = 1; k <= kRecords; ++k) {
            const std::string e = Entry(idx, k), rec = Record(dta, k);
            // The key builder takes the record from the DataFile, so its bytes are put into the
            // buffer by hand.
            data.Buffer() = rec;
            kx::BuildIndexKeySort(data, key);
            const bool marked = kx::IsDeletedMark(rec[0]);
            // For k = 7 the pointer must be 7, or -7 when record 7 is marked. Mismatches are
            // counted, as reporting them singly could mean 100,000 failures.
            if (PointerOf(e) != (marked ? -double(k) : double(k)) || KeyOf(e) != key) ++disagree;
        }
        EXPECT_EQ(disagree, 0);
        for (int64_t r2 : changedRecords) {
            const std::string rec = Record(dta, r2);
            if (deletion)
                EXPECT_EQ(uint8_t(rec[0]), 254);
            else
                EXPECT_EQ(rec.substr(size_t(layout.fieldOffset[kState]), 2), "ZZ");
        }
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

// The rule tested is that the data record is written first and its index entry second, so a kill
// may leave one entry with the old key part but no entry ahead of its record. Records are sorted
// into unchanged, changed and wrong first, because the entry check needs to know which ones
// changed.
TEST_F(SearchKill, AutomaticReplace) {
    std::mt19937 random(14);
    for (int round = 0; round < 3; ++round) {
        Fresh();
        // A line such as " 12345 - Replaced" takes 19 bytes with its line end, so a million bytes
        // is some 53,000 records and the latest kill is aimed at about halfway. The fixed seed
        // keeps the draws repeatable.
        const int64_t killAt = std::uniform_int_distribution<int64_t>(20, 1000000)(random);
        ASSERT_TRUE(RunAndKill("replace", "all<ENTER>4<ENTER>\"ZZ\"<ENTER><F10>AD <WAIT>", killAt, "CUST.RPL"))
            << "the run ended before " << killAt << " bytes of its list";
        ExpectOpens();
        const std::string dta = kxtest::ReadFile(dir + "/CUST.DTA"), idx = kxtest::ReadFile(dir + "/CUST.IDX");
        ASSERT_EQ(dta.size(), original.dta.size());
        ASSERT_EQ(idx.size(), original.idx.size());
        std::set<int64_t> changed;
        int lagging = 0, wrong = 0;
        for (int64_t r = 1; r <= kRecords + 1; ++r) {
            const std::string now = Record(dta, r), before = Record(original.dta, r);
            if (now == before) continue;
            // Whole records are compared, so one written in part is neither old nor changed and
            // counts as wrong.
            if (now == Changed(before))
                changed.insert(r);
            else
                ++wrong;
        }
        for (int64_t k = 1; k <= kRecords; ++k) {
            const std::string e0 = Entry(original.idx, k), e1 = Entry(idx, k);
            if (PointerOf(e1) != PointerOf(e0)) {
                ++wrong;
                continue;
            }
            // A pointer below 1 is that of a deleted record, which a replace passes over, so the
            // entry must not change.
            if (PointerOf(e0) < 1) {
                if (e1 != e0) ++wrong;
                continue;
            }
            const int64_t r = int64_t(PointerOf(e0));
            if (!changed.count(r)) {
                if (e1 != e0) ++wrong;  // an entry ahead of its record
            } else if (KeyOf(e1) != ImportKey(Record(dta, r))) {
                // The key parts don't match the changed record. If the old entry is intact, the
                // kill fell between the two writes; otherwise the entry is damaged.
                if (e1 == e0)
                    ++lagging;
                else
                    ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0) << "round " << round;
        EXPECT_LE(lagging, 1) << "round " << round;
        std::printf("replace round %d: killed at %lld list bytes, %zu records changed, %d entry lagging\n", round,
                    static_cast<long long>(killAt), changed.size(), lagging);
        // A kill before the first change, or after nearly the last, would prove nothing.
        EXPECT_GT(changed.size(), 0u);
        EXPECT_LT(changed.size(), size_t(kRecords - 100)) << "killed too late to tell";
        // Every change is listed; at most one listed record was not yet changed.
        const std::set<int64_t> listed = Listed("CUST.RPL");
        int listedOnly = 0;
        // The list line goes out before the record is written, so a change without a line is an
        // error, while one line may be ahead of its record.
        for (int64_t r : changed) EXPECT_TRUE(listed.count(r)) << r;
        for (int64_t r : listed) listedOnly += changed.count(r) ? 0 : 1;
        EXPECT_LE(listedOnly, 1);
        // A lagging record is in this set too: the sort has to take its key parts from the data,
        // so the entry catches up.
        SortAndExpectAgreement(changed, false);
    }
}

// The write order is the other way round here: the pointer turns negative first, then the record
// gets its mark, so a kill may leave one entry ahead of its record. The loop goes by entries
// because a deletion is judged from an entry and its record together.
TEST_F(SearchKill, AutomaticDelete) {
    std::mt19937 random(41);
    for (int round = 0; round < 3; ++round) {
        Fresh();
        const int64_t killAt = std::uniform_int_distribution<int64_t>(20, 1000000)(random);
        ASSERT_TRUE(RunAndKill("delete", "all<ENTER>AD <WAIT>", killAt, "CUST.DEL"))
            << "the run ended before " << killAt << " bytes of its list";
        ExpectOpens();
        const std::string dta = kxtest::ReadFile(dir + "/CUST.DTA"), idx = kxtest::ReadFile(dir + "/CUST.IDX");
        std::set<int64_t> deleted;
        int ahead = 0, wrong = 0;
        for (int64_t k = 1; k <= kRecords; ++k) {
            const std::string e0 = Entry(original.idx, k), e1 = Entry(idx, k);
            const double p0 = PointerOf(e0), p1 = PointerOf(e1);
            if (KeyOf(e1) != KeyOf(e0)) ++wrong;
            if (p0 < 1) {
                if (p1 != p0) ++wrong;
                continue;
            }
            const int64_t r = int64_t(p0);
            const std::string now = Record(dta, r), before = Record(original.dta, r);
            std::string marked = before;
            marked[0] = char(254);
            if (p1 == p0 && now == before) continue;
            if (p1 == -p0 && now == marked) {
                deleted.insert(r);
            } else if (p1 == -p0 && now == before) {
                // Negative pointer but unmarked record: the kill fell between the writes. It still
                // counts as deleted, because its list line must exist.
                ++ahead;
                deleted.insert(r);
            } else {
                ++wrong;
            }
        }
        // Records no entry names were not touched.
        for (int64_t r = 1; r <= kRecords + 1; ++r)
            if (!deleted.count(r) && Record(dta, r) != Record(original.dta, r)) ++wrong;
        EXPECT_EQ(wrong, 0) << "round " << round;
        EXPECT_LE(ahead, 1) << "round " << round;
        std::printf("delete round %d: killed at %lld list bytes, %zu records deleted, %d record not yet marked\n",
                    round, static_cast<long long>(killAt), deleted.size(), ahead);
        EXPECT_GT(deleted.size(), 0u);
        const std::set<int64_t> listed = Listed("CUST.DEL");
        int listedOnly = 0;
        for (int64_t r : deleted) EXPECT_TRUE(listed.count(r)) << r;
        for (int64_t r : listed) listedOnly += deleted.count(r) ? 0 : 1;
        EXPECT_LE(listedOnly, 1);
        // A deletion cut short between its writes comes back whole.
        std::set<int64_t> marked;
        for (int64_t r : deleted)
            if (uint8_t(Record(dta, r)[0]) == 254) marked.insert(r);
        // The sort must go by the mark in the data. If a deletion of record 500 was cut short, its
        // pointer of -500 becomes 500 again. Such a record is kept out of this set, since the
        // helper demands byte 254 in its members.
        SortAndExpectAgreement(marked, true);
    }
}

}  // namespace
