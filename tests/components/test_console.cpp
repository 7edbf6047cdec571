// Console services: screen cells, cursor, keyboard, printer, file search,
// sound-alike codes, directory service, saved rectangles.
#include "common/ui/console.h"
#include "fixture.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/printer.h"

namespace kxtest {

using namespace kx;
namespace {

using ConsoleTest = ComponentsTest;

TEST_F(ConsoleTest, WriteScreenTextWrapsToTheTopAndMovesTheCursor) {
    SetCursor(25, 79);
    WriteScreenText(1, "xyz", 0x123);  // only the low byte is the attribute
    EXPECT_EQ(CharAt(25, 79), 'x');
    EXPECT_EQ(CharAt(25, 80), 'y');
    EXPECT_EQ(CharAt(1, 1), 'z');
    EXPECT_EQ(AttrAt(1, 1), 0x23);
    EXPECT_EQ(plat::CursorRow(), 1);
    EXPECT_EQ(plat::CursorCol(), 2);
}

TEST_F(ConsoleTest, HotkeyTextShowsBracketedPartsInTheKeyColour) {
    PrintHotkeyText("<Esc> to <F1>x", 4, 3, 0x07, 0x0E);
    EXPECT_EQ(RowText(4, 3, 16), "<Esc> to <F1>x");
    // One letter per printed character: K for the key colour, N for the normal one. The angle
    // brackets belong to the key, so "<Esc>" gives five K, " to " four N, "<F1>" four K and "x"
    // one N.
    const std::string expected = "KKKKKNNNNKKKKN";
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(AttrAt(4, 3 + int(i)), expected[i] == 'K' ? 0x0E : 0x07) << i;
}

TEST_F(ConsoleTest, WriteCellsAndReadScreenText) {
    // The string holds pairs of character and attribute. The literals are split because "b" and
    // "c" are hex digits and would otherwise be read as part of the escape before them. The third
    // pair passes column 80 and lands on row 3, column 1.
    WriteCells(std::string("a\x1F" "b\x2F" "c\x3F"), 2, 79);
    EXPECT_EQ(CharAt(2, 79), 'a');
    EXPECT_EQ(AttrAt(2, 80), 0x2F);
    EXPECT_EQ(CharAt(3, 1), 'c');
    EXPECT_EQ(AttrAt(3, 1), 0x3F);

    // The text is a buffer whose length on entry limits the read; it is not resized. With length 5
    // and count 2, two characters are replaced and the dashes stay. With count 9, five are read,
    // the last two being blanks of the cleared screen.
    std::string text(5, '-');
    ReadScreenText(0, text, 2, 79, 2);  // the shorter of length and count
    EXPECT_EQ(text, "ab---");
    text = "-----";
    ReadScreenText(0, text, 2, 79, 9);
    EXPECT_EQ(text, "abc  ");
    text = "-----";
    ReadScreenText(4, text, 2, 79, 5);  // no such page
    EXPECT_EQ(text, "-----");
}

TEST_F(ConsoleTest, WriteCharAttrZeroKeepsCharacterOrAttribute) {
    // Zero means "keep what is there" for the character as well as for the attribute, so neither
    // can be written as zero through this call.
    plat::PutCell(6, 6, 'q', 0x17);
    SetCursor(6, 6);
    WriteCharAttr('r', 0);
    EXPECT_EQ(CharAt(6, 6), 'r');
    EXPECT_EQ(AttrAt(6, 6), 0x17);
    WriteCharAttr(0, 0x4F);
    EXPECT_EQ(CharAt(6, 6), 'r');
    EXPECT_EQ(AttrAt(6, 6), 0x4F);
    int ch = 0, attr = 0;
    ReadCharAttr(ch, attr);
    EXPECT_EQ(ch, 'r');
    EXPECT_EQ(attr, 0x4F);
    EXPECT_EQ(plat::CursorCol(), 6);  // the cursor stays
}

TEST_F(ConsoleTest, VideoStateReportsDisplayKindAndCursorShape) {
    plat::SetCursorShape(4, 9);
    int mode = 0, top = 0, bottom = 0;
    plat::SetMonochrome(false);
    GetVideoState(mode, top, bottom);
    // These are the PC BIOS video modes: 3 for a colour text display, 7 for a monochrome one.
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(top, 4);
    EXPECT_EQ(bottom, 9);
    plat::SetMonochrome(true);
    GetVideoState(mode, top, bottom);
    EXPECT_EQ(mode, 7);
    // Leaves the platform in colour for the tests that follow.
    plat::SetMonochrome(false);
}

TEST_F(ConsoleTest, ReadKeyboardGives255WhenNoKeyWaits) {
    // An extended key comes back as character 0 with its scan code, here 315 - 256 = 59. With an
    // empty queue ReadKeyboard returns 255 at once, whereas GetKey waits.
    Type("a" + Ext(315));
    int ch = 0, scan = 0;
    ReadKeyboard(ch, scan);
    EXPECT_EQ(ch, 'a');
    ReadKeyboard(ch, scan);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(scan, 59);
    ReadKeyboard(ch, scan);
    EXPECT_EQ(ch, 255);
}

TEST_F(ConsoleTest, PrinterOutSendsTheByteAndReturnsTheStatus) {
    const std::string out = Path("lpt1.prn");
    plat::SetPrinterTarget(0, out);
    // The variable carries the byte in and the status out, so it must be loaded again before the
    // next call; otherwise the status itself would be printed.
    int status = 'H';
    PrinterOut(status, 0);
    EXPECT_EQ(status, plat::kPrinterOk);
    status = '\n';
    PrinterOut(status, 0);
    plat::ClosePrinters();
    EXPECT_EQ(Slurp(out), "H\n");

    // The directory does not exist, so output to this target must fail. The status is checked
    // after the line feed alone, so the test does not settle whether the first byte already
    // reports the error.
    plat::SetPrinterTarget(1, Path("missing-dir/lpt2.prn"));
    status = 'x';
    PrinterOut(status, 1);
    status = '\n';
    PrinterOut(status, 1);
    plat::ClosePrinters();
    EXPECT_NE(status & plat::kPrinterIoError, 0);
}

TEST_F(ConsoleTest, FindFileWalksTheMatchingEntries) {
    // The files are created out of order on purpose: the search must deliver A.REP before B.REP.
    Put("B.REP", "");
    Put("A.REP", "");
    Put("C.TXT", "");
    const std::string pattern = ca.dataPath + "*.REP";
    int attributes = 0, result = -1;
    std::string name;
    // Function 1 starts a search and 2 continues it, so the calls depend on their order. Another
    // function number such as 3 gives result 1.
    FindFile(pattern, attributes, name, 1, result);
    EXPECT_EQ(result, 0);
    // A short name is filled with zero bytes to 13 places, the size of a DOS 8.3 name with its
    // terminator: 5 characters and 8 zeros.
    EXPECT_EQ(name, std::string("A.REP") + std::string(8, '\0'));
    FindFile(pattern, attributes, name, 2, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(name.substr(0, name.find('\0')), "B.REP");
    FindFile(pattern, attributes, name, 2, result);
    EXPECT_NE(result, 0);
    FindFile(pattern, attributes, name, 3, result);
    EXPECT_EQ(result, 1);

    FindFile(ca.dataPath + "*.XYZ", attributes, name, 1, result);
    EXPECT_NE(result, 0);
    FindFile(ca.dataPath + "nodir/*.REP", attributes, name, 1, result);
    // A missing directory has its own error code, so a caller can tell it from a pattern without
    // matches.
    EXPECT_EQ(result, errPathNotFound);
}

TEST_F(ConsoleTest, FindFileKeepsLongHostNamesWhole) {
    Put("QUARTERLY-SALES.REP", "");
    int attributes = 0, result = -1;
    std::string name;
    FindFile(ca.dataPath + "*.REP", attributes, name, 1, result);
    ASSERT_EQ(result, 0);
    // The 19 characters exceed the 13 places, so the name is neither cut nor padded and gets a
    // single zero byte.
    EXPECT_EQ(name, std::string("QUARTERLY-SALES.REP") + '\0');
}

TEST_F(ConsoleTest, SoundAlikeCodes) {
    // Codes have at most four digits, and vowels count just in first place, as 0. "Robert" gives r
    // 6, b 1, r 6, t 3. In "Ashcraft" s and c both give 2 because they are different letters,
    // while the second l of "Lloyd" is dropped as a repeat.
    struct Case {
        const char* source;
        const char* code;
    } cases[] = {
        {"Robert", "6163"},    {"Rupert", "6163"},  // vowels after the first letter do not count
        {"Smith", "253"},      {"Smyth", "253"},
        {"Ashcraft", "0226"},  // the first letter is a digit too
        {"Pfister", "1123"},   // repeats are found by letter, not by digit
        {"Lloyd", "43"},       {"aaa", "0"},
        {"T-t", "33"},         // a letter after a non-letter is no repeat
        {"Tymczak", "3522"},   {"123", ""},
        {"", ""},              {"Washington", "0252"},
    };
    for (const auto& c : cases) {
        std::string source = c.source;
        // Five places are the least the result needs: four digits and the zero byte that ends the
        // code.
        std::string result = "#####";
        SoundAlikeCode(source, result);
        EXPECT_EQ(result.substr(0, result.find('\0')), c.code) << c.source;
        ASSERT_NE(result.find('\0'), std::string::npos) << c.source;
        EXPECT_EQ(result.find('\0'), std::string(c.code).size()) << c.source;
    }
}

TEST_F(ConsoleTest, SoundAlikeUpperCasesTheSourceAndNeedsFivePlaces) {
    std::string source = "robert";
    std::string result = "####";
    SoundAlikeCode(source, result);
    EXPECT_EQ(result, "####");  // too short: nothing happens
    EXPECT_EQ(source, "robert");
    result = "#######";
    SoundAlikeCode(source, result);
    EXPECT_EQ(source, "ROBERT");
    // Four digits and the zero byte are written; places beyond them keep their old content.
    EXPECT_EQ(result, std::string("6163") + '\0' + "##");
}

TEST_F(ConsoleTest, DirectoryServiceMakesChangesAndRemovesDirectories) {
    // The current directory belongs to the whole process, so it is remembered here and set again
    // before the temporary directory goes.
    const std::string before = plat::CurrentDirectory();
    int drive = 0, result = -1;
    std::string path = Path("sub");
    // Function 3 makes a directory, 2 changes to it, 4 removes it and 1 reports the current one.
    // The path is input for the first three and output for function 1.
    DirectoryService(3, drive, path, result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(fs::is_directory(Path("sub")));
    DirectoryService(3, drive, path, result);
    EXPECT_NE(result, 0);  // already there

    DirectoryService(2, drive, path, result);
    EXPECT_EQ(result, 0);
    std::string now;
    DirectoryService(1, drive, now, result);
    EXPECT_EQ(result, 0);
    // Compared in canonical form, since the temporary path may contain symbolic links.
    EXPECT_EQ(fs::path(now), fs::canonical(Path("sub")));
    DirectoryService(9, drive, now, result);  // any other function is 1
    EXPECT_EQ(fs::path(now), fs::canonical(Path("sub")));
    std::string back = before;
    // The process must leave "sub" before function 4 can be expected to remove it.
    DirectoryService(2, drive, back, result);
    EXPECT_EQ(plat::CurrentDirectory(), before);

    DirectoryService(4, drive, path, result);
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists(Path("sub")));
    DirectoryService(4, drive, path, result);
    EXPECT_NE(result, 0);
    EXPECT_GE(drive, 1);
}

TEST_F(ConsoleTest, DirectoryServiceSelectsAMappedDrive) {
    const std::string before = plat::CurrentDirectory();
    fs::create_directories(Path("d"));
    plat::MapDrive('D', Path("d"));
    // Drives are numbered from A: = 1, so 4 is D:. With an empty path function 2 selects the drive
    // alone.
    int drive = 4, result = -1;
    std::string path;
    DirectoryService(2, drive, path, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(drive, 4);
    EXPECT_EQ(fs::path(plat::CurrentDirectory()), fs::canonical(Path("d")));
    drive = 17;  // Q: is not mapped
    DirectoryService(2, drive, path, result);
    EXPECT_EQ(result, errDiskNotReady);
    // After the failure the variable no longer holds the 17 that was asked for but the drive still
    // in use.
    EXPECT_EQ(drive, 4);
    plat::ChangeDirectory(before);
    plat::ClearDrives();
}

TEST_F(ConsoleTest, SavedRectangleComesBack) {
    for (int c = 1; c <= 80; ++c) plat::PutCell(10, c, 'o', 0x12);
    // Row 9, column 5, 10 columns, 3 rows: columns 5..14 are saved. After the overwrite, row 10
    // gets its "o" back there, while columns 1..4 and 15..16 keep the "X".
    const SavedRect saved = SaveRect(9, 5, 10, 3);
    PrintAt(10, 1, std::string(80, 'X'), 0x4F);
    RestoreRect(saved);
    EXPECT_EQ(RowText(10, 1, 16), "XXXXooooooooooXX");
    EXPECT_EQ(AttrAt(10, 5), 0x12);
    EXPECT_EQ(AttrAt(10, 4), 0x4F);
}

}  // namespace
}  // namespace kxtest
