#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/files.h"
#include "tests/platform_files/temp_dir.h"

namespace kxtest {

using namespace kx;
namespace {

using namespace kx::plat;

// Rec(10, 3) gives "r3" followed by eight dots. A number with too many digits for the length would
// be cut, and records could then look alike.
std::string Rec(int len, int n, char tag = 'r') {
    std::string s = tag + std::to_string(n);
    s.resize(size_t(len), '.');
    return s;
}

std::string ReadRec(RecordFile& f, int64_t n, bool* ok = nullptr) {
    // Filled with a character the records do not use, so bytes that Read failed to set stand out.
    std::string buf(size_t(f.RecordLength()), '#');
    bool r = f.Read(n, buf.data());
    if (ok) *ok = r;
    return buf;
}

class RecordFileTest : public TempDirTest {};

TEST_F(RecordFileTest, WriteCloseReopenReadBack) {
    const int len = 10;
    {
        RecordFile f;
        f.Open(Path("CUST.DTA"), len, RecordFile::Create);
        for (int n = 1; n <= 50; ++n) f.Write(n, Rec(len, n).data());
        EXPECT_EQ(f.RecordCount(), 50);
        f.Close();
    }
    EXPECT_EQ(fs::file_size(dir_ / "CUST.DTA"), 500u);
    std::string disk = Slurp(Path("CUST.DTA"));
    // Record 50 starts at byte 49 * 10 = 490.
    EXPECT_EQ(disk.substr(490), Rec(len, 50));

    RecordFile f;
    f.Open(Path("cust.dta"), len, RecordFile::ReadOnly);
    EXPECT_EQ(f.RecordCount(), 50);
    EXPECT_EQ(f.ByteLength(), 500);
    // The order steps forward, jumps, goes back and repeats, so reading does not depend on going
    // in sequence.
    for (int n : {1, 2, 37, 50, 49, 1}) EXPECT_EQ(ReadRec(f, n), Rec(len, n)) << n;
}

TEST_F(RecordFileTest, ReadBeyondEndIsFalseAndBlank) {
    Put("A.DTA", Rec(8, 1) + Rec(8, 2));
    RecordFile f;
    f.Open(Path("A.DTA"), 8, RecordFile::ReadOnly);
    // Records 3 and up lie past the end, and 0 and -1 lie before the first record. They are
    // treated alike: blanks and false.
    for (int64_t n : {3, 4, 1000000, 0, -1}) {
        bool ok = true;
        EXPECT_EQ(ReadRec(f, n, &ok), std::string(8, ' ')) << n;
        EXPECT_FALSE(ok) << n;
    }
    // Starts as false so that true can come only from Read.
    bool ok = false;
    EXPECT_EQ(ReadRec(f, 2, &ok), Rec(8, 2));
    EXPECT_TRUE(ok);
}

TEST_F(RecordFileTest, PartialLastRecordIsNotARecord) {
    Put("P.DTA", Rec(10, 1) + Rec(10, 2) + "half");
    RecordFile f;
    f.Open(Path("P.DTA"), 10, RecordFile::ReadWrite);
    // 24 bytes hold two whole records of 10, and the 4 left over do not count.
    EXPECT_EQ(f.RecordCount(), 2);
    EXPECT_EQ(f.ByteLength(), 24);
    bool ok = true;
    EXPECT_EQ(ReadRec(f, 3, &ok), std::string(10, ' '));
    EXPECT_FALSE(ok);
    // Writing the record completes it.
    f.Write(3, Rec(10, 3).data());
    EXPECT_EQ(ReadRec(f, 3, &ok), Rec(10, 3));
    EXPECT_TRUE(ok);
    f.Close();
    // Record 3 starts at byte 20, so it covers "half" and leaves no trace of it.
    EXPECT_EQ(Slurp(Path("P.DTA")), Rec(10, 1) + Rec(10, 2) + Rec(10, 3));
}

TEST_F(RecordFileTest, OpenModes) {
    std::string text;
    RecordFile f;
    EXPECT_EQ(ErrorCodeOf([&] { f.Open(Path("CUST.DTA"), 10, RecordFile::ReadWrite); }, &text), errFileNotFound);
    EXPECT_NE(text.find("CUST.DTA: No such file or directory"), std::string::npos) << text;
    EXPECT_EQ(ErrorCodeOf([&] { f.Open(Path("CUST.DTA"), 10, RecordFile::ReadOnly); }), errFileNotFound);
    EXPECT_FALSE(f.IsOpen());
    // ReadWrite does not create a missing file. Create is the mode for that.
    EXPECT_FALSE(fs::exists(dir_ / "CUST.DTA"));
    EXPECT_EQ(ErrorCodeOf([&] { f.Open(dir_.string(), 10, RecordFile::ReadOnly); }), errPathAccess);
    EXPECT_EQ(ErrorCodeOf([&] { f.Open("", 10, RecordFile::ReadOnly); }), errBadFileName);

    Put("OLD.DTA", std::string(100, 'x'));
    f.Open(Path("old.dta"), 10, RecordFile::Create);
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(f.RecordCount(), 0);
    f.Close();
    EXPECT_EQ(fs::file_size(dir_ / "OLD.DTA"), 0u);  // truncated, same file (found ignoring case)
    EXPECT_FALSE(fs::exists(dir_ / "old.dta"));
}

TEST_F(RecordFileTest, PendingWritesAreSeenByReads) {
    const int len = 100;
    Put("W.DTA", [&] {
        std::string s;
        for (int n = 1; n <= 20; ++n) s += Rec(len, n);
        return s;
    }());
    RecordFile f;
    f.Open(Path("W.DTA"), len, RecordFile::ReadWrite);
    EXPECT_EQ(ReadRec(f, 3), Rec(len, 3));  // record 3 and neighbours now cached
    f.Write(3, Rec(len, 3, 'w').data());
    f.Write(5, Rec(len, 5, 'w').data());
    EXPECT_EQ(ReadRec(f, 3), Rec(len, 3, 'w'));
    EXPECT_EQ(ReadRec(f, 5), Rec(len, 5, 'w'));
    EXPECT_EQ(ReadRec(f, 4), Rec(len, 4));
    // Nothing flushed yet.
    EXPECT_EQ(Slurp(Path("W.DTA")).substr(4 * len, len), Rec(len, 5));

    // A write pending while a read fills the cache from disk must still win later.
    f.Write(15, Rec(len, 15, 'w').data());
    // Reading record 12 may bring its neighbours in from disk, among them the old record 15. The
    // pending version has to cover that copy.
    EXPECT_EQ(ReadRec(f, 12), Rec(len, 12));
    EXPECT_EQ(ReadRec(f, 15), Rec(len, 15, 'w'));
    f.Flush();
    EXPECT_EQ(ReadRec(f, 15), Rec(len, 15, 'w'));

    // Appending past the end counts at once and reads back before a flush.
    f.Write(21, Rec(len, 21, 'w').data());
    f.Write(22, Rec(len, 22, 'w').data());
    EXPECT_EQ(f.RecordCount(), 22);
    EXPECT_EQ(ReadRec(f, 22), Rec(len, 22, 'w'));
    f.Close();

    std::string disk = Slurp(Path("W.DTA"));
    // Records 21 and 22 made the file longer: 22 * 100 = 2200 bytes.
    ASSERT_EQ(disk.size(), 22u * len);
    EXPECT_EQ(disk.substr(2 * len, len), Rec(len, 3, 'w'));
    EXPECT_EQ(disk.substr(4 * len, len), Rec(len, 5, 'w'));
    EXPECT_EQ(disk.substr(14 * len, len), Rec(len, 15, 'w'));
    EXPECT_EQ(disk.substr(21 * len, len), Rec(len, 22, 'w'));
}

// A run of records in one read: what the file holds, pending writes
// included, and blanks beyond its end (a partial last record is none).
TEST_F(RecordFileTest, ReadRecordsGivesARunAndBlanksBeyondTheEnd) {
    const int len = 10;
    std::string disk;
    for (int n = 1; n <= 6; ++n) disk += Rec(len, n);
    Put("R.DTA", disk + "half");
    RecordFile f;
    f.Open(Path("R.DTA"), len, RecordFile::ReadWrite);
    f.Write(2, Rec(len, 2, 'w').data());  // pending, not yet on disk
    struct Case {
        int64_t first, count, got;
    } cases[] = {{1, 6, 6}, {2, 3, 3}, {5, 4, 2}, {7, 3, 0}, {6, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.count);
        std::string buf(size_t(c.count * len), '#');
        EXPECT_EQ(f.ReadRecords(c.first, c.count, buf.data()), c.got);
        std::string want;
        for (int64_t n = c.first; n < c.first + c.count; ++n)
            want += n > 6 ? std::string(len, ' ') : Rec(len, int(n), n == 2 ? 'w' : 'r');
        EXPECT_EQ(buf, want);
    }
    // Reads after it go on as before.
    EXPECT_EQ(ReadRec(f, 3), Rec(len, 3));
}

TEST_F(RecordFileTest, TruncateDropsRecords) {
    RecordFile f;
    f.Open(Path("T.DTA"), 4, RecordFile::Create);
    for (int n = 1; n <= 10; ++n) f.Write(n, Rec(4, n).data());
    // Record 8 has been read before the cut, so a copy of it kept in memory would show up in the
    // check below.
    EXPECT_EQ(ReadRec(f, 8), Rec(4, 8));
    f.Truncate(5);
    EXPECT_EQ(f.RecordCount(), 5);
    bool ok = true;
    ReadRec(f, 8, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadRec(f, 5), Rec(4, 5));
    f.Sync();
    // Five records of 4 bytes are left, and the sync has brought the disk to that length.
    EXPECT_EQ(fs::file_size(dir_ / "T.DTA"), 20u);
}

// Reads come from a mapping of the file; another program cutting the file
// under it must not crash the reader (touching a cut page raises SIGBUS).
// The reader then sees what the file holds: records past the new end are not
// there, the rest read as before, whichever order they are asked in.
TEST_F(RecordFileTest, FileCutUnderAReaderIsNotACrash) {
    const int len = 100;  // 400 records: ten pages, the cut leaves one
    std::string all;
    for (int n = 1; n <= 400; ++n) all += Rec(len, n);
    struct Case {
        std::vector<int64_t> before;  // read before the cut (the first maps the file)
        int64_t keep;                 // records left by the other program
        std::vector<int64_t> after;   // read after it
    };
    const Case cases[] = {
        {{1}, 10, {350, 5, 399, 10, 11, 40}},
        {{200, 3}, 30, {31, 2, 30, 400, 1}},
        {{400}, 0, {400, 1}},
        {{1, 3}, 41, {41, 42, 100, 41}},
    };
    for (const Case& c : cases) {
        Put("CUT.DTA", all);
        RecordFile reader;
        reader.Open(Path("CUT.DTA"), len, RecordFile::ReadOnly);
        for (int64_t n : c.before) EXPECT_EQ(ReadRec(reader, n), Rec(len, int(n))) << n;
        {
            RecordFile other;
            other.Open(Path("CUT.DTA"), len, RecordFile::ReadWrite);
            other.Truncate(c.keep);
            other.Close();
        }
        for (int64_t n : c.after) {
            bool ok = false;
            const std::string got = ReadRec(reader, n, &ok);
            // A record in the last page left may still read from that page
            // (zeros past the end, as the system shows them) or from the file.
            if (n > c.keep && (n - 1) * len / 4096 == (c.keep * len) / 4096 && c.keep * len % 4096 != 0) continue;
            EXPECT_EQ(ok, n <= c.keep) << "keep " << c.keep << " record " << n;
            EXPECT_EQ(got, n <= c.keep ? Rec(len, int(n)) : std::string(size_t(len), ' '))
                << "keep " << c.keep << " record " << n;
        }
    }
}

// The guard takes only the faults of cut mappings: any other bus error still
// ends the program.
TEST_F(RecordFileTest, OtherBusErrorsStillEndTheProgram) {
    Put("B.DTA", Rec(10, 1) + Rec(10, 2));
    RecordFile f;
    f.Open(Path("B.DTA"), 10, RecordFile::ReadOnly);
    EXPECT_EQ(ReadRec(f, 2), Rec(10, 2));  // mapped: the guard is in place
    EXPECT_DEATH(::raise(SIGBUS), "");
}

// A walk looks ahead through Peek and Prefetch: they show the mapped file
// and never count as reads (the buffered reads that follow stay right).
TEST_F(RecordFileTest, PeekShowsTheMappedRecords) {
    Put("K.DTA", Rec(10, 1) + Rec(10, 2) + Rec(10, 3));
    RecordFile f;
    f.Open(Path("K.DTA"), 10, RecordFile::ReadWrite);
    EXPECT_EQ(f.Peek(2), nullptr);  // nothing mapped before the first read
    EXPECT_EQ(ReadRec(f, 1), Rec(10, 1));
    ASSERT_NE(f.Peek(3), nullptr);
    EXPECT_EQ(std::string(f.Peek(3), 10), Rec(10, 3));
    for (int64_t n : {0, 4, -1}) EXPECT_EQ(f.Peek(n), nullptr) << n;
    f.Prefetch(2);
    f.Prefetch(99);  // beyond the file: nothing
    f.Write(4, Rec(10, 4, 'w').data());  // past the mapping: read from the file
    EXPECT_EQ(ReadRec(f, 4), Rec(10, 4, 'w'));
    f.Write(2, Rec(10, 2, 'w').data());
    EXPECT_EQ(ReadRec(f, 2), Rec(10, 2, 'w'));
    f.Flush();
    EXPECT_EQ(std::string(f.Peek(2), 10), Rec(10, 2, 'w'));  // the mapping is the file
}

// Every read, write, walk, flush and reopen is checked against a plain copy
// of the file kept in memory; records of 1000 bytes make the walks cross the
// read-ahead and gather boundaries many times.
TEST_F(RecordFileTest, MixedAccessMatchesModel) {
    const int len = 1000;
    std::vector<std::string> model;
    // The fixed seed gives the same run each time, so a failure can be repeated.
    std::mt19937 rng(12345);
    auto pick = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    RecordFile f;
    f.Open(Path("M.DTA"), len, RecordFile::Create);
    auto put = [&](int64_t n, char tag) {
        std::string r = Rec(len, int(n), tag);
        f.Write(n, r.data());
        // Records skipped by a write past the end read as zero bytes, not blanks, so the model
        // fills the gap the same way.
        if (int64_t(model.size()) < n) model.resize(size_t(n), std::string(size_t(len), '\0'));
        model[size_t(n - 1)] = r;
    };
    // A failed ASSERT leaves just this lambda, not the test, which is why the loop looks at
    // HasFatalFailure after each step.
    auto check = [&](int64_t n) {
        bool ok = false;
        std::string got = ReadRec(f, n, &ok);
        if (n >= 1 && n <= int64_t(model.size())) {
            ASSERT_TRUE(ok) << n;
            ASSERT_EQ(got, model[size_t(n - 1)]) << n;
        } else {
            ASSERT_FALSE(ok) << n;
            ASSERT_EQ(got, std::string(size_t(len), ' ')) << n;
        }
    };
    for (int n = 1; n <= 600; ++n) put(n, 'a');
    for (int step = 0; step < 3000; ++step) {
        int64_t count = int64_t(model.size());
        char tag = char('b' + step % 20);
        switch (pick(0, 9)) {
            case 0: check(pick(1, count + 3)); break;
            case 1: put(pick(1, count + 1), tag); break;
            case 2: put(count + pick(2, 5), tag); break;  // leaves a hole of zero bytes
            case 3: {
                int64_t from = pick(1, count), k = pick(1, 400);
                // The walk may run past the end, where check expects false and blanks.
                for (int64_t n = from; n < from + k; ++n) check(n);
                break;
            }
            case 4: {
                int64_t from = pick(1, count), k = pick(1, 400);
                // Walking down makes a cache that reads ahead work against its usual direction.
                for (int64_t n = from; n > from - k && n >= 1; --n) check(n);
                break;
            }
            case 5: {
                int64_t from = pick(1, count), k = pick(1, 400);
                for (int64_t n = from; n < from + k; ++n) {
                    check(n);
                    // Writing the record just read mixes pending writes with cached data, and the
                    // walk can carry on past the old end and make the file longer.
                    put(n, tag);
                }
                break;
            }
            case 6: {
                int64_t from = pick(1, count + 1), k = pick(1, 400);
                for (int64_t n = from; n < from + k; ++n) put(n, tag);
                break;
            }
            case 7: f.Flush(); break;
            case 8:
                // Reopening makes the following reads depend on what really reached the disk.
                if (step % 5 == 0) {
                    f.Close();
                    f.Open(Path("M.DTA"), len, RecordFile::ReadWrite);
                } else if (step % 7 == 0 && count > 100) {
                    // At least 101 records minus at most 50 leaves 51 or more, so the file does
                    // not become empty and pick(1, count) keeps a valid range.
                    int64_t keep = count - pick(0, 50);
                    f.Truncate(keep);
                    model.resize(size_t(keep));
                }
                break;
            default: ASSERT_EQ(f.RecordCount(), count); break;
        }
        if (HasFatalFailure()) return;
    }
    f.Close();
    std::string expected;
    for (const auto& r : model) expected += r;
    // Compared as a plain truth value, so a mismatch does not print both files, which are hundreds
    // of kilobytes or more.
    EXPECT_TRUE(Slurp(Path("M.DTA")) == expected);
}

TEST_F(RecordFileTest, WriteToReadOnlyFileIsPermissionDenied) {
    Put("R.DTA", Rec(10, 1));
    RecordFile f;
    f.Open(Path("R.DTA"), 10, RecordFile::ReadOnly);
    // The refusal comes from Write itself, not later from a flush.
    EXPECT_EQ(ErrorCodeOf([&] { f.Write(1, Rec(10, 9).data()); }), errPermissionDenied);
    EXPECT_EQ(ErrorCodeOf([&] { f.Truncate(0); }), errPermissionDenied);
    f.Close();
    EXPECT_EQ(Slurp(Path("R.DTA")), Rec(10, 1));
}

TEST_F(RecordFileTest, FullDiskIsReportedAtFlushAndClose) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    RecordFile f;
    f.Open("/dev/full", 10, RecordFile::ReadWrite);
    // This succeeds because the record is just held in memory. The device refuses it at the flush.
    f.Write(1, Rec(10, 1).data());
    std::string text;
    EXPECT_EQ(ErrorCodeOf([&] { f.Flush(); }, &text), errDiskFull);
    EXPECT_NE(text.find("/dev/full: No space left on device"), std::string::npos) << text;

    // A fresh pending write gives Close something to flush, so that Close is the call that fails.
    f.Write(1, Rec(10, 1).data());
    EXPECT_EQ(ErrorCodeOf([&] { f.Close(); }), errDiskFull);
    EXPECT_FALSE(f.IsOpen());  // closed all the same
}

// A write that the system takes only in part (the file size limit stands in
// for a disk that fills up mid-write) must fail with 61, not pass as done.
[[noreturn]] void WriteUnderSizeLimit(const std::string& path) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim;
    // Room for ten records of 100 bytes and half of the eleventh. The signal is ignored above
    // because by default it would end the process before write could report anything.
    lim.rlim_cur = lim.rlim_max = 1050;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    RecordFile f;
    f.Open(path, 100, RecordFile::Create);
    for (int n = 1; n <= 20; ++n) f.Write(n, Rec(100, n).data());
    // The exit code is 0 for the expected error. Other codes map to 10 and up, so no error at all
    // gives 10 and cannot pass for success.
    int code = ErrorCodeOf([&] { f.Close(); });
    ::_exit(code == errDiskFull ? 0 : 10 + code % 200);
}

TEST_F(RecordFileTest, ShortWriteIsDiskFull) {
    std::string path = Path("S.DTA");
    // The function runs in a child process, so the lowered limit and the ignored signal do not
    // affect the other tests.
    EXPECT_EXIT(WriteUnderSizeLimit(path), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(fs::file_size(path), 1050u);  // what did go out, and nothing claimed beyond it
}

// Held writes land in record order, neighbours and near neighbours in one
// span (the records between written back as the disk has them): a random
// set of rewrites, some twice, a few past the end, gives exactly the file a
// record-by-record write gives; reads see the held bytes before the flush.
TEST_F(RecordFileTest, HeldWritesLandAsWrittenOneByOne) {
    const int len = 37;
    const int64_t n = 3000;
    std::mt19937 random(5);
    std::vector<std::string> expect(size_t(n + 40));
    {
        RecordFile f;
        f.Open(Path("H.DTA"), len, RecordFile::Create);
        for (int64_t k = 1; k <= n; ++k) f.Write(k, (expect[size_t(k)] = Rec(len, int(k))).data());
        f.Close();
    }
    RecordFile f;
    f.Open(Path("H.DTA"), len, RecordFile::ReadWrite);
    f.HoldWrites(true);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 400; ++i) {
            // Scattered, clustered and appended records.
            int64_t k = i % 3 == 0 ? std::uniform_int_distribution<int64_t>(1, n)(random)
                                   : i % 3 == 1 ? 1000 + std::uniform_int_distribution<int64_t>(0, 60)(random)
                                                : n + 1 + std::uniform_int_distribution<int64_t>(0, 5)(random);
            expect[size_t(k)] = Rec(len, int(k), char('a' + round));
            f.Write(k, expect[size_t(k)].data());
            EXPECT_EQ(ReadRec(f, k), expect[size_t(k)]);
        }
        f.Flush();
    }
    // Neighbours held out of order: 3001..3004 written 1, 3, 2, 4.
    for (int64_t k : {n + 1, n + 3, n + 2, n + 4}) {
        expect[size_t(k)] = Rec(len, int(k), 'z');
        f.Write(k, expect[size_t(k)].data());
    }
    f.HoldWrites(false);
    f.Close();
    const std::string bytes = Slurp(Path("H.DTA"));
    std::string want;
    for (int64_t k = 1; k < int64_t(expect.size()) && !expect[size_t(k)].empty(); ++k) want += expect[size_t(k)];
    EXPECT_TRUE(bytes == want) << bytes.size() << " bytes, " << want.size() << " expected";
}

}  // namespace
}  // namespace kxtest
