/*
 * Exercises the text and byte file classes on real files in a temporary directory, comparing exact
 * bytes or lines. Reader tests lay down raw bytes with Put and writer tests fetch them with Slurp,
 * so each side is judged without the other until the round trip joins them. Failures go through
 * ErrorCodeOf, which runs a lambda and gives back the error code and, on request, the message.
 * Most tests reopen one object several times, so a closed or failed object must be ready for
 * another Open.
 */
#include <vector>

#include "platform/files.h"
#include "tests/platform_files/temp_dir.h"

namespace kxtest {

using namespace kx;
namespace {

using namespace kx::plat;

class TextFileTest : public TempDirTest {
protected:
    std::vector<std::string> Lines(const std::string& name) {
        TextReader r;
        r.Open(Path(name));
        std::vector<std::string> out;
        std::string line;
        while (r.ReadLine(line)) out.push_back(line);
        // The end must be lasting: once ReadLine has returned false, a further call returns false
        // too, not an empty line.
        EXPECT_TRUE(r.AtEnd());
        EXPECT_FALSE(r.ReadLine(line));
        r.Close();
        return out;
    }
};

using V = std::vector<std::string>;

TEST_F(TextFileTest, WriterEndsLinesWithCrLf) {
    TextWriter w;
    w.Open(Path("OUT.TXT"));
    w.WriteLine("Kestrix Report 4.0");
    // Write adds no line end, so "a," and "b" share one line, while the empty WriteLine leaves a
    // bare CR LF.
    w.Write("a,");
    w.WriteLine("b");
    w.WriteLine("");
    w.Close();
    EXPECT_EQ(Slurp(Path("OUT.TXT")), "Kestrix Report 4.0\r\na,b\r\n\r\n");

    w.Open(Path("out.txt"), true);  // append to the same file, found ignoring case
    w.WriteLine("more");
    w.Close();
    EXPECT_EQ(Slurp(Path("OUT.TXT")), "Kestrix Report 4.0\r\na,b\r\n\r\nmore\r\n");

    w.Open(Path("OUT.TXT"));  // without append: starts anew
    w.WriteLine("x");
    w.Close();
    EXPECT_EQ(Slurp(Path("OUT.TXT")), "x\r\n");
}

TEST_F(TextFileTest, ReaderLineEndings) {
    // A line end closes a line and does not begin another: "a\r\nb\r\n" gives two lines, not
    // three, and an empty file gives none. A CR in last place is dropped even without its LF.
    struct Case {
        const char* bytes;
        V lines;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\nc", {"a", "b", "c"}},  // mixed, and a last line without an end
        {"", {}},
        {"\r\n\r\n", {"", ""}},
        {"only", {"only"}},
        {"x\r", {"x"}},
        {"tab\there\r\n", {"tab\there"}},
    };
    for (const auto& c : cases) {
        Put("IN.TXT", c.bytes);
        EXPECT_EQ(Lines("IN.TXT"), c.lines) << '"' << c.bytes << '"';
    }
}

TEST_F(TextFileTest, ReaderKeepsNulAndHighBytes) {
    // The length of 8 is needed because a plain literal would stop at the NUL. Five bytes come
    // before the CR LF and "z" follows it.
    Put("BIN.TXT", std::string("a\0b\xC9\xCD\r\nz", 8));
    EXPECT_EQ(Lines("BIN.TXT"), (V{std::string("a\0b\xC9\xCD", 5), "z"}));
}

TEST_F(TextFileTest, RoundTripThroughWriterAndReader) {
    TextWriter w;
    w.Open(Path("RT.TXT"));
    V lines = {"first", "", "  spaced  ", "last"};
    for (const auto& l : lines) w.WriteLine(l);
    w.Close();
    EXPECT_EQ(Lines("rt.txt"), lines);
}

TEST_F(TextFileTest, OpenFailures) {
    TextReader r;
    std::string text;
    EXPECT_EQ(ErrorCodeOf([&] { r.Open(Path("NONE.TXT")); }, &text), errFileNotFound);
    EXPECT_NE(text.find("NONE.TXT: No such file or directory"), std::string::npos) << text;
    // Linux lets a directory be opened for reading and fails only at the read, so Open itself has
    // to notice it.
    EXPECT_EQ(ErrorCodeOf([&] { r.Open(dir_.string()); }), errPathAccess);
    TextWriter w;
    EXPECT_EQ(ErrorCodeOf([&] { w.Open(Path("NODIR/OUT.TXT")); }), errFileNotFound);
    EXPECT_FALSE(w.IsOpen());
}

TEST_F(TextFileTest, FullDiskIsReportedNotLost) {
    // On Linux /dev/full opens normally, but writes to it fail for lack of space.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TextWriter w;
    w.Open("/dev/full");
    int code = ErrorCodeOf([&] {
        // About 370,000 bytes outgrow the buffer, so the error may surface in a WriteLine or in
        // Close; the lambda covers both.
        for (int i = 0; i < 10000; ++i) w.WriteLine("a line that fills the stream buffer");
        w.Close();
    });
    EXPECT_EQ(code, errDiskFull);
    // Reported once; later writes fail the same way and closing lets go quietly.
    EXPECT_EQ(ErrorCodeOf([&] { w.WriteLine("more"); }), errDiskFull);
    EXPECT_NO_THROW(w.Close());

    // A little text sits in the buffer until Close, which must report it.
    w.Open("/dev/full");
    w.WriteLine("short");
    std::string text;
    EXPECT_EQ(ErrorCodeOf([&] { w.Close(); }, &text), errDiskFull);
    EXPECT_NE(text.find("No space left on device"), std::string::npos) << text;
    EXPECT_FALSE(w.IsOpen());
}

class ByteFileTest : public TempDirTest {};

TEST_F(ByteFileTest, ReadWriteByPosition) {
    ByteFile f;
    f.Open(Path("B.BIN"), ByteFile::Create);
    f.WriteAt(0, "hello world", 11);
    // Overwrites five bytes in place, so the length stays 11 until AppendData makes it 12.
    f.WriteAt(6, "WORLD", 5);
    f.AppendData("!", 1);
    EXPECT_EQ(f.Length(), 12);
    char buf[32] = {};
    EXPECT_EQ(f.ReadAt(6, buf, sizeof buf), 6u);  // short read at the end
    EXPECT_EQ(std::string(buf, 6), "WORLD!");
    EXPECT_EQ(f.ReadAt(100, buf, 4), 0u);
    f.Close();
    EXPECT_EQ(Slurp(Path("B.BIN")), "hello WORLD!");

    f.Open(Path("b.bin"), ByteFile::ReadOnly);
    EXPECT_EQ(f.Length(), 12);
    // Opening read-only succeeds; it is the write that is refused.
    EXPECT_EQ(ErrorCodeOf([&] { f.WriteAt(0, "x", 1); }), errPermissionDenied);
    f.Close();
}

TEST_F(ByteFileTest, OpenModes) {
    ByteFile f;
    EXPECT_EQ(ErrorCodeOf([&] { f.Open(Path("NONE.BIN"), ByteFile::ReadOnly); }), errFileNotFound);
    EXPECT_EQ(ErrorCodeOf([&] { f.Open(Path("NONE.BIN"), ByteFile::ReadWrite); }), errFileNotFound);

    f.Open(Path("A.BIN"), ByteFile::Append);  // creates
    f.AppendData("ab", 2);
    f.Close();
    f.Open(Path("A.BIN"), ByteFile::Append);  // keeps
    f.AppendData("cd", 2);
    // Append mode must still honour positions. With O_APPEND on Linux, even a positioned write
    // goes to the end, which would give "abcdA".
    f.WriteAt(0, "A", 1);
    f.Close();
    EXPECT_EQ(Slurp(Path("A.BIN")), "Abcd");

    f.Open(Path("A.BIN"), ByteFile::Create);  // truncates
    EXPECT_EQ(f.Length(), 0);
    f.Close();
}

}  // namespace
}  // namespace kxtest
