/*
 * Checks the database file layer with GoogleTest: the change journal that undoes interrupted runs,
 * the text header, the record pointers and key parts, and the data and index files read directly
 * or through the common area. Most cases write small files into a temporary directory, drive the
 * library over them, then compare the bytes on disk or the exact error text and code. The helpers
 * at the top build layouts in memory, print bytes as hex and turn a thrown error into a string.
 * SmallDb builds a three-field database on disk, closes it, and leaves each test to reopen it as
 * it needs. CommonAreaDb builds on that and also fills the global common area, which has to be
 * saved before and restored after each test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "common/db/records.h"
#include "platform/errors.h"
#include "program_runner.h"

namespace {

using kx::DataFile;
using kx::DbLayout;
using kx::FieldDef;
using kx::IndexFile;
using kx::plat::RecordFile;
using kxtest::ReadFile;
using kxtest::TempDir;
using kxtest::WriteFile;

// Checks nothing, so tests can describe fields that the header code must refuse, such as a key
// wider than its field. The name goes through FieldName12, which holds it to 12 characters; a test
// that needs a longer name has to assign it afterwards.
FieldDef Field(const std::string& name, int length, int key, int type = 1, int decimals = 0,
               const std::string& formula = "") {
    FieldDef f;
    f.name = kx::FieldName12(name);
    f.length = length;
    f.keyWidth = key;
    f.type = type;
    f.decimals = decimals;
    f.formula = formula;
    return f;
}

DbLayout Layout(std::vector<FieldDef> fields, int pointerWidth) {
    DbLayout l;
    // Field numbers start at 1, so element 0 is an unused filler. Without it the first field would
    // be taken for the filler and its length would be lost.
    l.fields.push_back(FieldDef{});
    for (auto& f : fields) l.fields.push_back(f);
    l.pointerWidth = pointerWidth;
    // Must come last, since the lengths and offsets are derived from the fields and the pointer
    // width set above.
    l.Compute();
    return l;
}

// Three fields of lengths 10, 5, 8 with key widths 4, 0, 8; the third numeric.
DbLayout Small(int pointerWidth) {
    // One status byte follows the fields, so a data record takes 10 + 5 + 8 + 1 = 24 bytes. An
    // index entry is the key widths plus the pointer: 4 + 0 + 8 + 2 = 14 bytes, or 16 with a
    // 4-byte pointer. Most offsets in the tests below follow from these numbers.
    return Layout({Field("NAME", 10, 4), Field("STATE", 5, 0), Field("AMOUNT", 8, 8, 5, 2)}, pointerWidth);
}

std::string Hex(std::string_view s) {
    std::string out;
    static const char* h = "0123456789ABCDEF";
    // The bytes are taken as unsigned, because a negative char shifted right would index in front
    // of the digit table. A byte FE gives 15 and 14, hence "FE".
    for (unsigned char c : s) {
        if (!out.empty()) out += ' ';
        out += h[c >> 4];
        out += h[c & 15];
    }
    return out;
}

// Runs f and hands back the text of the SuiteError it throws, so that one comparison checks both
// that it failed and why. Other exception types pass through and fail the test. When nothing is
// thrown, code keeps its old value, which is why callers set it to 0 first.
template <class F>
std::string ErrorOf(F&& f, int* code = nullptr) {
    try {
        f();
    } catch (const kx::SuiteError& e) {
        if (code) *code = e.code();
        return e.what();
    }
    return "(no error)";
}

// --- layout, header ----------------------------------------------------------

// count records of len bytes, each "record N" padded with a letter of its own.
std::string NumberedRecords(int len, int count) {
    std::string out;
    for (int n = 1; n <= count; ++n) {
        std::string r = "record " + std::to_string(n);
        // Fills up to len with a letter that depends on n: record 1 at length 100 is "record 1"
        // and 92 times 'b', record 26 is padded with 'a'. Neighbouring records therefore differ
        // over their whole padding, and an image put back in the wrong place shows up.
        r.resize(size_t(len), char('a' + n % 26));
        out += r;
    }
    return out;
}

// The journal's check: the common CRC-32, the same whatever the length
// (the eight-byte steps and the bytes after them) and when continued.
TEST(Journal, Crc32IsTheCommonOne) {
    EXPECT_EQ(kx::Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(kx::Crc32("", 0), 0u);
    const std::string text = "The quick brown fox jumps over the lazy dog";
    EXPECT_EQ(kx::Crc32(text.data(), text.size()), 0x414FA339u);
    // The checksum of the first part is passed as the starting value for the rest. The cuts at 0
    // and at the full length cover an empty first and an empty second part.
    for (size_t cut = 0; cut <= text.size(); ++cut)
        EXPECT_EQ(kx::Crc32(text.data() + cut, text.size() - cut, kx::Crc32(text.data(), cut)), 0x414FA339u) << cut;
}

// A batch's images past the journal's write piece (1 MiB) reach the file
// before the batch commits; a run given up, or killed, then still gets its
// data back byte for byte, whether it is rolled back at once or at the next
// open, and the images of a batch never written restore nothing wrong.
TEST(Journal, ImagesPastOneWritePieceRollBackExactly) {
    constexpr int kLen = 100, kRecords = 60000;
    std::string original = NumberedRecords(kLen, kRecords);
    original += "torn";  // a partial last record is kept as well
    for (const bool atOnce : {true, false}) {
        TempDir dir("jnl");
        const std::string base = dir.Path("DB");
        WriteFile(kx::DataPathOf(base), original);
        {
            RecordFile data;
            // The file is 6,000,004 bytes long here, not a whole number of records. RecordFile
            // opens it all the same, whereas DataFile refuses such a length.
            data.Open(kx::DataPathOf(base), kLen, RecordFile::ReadWrite);
            kx::ChangeJournal j;
            j.Begin(base, kx::ChangeKind::Replace, &data, nullptr);
            const std::string changed(size_t(kLen), 'X');
            // A committed batch of 1.9 MB of images, then a held one of as much.
            for (int n = 1; n <= kRecords / 2; n += 2) {
                // Protect has to come before Write: it saves what the record holds now, and after
                // the write that would already be the changed content. Without the new content as
                // a third argument it saves the whole record.
                j.Protect(data, n);
                data.Write(n, changed.data());
            }
            j.CommitBatch();
            // Taken right after the commit, as the baseline for measuring how much the second
            // batch adds on its own.
            const int64_t committed = kx::plat::FileLength(kx::JournalPathOf(base));
            // Touches even records from 30000 up, while the first batch took odd ones up to 29999.
            // No record is in both batches, so this test depends on the amount of images and not
            // on the order of undoing them.
            for (int n = kRecords / 2; n <= kRecords; n += 2) {
                j.Protect(data, n);
                data.Write(n, changed.data());
            }
            // No commit has happened since the baseline, so growth of at least 1 MiB shows that
            // the held batch's images went to the journal file by themselves.
            EXPECT_GE(kx::plat::FileLength(kx::JournalPathOf(base)), committed + (1 << 20));
            if (atOnce) {
                j.Rollback();
                EXPECT_FALSE(kx::plat::FileExists(kx::JournalPathOf(base)));
            } else {
                // Stands in for a killed run: the journal stays on disk with its batch open, for
                // RecoverDatabase to find.
                j.Abandon();
            }
            data.Close();
        }
        if (!atOnce) {
            // Makes sure there is something to undo. If the data file were still equal to the
            // original here, the final comparison would hold without any recovery.
            EXPECT_NE(ReadFile(kx::DataPathOf(base)), original);
            EXPECT_TRUE(kx::RecoverDatabase(base));
        }
        EXPECT_EQ(ReadFile(kx::DataPathOf(base)), original) << atOnce;
    }
}

// Writes saved as the bytes they change: records changed twice (in one batch
// and across batches, over overlapping bytes, after a whole image too) come
// back as they were at the start, and a torn last images record (its batch
// never written) ends the list without spoiling the batches before it.
TEST(Journal, ChangedBytesRollBackToTheFirstState) {
    constexpr int kLen = 100, kRecords = 3000;
    const std::string original = NumberedRecords(kLen, kRecords);
    // Replaces count bytes at offset at of record n by c. The record is read first so that the
    // rest of it stays as it is, and the new content is given to Protect, which can then save just
    // the bytes that differ. As before, Protect runs ahead of Write.
    auto change = [](RecordFile& data, kx::ChangeJournal& j, int n, int at, int count, char c) {
        std::string r(size_t(kLen), ' ');
        data.Read(n, r.data());
        r.replace(size_t(at), size_t(count), size_t(count), c);
        j.Protect(data, n, r.data());
        data.Write(n, r.data());
    };
    for (const bool tornLast : {false, true}) {
        TempDir dir("jnl");
        const std::string base = dir.Path("DB");
        WriteFile(kx::DataPathOf(base), original);
        {
            RecordFile data;
            data.Open(kx::DataPathOf(base), kLen, RecordFile::ReadWrite);
            kx::ChangeJournal j;
            j.Begin(base, kx::ChangeKind::Replace, &data, nullptr);
            for (int n = 1; n <= 2000; ++n) change(data, j, n, 10, 10, 'A');
            // 'A' covers bytes 10 to 19 and 'B' covers 15 to 30, so for every seventh record the
            // second image holds 'A' in bytes 15 to 19. The original comes back only if the older
            // image has the last word there.
            for (int n = 1; n <= 2000; n += 7) change(data, j, n, 15, 16, 'B');  // the same batch
            // Saves record 2500 whole, and the next line changes five bytes of it, so both kinds
            // of image exist for one record within one batch.
            j.Protect(data, 2500);
            change(data, j, 2500, 0, 5, 'W');
            j.CommitBatch();
            // 2000 + 286 images of 10 and 16 bytes, not 2286 whole records.
            EXPECT_LT(kx::plat::FileLength(kx::JournalPathOf(base)), 60000);
            // Bytes 5 to 24 overlap both earlier changes, now from a later batch. These images
            // hold 'A' and 'B' bytes, so this batch has to be undone before the first one.
            for (int n = 1; n <= 2000; n += 3) change(data, j, n, 5, 20, 'C');
            change(data, j, 2500, 50, 5, 'V');
            change(data, j, kRecords, 0, 1, '~');
            if (tornLast) {
                // Puts the images into the journal without finishing the batch, so that there is a
                // last images record to cut short.
                j.CommitImages();
                kx::plat::ByteFile jf;
                jf.Open(kx::JournalPathOf(base), kx::plat::ByteFile::ReadWrite);
                // Losing three bytes leaves the last images record incomplete. Recovery has to
                // stop at it and still undo the committed batch. The original can come back only
                // because the data of this second batch has not reached the file, as its images
                // can no longer be relied on.
                jf.Truncate(jf.Length() - 3);
                jf.Close();
            } else {
                j.CommitBatch();
            }
            j.Abandon();
            data.Close();
        }
        EXPECT_NE(ReadFile(kx::DataPathOf(base)), original);
        // True means that a journal was found and the data was put back.
        EXPECT_TRUE(kx::RecoverDatabase(base));
        EXPECT_EQ(ReadFile(kx::DataPathOf(base)), original) << tornLast;
    }
}

// A pair of journals (one run over two databases), cut short after the
// second is prepared: with the first complete, the second stands (also when
// a later run replaces the first's journal before the second is opened);
// with the first not complete, both go back.
TEST(Journal, APairIsBothBeforeOrBothAfter) {
    constexpr int kLen = 10;
    const std::string original(size_t(kLen) * 20, 'o');
    const std::string changed(size_t(kLen), 'c');
    enum Cut { FirstIncomplete, FirstComplete, FirstReplaced };
    for (const Cut cut : {FirstIncomplete, FirstComplete, FirstReplaced}) {
        TempDir dir("pair");
        const std::string a = dir.Path("A"), b = dir.Path("B");
        WriteFile(kx::DataPathOf(a), original);
        WriteFile(kx::DataPathOf(b), original);
        {
            RecordFile fa, fb;
            fa.Open(kx::DataPathOf(a), kLen, RecordFile::ReadWrite);
            fb.Open(kx::DataPathOf(b), kLen, RecordFile::ReadWrite);
            // Each partner entry names the other database. Both carry the same number, 77, and the
            // flag differs between the two sides.
            const kx::JournalPartner toB{b, 77, false}, toA{a, 77, true};
            kx::ChangeJournal ja, jb;
            ja.Begin(a, kx::ChangeKind::DuplicatesBetween, &fa, nullptr, &toB);
            jb.Begin(b, kx::ChangeKind::DuplicatesBetween, &fb, nullptr, &toA);
            for (auto [j, f] : {std::pair{&ja, &fa}, std::pair{&jb, &fb}}) {
                j->Protect(*f, 3, changed.data());
                f->Write(3, changed.data());
            }
            // The second journal is prepared before the first completes, so from here on the
            // completion of A decides for both databases. In the other order, a stop in between
            // could leave A changed for good with B not ready to follow.
            jb.Prepare(1);
            if (cut != FirstIncomplete) ja.Complete(1);
            // Both journals are left on disk as a stopped run would leave them. B never gets a
            // Complete of its own in any of the three cases.
            ja.Abandon();
            jb.Abandon();
        }
        if (cut == FirstReplaced) {
            // The next run on A; B has not been opened since.
            RecordFile fa;
            fa.Open(kx::DataPathOf(a), kLen, RecordFile::ReadWrite);
            kx::ChangeJournal next;
            next.Begin(a, kx::ChangeKind::Delete, &fa, nullptr);
            // This run changes no record, so A keeps the content that the comparison below
            // expects. Its effect is that A's journal no longer describes the paired run.
            next.Complete(0);
        }
        const bool after = cut != FirstIncomplete;
        // B is recovered first, while A has not been recovered yet, so B's outcome cannot lean on
        // A having been put right. When both go back, both calls return true: recovering B leaves
        // A's own rollback to the call for A.
        EXPECT_EQ(kx::RecoverDatabase(b), !after) << cut;
        EXPECT_EQ(kx::RecoverDatabase(a), !after) << cut;
        std::string expected = original;
        // Record 3 of a file with 10-byte records starts at byte (3 - 1) x 10 = 20.
        if (after) expected.replace(20, size_t(kLen), changed);
        EXPECT_EQ(ReadFile(kx::DataPathOf(a)), expected) << cut;
        EXPECT_EQ(ReadFile(kx::DataPathOf(b)), expected) << cut;
        // A second recovery finds nothing left to undo, so the first one settled the matter for B.
        EXPECT_FALSE(kx::RecoverDatabase(b)) << cut;
    }
}

TEST(Layout, OffsetsAndLengths) {
    DbLayout l = Small(2);
    EXPECT_EQ(l.dataRecordLength, 24);
    EXPECT_EQ(l.indexRecordLength, 14);
    EXPECT_EQ(l.KeyLength(), 12);
    EXPECT_EQ(l.fieldOffset, (std::vector<int>{0, 0, 10, 15}));
    // STATE has key width 0 and takes no room in the key, so it shares offset 4 with AMOUNT.
    // Element 0 belongs to the filler field.
    EXPECT_EQ(l.keyOffset, (std::vector<int>{0, 0, 4, 4}));
    EXPECT_EQ(Small(4).indexRecordLength, 16);
}

TEST(Layout, PageCountsAndScreenRows) {
    struct Case {
        int n;
        std::vector<int> pages;
    } cases[] = {{1, {1, 0, 0, 0, 0, 0}},      {20, {20, 0, 0, 0, 0, 0}},    {21, {20, 1, 0, 0, 0, 0}},
                 {40, {20, 20, 0, 0, 0, 0}},   {45, {20, 20, 5, 0, 0, 0}},   {119, {20, 20, 20, 20, 20, 19}},
                 {120, {20, 20, 20, 20, 20, 20}}};
    for (const Case& c : cases) {
        // Left uninitialised on purpose of the check: PageCounts gets no size, so it must fill all
        // six entries, the zeros for unused pages included.
        int out[6];
        kx::PageCounts(c.n, out);
        EXPECT_EQ(std::vector<int>(out, out + 6), c.pages) << c.n;
    }
    // Pages hold 20 fields and the first one stands on row 3, so the row is (n - 1) % 20 + 3.
    // Field 20 gives 22 and field 21 starts again at 3.
    EXPECT_EQ(kx::ScreenRowOf(1), 3);
    EXPECT_EQ(kx::ScreenRowOf(19), 21);
    EXPECT_EQ(kx::ScreenRowOf(20), 22);
    EXPECT_EQ(kx::ScreenRowOf(21), 3);
    EXPECT_EQ(kx::ScreenRowOf(120), 22);
}

TEST(Header, IntegerLines) {
    // Each number is followed by a blank, and one that is not negative also has a blank in front,
    // where a minus sign would stand. Two numbers therefore have two blanks between them, but "-7"
    // starts the line directly.
    EXPECT_EQ(kx::IntegerLine({12, 2}), " 12  2 ");
    EXPECT_EQ(kx::IntegerLine({-7, 0, 250}), "-7  0  250 ");
    std::vector<int> v;
    // Blanks, tabs and commas separate in any mixture, and a run of them counts as one: ",," does
    // not produce an empty number. The same vector is used each time, so the parser must replace
    // its content and not add to it.
    for (const char* ok : {" 12  2 ", "12,2", "12 , 2", "\t12,,  2,", "+12 2"}) {
        ASSERT_TRUE(kx::ParseIntegerLine(ok, v)) << ok;
        EXPECT_EQ(v, (std::vector<int>{12, 2})) << ok;
    }
    ASSERT_TRUE(kx::ParseIntegerLine("-7 -0", v));
    EXPECT_EQ(v, (std::vector<int>{-7, 0}));
    // A sign is accepted only in front of digits and does not separate numbers, which rules out
    // "12-3", "--1" and a lone "-". 99999999999 does not fit an int and is refused rather than
    // cut.
    for (const char* bad : {"12 x", "1.5", "--1", "12-3", "99999999999", "-"})
        EXPECT_FALSE(kx::ParseIntegerLine(bad, v)) << bad;
}

TEST(Header, WrittenByteForByte) {
    TempDir dir;
    const std::string path = dir.Path("T.HDR");
    std::vector<FieldDef> fields = {FieldDef{}, Field("CUSTOMERNAMELONG", 20, 6), Field("AMOUNT", 10, 0, 5, 2, "PRICE * QTY")};
    // Field has already shortened the name to 12 characters, so the long one is assigned again to
    // reach the cut made on writing.
    fields[1].name = "CUSTOMERNAMELONG";  // as held: cut on writing
    fields[2].row = 9;                   // positions are the entry screen's, not the caller's
    kx::WriteHeader(path, fields, 2);
    // After the signature come the field count with the pointer width, then the six page counts.
    // Each field then takes four lines: name padded to 12, screen row and column, the four
    // numbers, and the formula. The formula line is written even when empty, because the reader
    // counts on four lines per field.
    EXPECT_EQ(ReadFile(path),
              "KESTRIX 4.0\r\n"
              " 2  2 \r\n"
              " 2  0  0  0  0  0 \r\n"
              "CUSTOMERNAME\r\n"
              " 3  1 \r\n"
              " 20  6  1  0 \r\n"
              "\r\n"
              "AMOUNT      \r\n"
              " 4  1 \r\n"
              " 10  0  5  2 \r\n"
              "PRICE * QTY\r\n");
}

TEST(Header, TwentyFirstFieldStartsPageTwo) {
    TempDir dir;
    std::vector<FieldDef> fields(1);
    for (int i = 1; i <= 21; ++i) fields.push_back(Field("F" + std::to_string(i), 1, 0));
    kx::WriteHeader(dir.Path("T.HDR"), fields, 4);
    DbLayout l = kx::ReadHeader(dir.Path("T.HDR"));
    EXPECT_EQ(std::vector<int>(l.pageCounts, l.pageCounts + 6), (std::vector<int>{20, 1, 0, 0, 0, 0}));
    EXPECT_EQ(l.fields[20].row, 22);
    EXPECT_EQ(l.fields[21].row, 3);
    EXPECT_EQ(l.pointerWidth, 4);
    // 21 fields of one byte and the status byte make 22. With no key fields an index entry is
    // nothing but its 4-byte pointer.
    EXPECT_EQ(l.dataRecordLength, 22);
    EXPECT_EQ(l.indexRecordLength, 4);
}

TEST(Header, ReadAcceptsLooseSeparatorsAndFixesNames) {
    TempDir dir;
    const std::string path = dir.Path("T.HDR");
    WriteFile(path,
               "KESTRIX 4.0,whatever\r\n"
               "3,2\r\n"
               "3 0 0 0 0 0\r\n"
               "A_NAME_LONGER_THAN_12\r\n"
               "  3 ,  1\r\n"
               "10,4,1,0\r\n"
               "\r\n"
               "ST\n"  // a bare LF line end is read too
               " 4  1 \r\n"
               " 5  0  1  0 \r\n"
               "\r\n"
               "AMOUNT\r\n"
               " 5  1 \r\n"
               " 8  8  5  2 \r\n"
               "IF AMOUNT > 0 THEN 1 ELSE 2\r\n");
    // The header above also has text after a comma on the signature line, page counts without
    // padding and a field name that is too long. Names come back as exactly 12 characters, cut or
    // filled with blanks, and the record lengths are computed again from the fields.
    DbLayout l = kx::ReadHeader(path);
    ASSERT_EQ(l.FieldCount(), 3);
    EXPECT_EQ(l.fields[1].name, "A_NAME_LONGE");
    EXPECT_EQ(l.fields[2].name, "ST          ");
    EXPECT_EQ(l.fields[2].row, 4);
    EXPECT_EQ(l.fields[3].type, 5);
    EXPECT_EQ(l.fields[3].decimals, 2);
    EXPECT_EQ(l.fields[3].formula, "IF AMOUNT > 0 THEN 1 ELSE 2");
    EXPECT_EQ(l.dataRecordLength, 24);
    EXPECT_EQ(l.indexRecordLength, 14);
}

TEST(Header, MalformedHeaders) {
    // A valid start that ends after field 1's position line. Cases that append to it put their
    // fault in the header's sixth line, the one with length, key width, type and decimals, and the
    // expected messages name that line.
    const std::string good1 = "KESTRIX 4.0\r\n 1  2 \r\n 1  0  0  0  0  0 \r\nNAME\r\n 3  1 \r\n";
    struct Case {
        std::string content;
        std::string message;  // exact when it is the signature/early-end text
    } cases[] = {
        {"", "not in correct format"},
        {"KESTRIX 3.0\r\n 1  2 \r\n", "not in correct format"},
        {"kestrix 4.0\r\n 1  2 \r\n", "not in correct format"},
        {"KESTRIX 4.0\r\n", "not in correct format"},
        {"KESTRIX 4.0\r\n 1  2 \r\n", "not in correct format"},
        {good1, "not in correct format"},                                   // ends inside field 1
        {good1 + " 10  0  1  0 \r\n", "not in correct format"},             // formula line missing
        {"KESTRIX 4.0\r\n 2  2 \r\n 2 0 0 0 0 0\r\nA\r\n 3 1\r\n 1 0 1 0\r\n\r\n", "not in correct format"},
        {"KESTRIX 4.0\r\n 0  2 \r\n", "line 2: field count 0 is outside 1..120"},
        {"KESTRIX 4.0\r\n 121  2 \r\n", "line 2: field count 121 is outside 1..120"},
        {"KESTRIX 4.0\r\n 1  3 \r\n", "line 2: record pointer width 3 is not 2 or 4"},
        {"KESTRIX 4.0\r\n 1 \r\n", "line 2: expected 2 integers (field count, pointer width)"},
        {"KESTRIX 4.0\r\n 1  2 \r\n 1  0 \r\n", "line 3: expected 6 integers (page counts)"},
        {good1 + " 0  0  1  0 \r\n\r\n", "line 6: field 1: length 0 is outside 1..250"},
        {good1 + " 251  0  1  0 \r\n\r\n", "line 6: field 1: length 251 is outside 1..250"},
        {good1 + " 10  11  1  0 \r\n\r\n", "line 6: field 1: key width 11 is outside 0..10"},
        {good1 + " 10 -1  1  0 \r\n\r\n", "line 6: field 1: key width -1 is outside 0..10"},
        {good1 + " 10  x  1  0 \r\n\r\n", "line 6: expected 4 integers (length, key width, type, decimals)"},
        {good1 + " 10  0  5 -3 \r\n\r\n", "line 6: field 1: decimals -3 is outside 0..10"},
        {good1 + " 10  0  5  11 \r\n\r\n", "line 6: field 1: decimals 11 is outside 0..10"},
        {good1 + " 10  0  5  2147483647 \r\n\r\n", "line 6: field 1: decimals 2147483647 is outside 0..10"},
        {"KESTRIX 4.0\r\n 1  2 \r\n 1  0  0  0  0  0 \r\nNAME\r\n row 3\r\n", "line 5: expected 2 integers (screen row, column)"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        WriteFile(dir.Path("BAD.HDR"), c.content);
        // Reset for every case, since an earlier case would otherwise leave errBadFormat behind
        // and hide one that throws nothing.
        int code = 0;
        EXPECT_EQ(ErrorOf([&] { kx::ReadHeader(dir.Path("BAD.HDR")); }, &code), c.message) << c.content;
        EXPECT_EQ(code, kx::errBadFormat) << c.content;
    }
    int code = 0;
    ErrorOf([&] { kx::ReadHeader(dir.Path("MISSING.HDR")); }, &code);
    // A missing file has a code of its own, so callers can tell it from a damaged header.
    EXPECT_EQ(code, kx::errFileNotFound);
    // As many places as the field is long is the most there is.
    WriteFile(dir.Path("ALL.HDR"), good1 + " 10  0  5  10 \r\n\r\n");
    EXPECT_EQ(kx::ReadHeader(dir.Path("ALL.HDR")).fields[1].decimals, 10);
}

TEST(Header, WriteRefusesLayoutsItCouldNotReadBack) {
    TempDir dir;
    int code = 0;
    EXPECT_EQ(ErrorOf([&] { kx::WriteHeader(dir.Path("T.HDR"), Small(3)); }, &code),
              "record pointer width 3 is not 2 or 4");
    EXPECT_EQ(code, kx::errBadFormat);
    EXPECT_EQ(ErrorOf([&] { kx::WriteHeader(dir.Path("T.HDR"), Layout({Field("A", 4, 5)}, 2)); }),
              "field 1: key width 5 is outside 0..4");
    // The limit for decimals is the field's own length, here 4, just as it is for the key width.
    auto decimals = Field("N", 4, 4);
    decimals.decimals = 5;
    EXPECT_EQ(ErrorOf([&] { kx::WriteHeader(dir.Path("T.HDR"), Layout({decimals}, 2)); }),
              "field 1: decimals 5 is outside 0..4");
    // None of the refused calls left a file behind, so the layout is checked before the file is
    // created. An existing header would likewise not be emptied by a bad layout.
    EXPECT_FALSE(kx::plat::FileExists(dir.Path("T.HDR")));
}

TEST(Header, PathsOfTheThreeFiles) {
    EXPECT_EQ(kx::HeaderPathOf("data/CUST"), "data/CUST.HDR");
    EXPECT_EQ(kx::DataPathOf("CUST"), "CUST.DTA");
    EXPECT_EQ(kx::IndexPathOf("C:\\DB\\CUST"), "C:\\DB\\CUST.IDX");
    // The extension is recognised in any mix of upper and lower case, and the rest of the path
    // keeps its own. Other extensions stay, and so does a bare ".HDR", which would leave an empty
    // base.
    EXPECT_EQ(kx::DatabaseBaseOf("data/cust.hdr"), "data/cust");
    EXPECT_EQ(kx::DatabaseBaseOf("CUST.Dta"), "CUST");
    EXPECT_EQ(kx::DatabaseBaseOf("CUST.IDX"), "CUST");
    EXPECT_EQ(kx::DatabaseBaseOf("CUST.TXT"), "CUST.TXT");
    EXPECT_EQ(kx::DatabaseBaseOf(".HDR"), ".HDR");
}

// --- pointers and key parts ---------------------------------------------------

TEST(Pointer, BothWidths) {
    struct Case {
        double value;
        int width;
        std::string hex;
        double decoded;
    } cases[] = {
        {1, 2, "01 00", 1},           {-7, 2, "F9 FF", -7},           {32767, 2, "FF 7F", 32767},
        {-32768, 2, "00 80", -32768}, {300, 2, "2C 01", 300},         {2.5, 2, "02 00", 2},
        {3.5, 2, "04 00", 4},         {1, 4, "00 00 00 81", 1},       {10, 4, "00 00 20 84", 10},
        {-7, 4, "00 00 E0 83", -7},   {0, 4, "00 00 00 00", 0},       {1000000, 4, "00 24 74 94", 1000000},
    };
    // Two bytes hold a signed 16-bit number, low byte first; halves go to the even neighbour, so
    // 2.5 gives 2 and 3.5 gives 4. Four bytes hold a float with the exponent last, offset by 80
    // hex. For 10 = 0.625 x 2^4 that is 84, and the leading mantissa bit is implied, leaving 20.
    // The freed top bit is the sign: -7 = -0.875 x 2^3 has 60 plus 80 = E0 before the exponent 83.
    for (const Case& c : cases) {
        char b[4];
        kx::EncodePointer(c.value, b, c.width);
        EXPECT_EQ(Hex(std::string_view(b, size_t(c.width))), c.hex) << c.value;
        EXPECT_EQ(kx::DecodePointer(b, c.width), c.decoded) << c.value;
    }
    // A negative pointer marks a deleted entry, yet it still names its record, so the sign is
    // dropped. The value is rounded, not cut, which keeps 6.9999 from naming record 6.
    EXPECT_EQ(kx::PointerRecord(-7), 7);
    EXPECT_EQ(kx::PointerRecord(6.9999), 7);
}

TEST(Pointer, WholeTwoByteRangeRoundTripsInBothWidths) {
    for (int v = -32768; v <= 32767; ++v) {
        char b[4];
        for (int width : {2, 4}) {
            kx::EncodePointer(v, b, width);
            // An assertion that stops at the first mismatch, as up to 131,072 failures could be
            // reported otherwise.
            ASSERT_EQ(kx::DecodePointer(b, width), double(v)) << v << " width " << width;
        }
    }
}

TEST(Pointer, TwoBytesDoNotWrap) {
    char b[2] = {0, 0};
    int code = 0;
    EXPECT_EQ(ErrorOf([&] { kx::EncodePointer(32768, b, 2); }, &code),
              "record number 32768 does not fit a 2-byte record pointer (at most 32767 records)");
    EXPECT_EQ(code, kx::errBadFormat);
    EXPECT_NE(ErrorOf([&] { kx::EncodePointer(-40000, b, 2); }), "(no error)");
    // The buffer must be untouched after a refusal. Had -40000 been wrapped to 16 bits, its low
    // byte C0 would stand here.
    EXPECT_EQ(b[0], 0);
}

TEST(KeyPart, ImportAndSortRules) {
    struct Case {
        std::string content;
        int type, width;
        std::string import, sort;
    } cases[] = {
        {"smith~John", 1, 6, "SMITH~", "SMITH "},
        {"   12.50", 5, 5, "12.50", "12.50"},
        {"   -3.5", 6, 8, "-3.5    ", "-3.5    "},  // every code from 5 up is numeric
        {"        ", 5, 4, "    ", "    "},
        {"  x1", 1, 4, "  X1", "  X1"},         // text is not left-justified
        {"ab", 1, 5, "AB   ", "AB   "},
        {"abc", 4, 2, "AB", "AB"},              // codes 1..4 are not numeric
        {"12-25-86", 2, 8, "12-25-86", "12-25-86"},
        {"\x84z\xFE~", 1, 4, "\x84Z\xFE~", "\x84Z\xFE "},  // only a-z change
        {"  1e~5", 5, 4, "1e~5", "1E 5"},        // sort rule's copy step applies to numbers too
        {"", 1, 3, "   ", "   "},
    };
    // The import rule shifts numbers to the left and puts text into upper case, then cuts or pads
    // to the width. The shift has to come before the cut: "   12.50" at width 5 would otherwise
    // keep "   12". The sort rule also turns "~" into a blank and raises letters in numbers too,
    // so "  1e~5" becomes "1E 5" instead of "1e~5".
    for (const Case& c : cases) {
        EXPECT_EQ(kx::KeyPartImport(c.content, c.type, c.width), c.import) << c.content;
        EXPECT_EQ(kx::KeyPartSort(c.content, c.type, c.width), c.sort) << c.content;
    }
    // The last argument moves the first numeric type code. Type 3 is a number when the limit is 3
    // and loses its leading blanks; with the limit at 4 it is text and keeps them.
    EXPECT_EQ(kx::KeyPartImport("  7", 3, 3, /*typeNumeric=*/3), "7  ");
    EXPECT_EQ(kx::KeyPartImport("  a", 3, 3, /*typeNumeric=*/4), "  A");
}

// --- data and index files --------------------------------------------------------

class SmallDb : public ::testing::Test {
protected:
    // Records: 1 smith~John, 2 deleted (mark), 3 "~" in front, 4 Jones, ... up to count.
    void Build(int pointerWidth, int count, int deletedRecord = 2) {
        // Writes the header first, then creates both files and appends count records. A
        // deletedRecord of 0 matches no record and leaves all of them without the mark. Both files
        // are closed at the end, so a test has to open what it wants to use.
        layout = Small(pointerWidth);
        base = dir.Path("SMALL");
        kx::WriteHeader(kx::HeaderPathOf(base), layout);
        OpenFiles(RecordFile::Create);
        for (int n = 1; n <= count; ++n) {
            // The record buffer is reused, so it is blanked before the next fields are set.
            data.Clear();
            data.SetField(1, n == 1 ? "smith~John" : n == 3 ? "~gone" : "rec" + std::to_string(n));
            data.SetField(2, "NY");
            data.SetFieldRight(3, std::to_string(n) + ".50");
            // The last argument is the number of records already there, so this stores record n
            // and its index entry n.
            kx::AppendRecordTo(data, index, n - 1);
            if (n == deletedRecord) {  // deleted the way the main program does it
                // The buffer still holds record n from the append, so changing its first byte and
                // writing it again is enough. The index entry gets a negative pointer but keeps
                // its key, which is why a deleted record's key still shows the old first letter.
                data.Buffer()[0] = char(254);
                data.Write(n);
                index.SetPointer(-n);
                index.Write(n);
            }
        }
        // Goes into the slot after the last record, so the data file has one record more than the
        // index has entries.
        kx::WriteEndOfDataTo(data, count);
        data.Close();
        index.Close();
    }
    void OpenFiles(RecordFile::Mode mode) {
        data.Open(kx::DataPathOf(base), layout, mode);
        index.Open(kx::IndexPathOf(base), layout, mode);
    }
    // Members are destroyed in reverse order, so with dir declared first the data and index files
    // go before the directory object does.
    TempDir dir;
    DbLayout layout;
    std::string base;
    DataFile data;
    IndexFile index;
};

TEST_F(SmallDb, RecordsAndEntriesByteForByte) {
    Build(2, 3);
    const std::string dta = ReadFile(kx::DataPathOf(base));
    ASSERT_EQ(dta.size(), 4u * 24);
    EXPECT_EQ(dta.substr(0, 24), "smith~JohnNY       1.50\r");
    EXPECT_EQ(dta.substr(24, 24), "\xFE" "ec2      NY       2.50\r");
    EXPECT_EQ(dta.substr(72, 1), "\\");  // end-of-data record after record 3
    EXPECT_EQ(dta[95], '\r');
    const std::string idx = ReadFile(kx::IndexPathOf(base));
    ASSERT_EQ(idx.size(), 3u * 14);
    // Four characters of the name in upper case, nothing from STATE with its key width 0, then the
    // amount moved to the left in its eight.
    EXPECT_EQ(idx.substr(0, 12), "SMIT1.50    ");
    EXPECT_EQ(Hex(idx.substr(12, 2)), "01 00");
    EXPECT_EQ(idx.substr(14, 12), "REC22.50    ");  // the key keeps the content before deletion
    EXPECT_EQ(Hex(idx.substr(26, 2)), "FE FF");
    EXPECT_EQ(idx.substr(28, 12), "~GON3.50    ");
    EXPECT_EQ(Hex(idx.substr(40, 2)), "03 00");
    // The deleted record counts, as it still takes a slot; the end-of-data record does not.
    EXPECT_EQ(kx::CountRecords(kx::DataPathOf(base), layout), 3);
}

TEST_F(SmallDb, WidePointers) {
    Build(4, 2);
    const std::string idx = ReadFile(kx::IndexPathOf(base));
    ASSERT_EQ(idx.size(), 2u * 16);
    EXPECT_EQ(Hex(idx.substr(12, 4)), "00 00 00 81");
    // 2 is 0.5 x 2^2, so the exponent byte is 82, and the 80 before it is just the sign bit.
    EXPECT_EQ(Hex(idx.substr(28, 4)), "00 00 80 82");  // -2
    index.Open(kx::IndexPathOf(base), layout, RecordFile::ReadOnly);
    ASSERT_TRUE(index.Read(2));
    EXPECT_EQ(index.Pointer(), -2);
    EXPECT_TRUE(index.IsDeleted());
    EXPECT_EQ(index.KeyPart(1), "REC2");
    EXPECT_EQ(index.KeyPart(2), "");
    EXPECT_EQ(index.KeyPart(3), "2.50    ");
    EXPECT_FALSE(index.Read(3));
    EXPECT_EQ(index.Pointer(), 0);  // not the blanks decoded
}

TEST_F(SmallDb, FieldsAndMarks) {
    Build(2, 3);
    data.Open(kx::DataPathOf(base), layout, RecordFile::ReadOnly);
    // Counts slots in the file, so the end-of-data record is included: three records and one more.
    EXPECT_EQ(data.RecordsInFile(), 4);
    ASSERT_TRUE(data.Read(1));
    EXPECT_EQ(data.Field(1), "smith~John");
    EXPECT_EQ(data.Field(2), "NY   ");
    EXPECT_EQ(data.Field(3), "    1.50");
    EXPECT_EQ(data.Status(), '\r');
    EXPECT_FALSE(data.IsDeleted());
    ASSERT_TRUE(data.Read(2));
    EXPECT_TRUE(data.IsDeleted());
    EXPECT_FALSE(data.IsDeleted(200));  // the mark is the common area's code
    ASSERT_TRUE(data.Read(3));
    EXPECT_TRUE(data.IsDeleted(200));   // "~" always marks
    ASSERT_TRUE(data.Read(4));
    EXPECT_TRUE(data.IsEndOfData());
    EXPECT_FALSE(data.Read(5));
    EXPECT_EQ(data.Field(2), "     ");  // nothing read: blanks
    ASSERT_TRUE(data.Read(1));
    data.SetField(1, "a value longer than ten");
    EXPECT_EQ(data.Field(1), "a value lo");
    data.SetFieldRight(3, "123456789");
    // Too long a value keeps its first characters even when set to the right, so the 9 is lost and
    // not the 1.
    EXPECT_EQ(data.Field(3), "12345678");
    data.SetFieldRight(3, "7");
    EXPECT_EQ(data.Field(3), "       7");
    EXPECT_EQ(data.Field(2), "NY   ");  // neighbours untouched
}

TEST_F(SmallDb, WriteNextFollowsLastReadOrWritten) {
    Build(2, 3);
    data.Open(kx::DataPathOf(base), layout, RecordFile::ReadWrite);
    // Sets the position that WriteNext goes on from. Clear and SetField change only the buffer and
    // do not move it.
    data.Read(2);
    data.Clear();
    data.SetField(1, "NEXT");
    data.WriteNext();  // record 3
    data.WriteNext();  // record 4
    data.Close();
    const std::string dta = ReadFile(kx::DataPathOf(base));
    EXPECT_EQ(dta.substr(48, 4), "NEXT");
    EXPECT_EQ(dta.substr(72, 4), "NEXT");
    // The second write replaced the end-of-data record in slot 4, so the file did not grow.
    EXPECT_EQ(dta.size(), 4u * 24);
}

TEST_F(SmallDb, WalksSkipDeletedRecords) {
    // Seven records, record 7 deleted with pointer -7; record 3 begins with "~".
    Build(2, 7, 7);
    OpenFiles(RecordFile::ReadWrite);
    // Index in another order: entry 1 names record 7 (deleted), entry 2 record 5 ...
    const int order[7] = {-7, 5, 3, 1, 2, 6, 4};
    for (int k = 1; k <= 7; ++k) {
        // The key is built from the record in the data buffer, so the record named by the entry
        // has to be read first, without the sign that marks it deleted.
        data.Read(order[k - 1] < 0 ? -order[k - 1] : order[k - 1]);
        kx::BuildIndexEntryImport(data, index, order[k - 1]);
        index.Write(k);
    }
    std::vector<int64_t> seen;
    kx::WalkOptions skipping;
    // Both ways of marking count. Entry 1 has a negative pointer, while entry 3 points to record 3
    // with a positive one and is skipped only because the record itself begins with "~".
    skipping.skipDeletedRecords = true;
    for (kx::RecordWalk walk(data, &index, 7, skipping); walk.NextSelected();) {
        const int64_t n = walk.RecordNumber();
        EXPECT_EQ(data.Field(3), "    " + std::to_string(n) + ".50");  // the record it names is loaded
        seen.push_back(n);
    }
    EXPECT_EQ(seen, (std::vector<int64_t>{5, 1, 2, 6, 4}));
    seen.clear();
    for (kx::RecordWalk walk(data, &index, 3, skipping); walk.NextSelected();) seen.push_back(walk.RecordNumber());
    // Entries 1..3 only, naming -7 (deleted), 5 (beyond the count) and 3 ("~").
    EXPECT_TRUE(seen.empty());
    for (kx::RecordWalk walk(data, &index, 5, skipping); walk.NextSelected();) seen.push_back(walk.RecordNumber());
    EXPECT_EQ(seen, (std::vector<int64_t>{5, 1, 2}));  // stops at entry 5

    seen.clear();
    // The walk keeps its place in n: starting from 0, each call moves it to the next record that
    // is not deleted. It goes by the data file alone, so the order is that of the slots and not of
    // the index.
    int64_t n = 0;
    while (kx::NextInDataFile(data, n)) seen.push_back(n);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 4, 5, 6}));  // 3 ("~") and 7 (mark) skipped
    ASSERT_TRUE(data.Read(7));
    EXPECT_EQ(data.Field(1), "\xFE" "ec7      ");  // content kept behind the mark
}

TEST_F(SmallDb, DataWalkStopsAtEndOfDataAndAtFileEnd) {
    Build(2, 3, 0);
    data.Open(kx::DataPathOf(base), layout, RecordFile::ReadWrite);
    data.Clear();
    data.SetField(1, "after");
    data.Write(5);  // beyond the end-of-data record: not a record
    std::vector<int64_t> seen;
    int64_t n = 0;
    while (kx::NextInDataFile(data, n)) seen.push_back(n);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2}));
    // The first byte is what makes record 4 the end-of-data record. With another character there
    // it becomes an ordinary record, and the walk goes on to record 5.
    data.Buffer()[0] = 'X';
    data.Write(4);  // no end-of-data record left: the file end stops the walk
    seen.clear();
    n = 0;
    while (kx::NextInDataFile(data, n)) seen.push_back(n);
    EXPECT_EQ(seen, (std::vector<int64_t>{1, 2, 4, 5}));
    data.Close();
    // Without an end-of-data record every slot in the file counts, also record 3 with its "~".
    EXPECT_EQ(kx::CountRecords(kx::DataPathOf(base), layout), 5);
}

TEST_F(SmallDb, IndexEntryNamingNoRecordIsAnError) {
    Build(2, 2, 0);
    OpenFiles(RecordFile::ReadWrite);
    // Record 99 is within a record count of 99 but not in the data file.
    for (int bad : {99, 4}) {
        // Reading the entry first keeps its key, so only the pointer is wrong when it is written
        // back.
        index.Read(2);
        index.SetPointer(bad);
        index.Write(2);
        // The count of 99 is needed to reach the error: a pointer above the count is passed over
        // quietly, as with 5 in a walk of 3. The file has two records and the end-of-data record,
        // so 4 is the first slot that does not exist.
        kx::RecordWalk walk(data, &index, 99);
        ASSERT_TRUE(walk.NextSelected());
        int code = 0;
        const std::string msg = ErrorOf([&] { walk.NextSelected(); }, &code);
        EXPECT_EQ(code, kx::errBadFormat);
        EXPECT_NE(msg.find("entry 2 names record " + std::to_string(bad)), std::string::npos) << msg;
        EXPECT_NE(msg.find("SMALL.DTA"), std::string::npos) << msg;
    }
}

TEST_F(SmallDb, EmptyDatabase) {
    Build(2, 0);
    EXPECT_EQ(ReadFile(kx::IndexPathOf(base)), "");
    EXPECT_EQ(ReadFile(kx::DataPathOf(base)).substr(0, 1), "\\");
    EXPECT_EQ(kx::CountRecords(kx::DataPathOf(base), layout), 0);
    // A file of length zero, without even an end-of-data record, is an empty database too and not
    // an error.
    WriteFile(kx::DataPathOf(base), "");
    EXPECT_EQ(kx::CountRecords(kx::DataPathOf(base), layout), 0);
    OpenFiles(RecordFile::ReadOnly);
    EXPECT_FALSE(kx::RecordWalk(data, &index, 0).NextSelected());
    // Running out of index entries ends the walk quietly, unlike an entry that names a record the
    // file does not have.
    EXPECT_FALSE(kx::RecordWalk(data, &index, 5).NextSelected());  // a count larger than the index
    int64_t n = 0;
    EXPECT_FALSE(kx::NextInDataFile(data, n));
}

TEST_F(SmallDb, FilesThatAreNotWholeRecords) {
    Build(2, 2);
    const std::string dta = kx::DataPathOf(base), idx = kx::IndexPathOf(base);
    WriteFile(dta, ReadFile(dta) + "x");
    int code = 0;
    // Two records and the end-of-data record take 72 bytes, and the added byte makes 73. Nothing
    // is rounded down, and the object is not left open after the refusal.
    EXPECT_EQ(ErrorOf([&] { data.Open(dta, layout, RecordFile::ReadOnly); }, &code),
              dta + ": length 73 is not a whole number of 24-byte records");
    EXPECT_EQ(code, kx::errBadFormat);
    EXPECT_FALSE(data.IsOpen());
    EXPECT_NE(ErrorOf([&] { kx::CountRecords(dta, layout); }).find("SMALL.DTA"), std::string::npos);
    WriteFile(idx, ReadFile(idx).substr(0, 20));
    EXPECT_EQ(ErrorOf([&] { index.Open(idx, layout, RecordFile::ReadOnly); }),
              idx + ": length 20 is not a whole number of 14-byte records");
    code = 0;
    EXPECT_EQ(ErrorOf([&] { data.Open(dir.Path("NONE.DTA"), layout, RecordFile::ReadWrite); }, &code),
              dir.Path("NONE.DTA") + " not found");
    EXPECT_EQ(code, kx::errFileNotFound);
    EXPECT_FALSE(kx::plat::FileExists(dir.Path("NONE.DTA")));  // not created by the attempt
}

TEST_F(SmallDb, TwoBytePointersStopAt32767Records) {
    Build(2, 0);
    OpenFiles(RecordFile::ReadWrite);
    data.Clear();
    // Tells the append that 32766 records exist, though the file is empty, so it writes straight
    // to record 32767, the last one that a 2-byte pointer can name.
    EXPECT_NO_THROW(kx::AppendRecordTo(data, index, 32766));
    int code = 0;
    EXPECT_NE(ErrorOf([&] { kx::AppendRecordTo(data, index, 32767); }, &code).find("at most 32767 records"),
              std::string::npos);
    EXPECT_EQ(code, kx::errBadFormat);
    // The pointer does not fit, and that has to be found before either file is written; a data
    // record without its index entry would leave the two out of step.
    EXPECT_EQ(data.RecordsInFile(), 32767);  // nothing written for the refused record
    EXPECT_EQ(index.EntriesInFile(), 32767);
}

TEST_F(SmallDb, SortRuleKeyMarksDeletedRecords) {
    Build(2, 3);
    data.Open(kx::DataPathOf(base), layout, RecordFile::ReadOnly);
    std::string key;
    data.Read(1);
    kx::BuildIndexKeySort(data, key);
    EXPECT_EQ(key, "SMIT1.50    ");
    data.Read(2);
    kx::BuildIndexKeySort(data, key);
    // For a deleted record the sort rule puts the mark into the key's first byte, then goes on
    // with the record's remaining characters.
    EXPECT_EQ(key, "\xFE" "EC22.50    ");
    data.Read(3);
    kx::BuildIndexKeySort(data, key, 200);
    EXPECT_EQ(key, "\xC8GON3.50    ");  // "~" marks too; the mark written is the given code
}

// --- the common area's database ----------------------------------------------------

class CommonAreaDb : public SmallDb {
protected:
    void SetUp() override {
        // kx::ca is global and shared with the other tests, so its content is kept here and put
        // back in TearDown.
        saved = kx::ca;
        Build(4, 3);
        // Copies the fields and lengths only; the file names and the record count are set
        // separately below, and OpenDatabaseFiles needs the names.
        kx::LayoutToCommonArea(layout);
        kx::ca.dataFileName = kx::DataPathOf(base);
        kx::ca.indexFileName = kx::IndexPathOf(base);
        kx::ca.recordCount = 3;
    }
    void TearDown() override {
        // The open files belong to the library's global state, so they are closed here even when a
        // test stopped early. This comes before the common area that describes them is restored.
        kx::CloseDatabaseFiles();
        kx::ca = saved;
    }
    kx::CommonArea saved;
};

TEST_F(CommonAreaDb, LayoutThroughTheCommonArea) {
    EXPECT_EQ(kx::ca.fieldCount, 3);
    EXPECT_EQ(kx::ca.dataRecordLength, 24);
    EXPECT_EQ(kx::ca.indexRecordLength, 16);
    EXPECT_EQ(kx::ca.indexPointerWidth, 4);
    EXPECT_EQ(kx::ca.fieldName[3], "AMOUNT      ");
    EXPECT_EQ(kx::ca.fieldKeyWidth[1], 4);
    EXPECT_EQ(kx::ca.fieldDecimals[3], 2);
    // Going to the common area and back must give the same layout, with the offsets worked out
    // again from the field values.
    DbLayout back = kx::LayoutFromCommonArea();
    EXPECT_EQ(back.dataRecordLength, 24);
    EXPECT_EQ(back.keyOffset, layout.keyOffset);
    EXPECT_EQ(back.fields[3].type, 5);
}

TEST_F(CommonAreaDb, ReadAndWriteThroughTheBuffers) {
    kx::OpenDatabaseFiles();
    ASSERT_TRUE(kx::ReadRecord(1));
    EXPECT_EQ(kx::ca.fieldBuffer[1], "smith~John");
    EXPECT_EQ(kx::ca.fieldBuffer[3], "    1.50");
    EXPECT_EQ(kx::ca.recordStatusBuffer, "\r");
    const char* storage = kx::ca.fieldBuffer[1].data();
    ASSERT_TRUE(kx::ReadRecord(3));
    EXPECT_EQ(kx::ca.fieldBuffer[1], "~gone     ");
    EXPECT_EQ(kx::ca.fieldBuffer[1].data(), storage);  // reused, not reallocated per record

    // Returns the signed pointer, so a deleted entry shows as a negative record number.
    EXPECT_EQ(kx::ReadEntry(2), -2);
    EXPECT_EQ(kx::ca.indexKeyBuffer[1], "REC2");
    EXPECT_EQ(kx::ca.indexKeyBuffer[2], "");
    EXPECT_EQ(Hex(kx::ca.indexPointerBuffer), "00 00 80 82");

    // The buffers still hold record 3. Without this read its fields would be written over record 1
    // along with the changed STATE.
    kx::ReadRecord(1);
    kx::ca.fieldBuffer[2] = "CALIFORNIA";  // too long: cut to the field
    kx::WriteRecord(1);
    kx::ca.indexKeyBuffer[1] = "ZZ";
    // The entry buffers still come from entry 2, which is deleted. The new pointer gives entry 3 a
    // positive value, while the amount part of entry 2's key is written along.
    kx::SetEntryPointer(1);
    kx::WriteEntry(3);
    // Closed before the files are read back, so that the writes are on disk.
    kx::CloseDatabaseFiles();
    const std::string dta = ReadFile(kx::DataPathOf(base));
    EXPECT_EQ(dta.substr(0, 24), "smith~JohnCALIF    1.50\r");
    const std::string idx = ReadFile(kx::IndexPathOf(base));
    // Entry 3 starts at 2 x 16 = 32 and its pointer follows the 12 key bytes, at 44. "ZZ" is
    // filled with blanks to the key width of 4.
    EXPECT_EQ(idx.substr(32, 4), "ZZ  ");
    EXPECT_EQ(Hex(idx.substr(44, 4)), "00 00 00 81");
}

TEST_F(CommonAreaDb, AppendAndEndOfData) {
    kx::OpenDatabaseFiles();
    kx::ca.fieldBuffer[1] = "new one";
    kx::ca.fieldBuffer[2] = "CA";
    kx::ca.fieldBuffer[3] = "   12.50";
    kx::ca.recordStatusBuffer = "x";  // an append always stores carriage return
    // Uses and raises recordCount, so the new record takes slot 4, where the end-of-data record
    // was. WriteEndOfData therefore has to follow, to put a new one into slot 5.
    kx::AppendRecord();
    EXPECT_EQ(kx::ca.recordCount, 4);
    kx::WriteEndOfData();
    kx::CloseDatabaseFiles();
    const std::string dta = ReadFile(kx::DataPathOf(base));
    ASSERT_EQ(dta.size(), 5u * 24);
    EXPECT_EQ(dta.substr(72, 24), "new one   CA      12.50\r");
    EXPECT_EQ(dta.substr(96, 24), "\\                      \r");
    const std::string idx = ReadFile(kx::IndexPathOf(base));
    ASSERT_EQ(idx.size(), 4u * 16);
    EXPECT_EQ(idx.substr(48, 12), "NEW 12.50   ");
    EXPECT_EQ(Hex(idx.substr(60, 4)), "00 00 00 83");
}

TEST_F(CommonAreaDb, LengthsThatDoNotMatchTheFields) {
    // The stored lengths must agree with what the fields add up to; a wrong length would shift
    // every record after the first.
    kx::ca.dataRecordLength = 30;
    int code = 0;
    EXPECT_EQ(ErrorOf([] { kx::OpenDatabaseFiles(); }, &code),
              kx::DataPathOf(base) + ": record length 30 does not match its fields (24)");
    EXPECT_EQ(code, kx::errBadFormat);
    kx::ca.dataRecordLength = 24;
    kx::ca.indexRecordLength = 14;
    EXPECT_EQ(ErrorOf([] { kx::OpenDatabaseFiles(); }),
              kx::IndexPathOf(base) + ": entry length 14 does not match its key widths and pointer (16)");
    kx::ca.indexRecordLength = 16;
    kx::ca.fieldLength[2] = 300;
    // Matches the sum 10 + 300 + 8 + 1, so the length check has nothing to object to and the
    // field's own range is what gets reported.
    kx::ca.dataRecordLength = 319;
    EXPECT_EQ(ErrorOf([] { kx::OpenDatabaseFiles(); }), "field 2: length 300 is outside 1..250");
    EXPECT_FALSE(kx::db.data.IsOpen());
}

TEST_F(CommonAreaDb, MissingIndexFile) {
    kx::plat::DeleteFile(kx::IndexPathOf(base));
    int code = 0;
    EXPECT_EQ(ErrorOf([] { kx::OpenDatabaseFiles(); }, &code), kx::IndexPathOf(base) + " not found");
    EXPECT_EQ(code, kx::errFileNotFound);
    // A failed open must not leave half a database open, so the data file is closed too when the
    // index is missing.
    EXPECT_FALSE(kx::db.data.IsOpen());
}

}  // namespace
