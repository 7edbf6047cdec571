/*
 * Checks that CommonArea, the block of state that travels between programs as a JSON file, arrives
 * unchanged and complete. Much of this rests on VisitCommonArea, which hands over members by name
 * and reference: Filler uses it to give them distinct values before a round trip, and other tests
 * use it to look for gaps, repeated names or names that are gone. Damaged text has to end in a
 * SuiteError. The last test leaves the file format and compares the mode codes that
 * FillCommonDefaults sets.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "common/suite/common_area.h"
#include "common/suite/defaults.h"
#include "platform/errors.h"
#include "program_runner.h"

using namespace kx;

namespace {

// Fills every member with a value that differs from its default and from
// the other members, strings with arbitrary bytes 0..255.
struct Filler {
    // The fixed seed gives the same strings on each run, so a failure can be repeated.
    std::mt19937 rng{1234};
    // Shared by the overloads, so that two numeric members of one type do not get the same value
    // and a swap of them shows.
    int counter = 1;
    void Fill(int& v) { v = 1000 + counter++; }
    // Steps of 1.25 from 0.5 are exact in binary, so these values do not test rounding;
    // RealsRoundTripExactly does.
    void Fill(double& v) { v = 0.5 + counter++ * 1.25; }
    void Fill(std::string& s) {
        s.clear();
        int len = int(rng() % 40);
        for (int i = 0; i < len; ++i) s += char(rng() % 256);
        // The closing byte keeps a string from being empty when len is 0 and sets it apart from
        // its neighbours; it starts over after 256 fills.
        s += char(counter++ % 256);
    }
    template <class T, size_t N>
    void Fill(std::array<T, N>& a) {
        // For an array of arrays such as formFieldPos the element is an array again, and the call
        // comes back to this overload.
        for (auto& e : a) Fill(e);
    }
    template <class M>
    void operator()(const char*, M& m) { Fill(m); }
};

}  // namespace

TEST(CommonAreaFile, EveryMemberRoundTripsExactly) {
    CommonArea a;
    Filler f;
    VisitCommonArea(a, f);
    a.keyQueue.clear();
    // Each byte value once, including those that JSON cannot hold as they stand: control
    // characters below 32, and bytes above 127 that do not form UTF-8.
    for (int b = 0; b < 256; ++b) a.keyQueue += char(b);
    // The length 12 is given because the text has a NUL at position 9; without it the constructor
    // would stop there and leave just ab<ENTER>.
    a.macroText[3] = std::string("ab<ENTER>\0\xff}", 12);

    kxtest::TempDir temp("ca");

    std::string dir = temp.Dir();
    std::string path = dir + "/common.json";
    SaveCommonArea(a, path);
    CommonArea b;
    LoadCommonArea(path, b);

    std::string before = CommonAreaToJson(a), after = CommonAreaToJson(b);
    // Compares the visited members at one go. A loss in the writer itself could leave both texts
    // alike, which is why some members are also compared directly below.
    EXPECT_EQ(before, after);
    EXPECT_EQ(b.keyQueue, a.keyQueue);
    EXPECT_EQ(b.macroText[3], a.macroText[3]);
    EXPECT_EQ(b.fieldName[140], a.fieldName[140]);
    EXPECT_EQ(b.formFieldPos[77][1], a.formFieldPos[77][1]);
    EXPECT_DOUBLE_EQ(b.recordCount, a.recordCount);
    EXPECT_EQ(b.colorHighlight, a.colorHighlight);
}

TEST(CommonAreaFile, MemberListNamesEveryMemberOnce) {
    // A member left out of the visitor would silently not travel.
    // Members are visited in declaration order, so each must start where the
    // previous one ended (after alignment); a gap means one was left out.
    CommonArea c;
    std::set<std::string> names;
    const char* base = reinterpret_cast<const char*>(&c);
    size_t end = 0;
    std::string previous = "(start)";
    VisitCommonArea(c, [&](const char* name, auto& m) {
        EXPECT_TRUE(names.insert(name).second) << name;
        size_t align = alignof(std::remove_reference_t<decltype(m)>);
        // Rounds end up to the next multiple of align: 5 with an alignment of 4 gives (5 + 3) / 4
        // * 4 = 8.
        size_t expected = (end + align - 1) / align * align;
        size_t offset = size_t(reinterpret_cast<const char*>(&m) - base);
        EXPECT_EQ(offset, expected) << "member missing between " << previous << " and " << name;
        end = offset + sizeof(m);
        previous = name;
    });
    // No member follows the last one to show a gap, so the size of the whole struct, rounded up in
    // the same way, takes that part.
    size_t whole = (end + alignof(CommonArea) - 1) / alignof(CommonArea) * alignof(CommonArea);
    EXPECT_EQ(whole, sizeof(CommonArea)) << "member missing after " << previous;
}

TEST(CommonAreaFile, MalformedFilesAreRejected) {
    CommonArea c;
    std::string good = CommonAreaToJson(c);
    const std::string cases[] = {
        "",
        "not json",
        "{}",
        "[1,2,3]",
        "{\"_format\":1}",
        "{\"_format\":\"kestrix-common-area 2\"}",
        good.substr(0, good.size() / 2),
    };
    for (const auto& text : cases) {
        // A new object for each text, so that what one failed load may have filled in does not
        // reach the next.
        CommonArea out;
        try {
            CommonAreaFromJson(text, out);
            ADD_FAILURE() << "accepted: " << text.substr(0, 40);
        } catch (const SuiteError& e) {
            EXPECT_EQ(e.code(), errBadFormat);
        }
    }
    // A member of the wrong kind.
    std::string bad = good;
    // Found only while keyEsc is 27 by default and the JSON has no blank after the colon. The
    // ASSERT stops the test if that changes, since a replace at npos would throw out_of_range.
    auto pos = bad.find("\"keyEsc\":27");
    ASSERT_NE(pos, std::string::npos);
    // 11 is the length of "keyEsc":27 with its quotes, so the number alone turns into a string and
    // the JSON stays well formed.
    bad.replace(pos, 11, "\"keyEsc\":\"x\"");
    CommonArea out;
    EXPECT_THROW(CommonAreaFromJson(bad, out), SuiteError);
}

// The members the programs are written against, by the names they use. A
// member renamed or dropped would no longer travel under its name.
TEST(CommonAreaFile, EveryNamedMemberTravels) {
    std::vector<std::string> wanted = {
        "fieldName", "fieldBuffer", "fieldLength", "fieldType", "fieldDecimals", "fieldFormula",
        "fieldKeyWidth", "indexKeyBuffer", "macroText", "macroKey", "formFieldPos", "formPageFields",
        "formLine", "screenLine", "macrosDisabled", "keyExtended", "macroRecording", "formPageCount",
        "textColor", "macroSlots", "indexPointerBuffer", "indexPointerWidth", "indexRecordLength",
        "lastSortField", "lastSortOrder", "dataRecordLength", "topMargin", "leftMargin", "plainOutput",
        "sortPending", "suiteActive", "letterChars", "punctChars", "fileNameChars", "messageText",
        "continueText", "insertText1", "insertText2", "recordNumber", "keyCode", "keySpace",
        "fieldWindowOwner", "fieldCount", "keyText", "recordStatusBuffer", "programMode", "keyQueue",
        "printerRegularCode", "printerTwelveCode", "printerCompressedCode", "printerSixLpiCode",
        "printerEightLpiCode", "printerInitText", "printerInitCodes", "printerPort", "pageLength",
        "linesPerPage", "deleteMark", "forceFrames", "falseValue", "digitChars", "fieldPageCount", "soundOn",
        "trueValue", "waitRetrace", "dataFileName", "indexFileName", "sortInfoFileName", "modeReplace",
        "modeDelete", "modeDupWithin", "modeDupBetween", "printerCrOnly", "defaultCommas", "defaultNoZeros",
        "defaultParens", "returnProgram", "dataPath", "dataDrive", "recordCount", "databaseName",
        "textModeFlag", "fieldModeFlag", "useFormFeeds", "padCode", "sortWorkPrefix", "typeNumeric",
        "typeText", "typeDate", "typeAverage", "keyInsert", "keyDown", "keyEsc", "keyEnd", "keyEnter",
        "keyHome", "keyPgDn", "keyPgUp", "keyLeft", "keyRight", "keyUp", "keyDelete", "keyInsertText1",
        "keyInsertText2", "keyClearToEnd", "keyClearField", "keyBackspace", "keyAltF10Substitute",
        "keyScreenDumpSort", "keyScreenDump", "keyShell", "keyTab", "colorDosBack", "colorDosText",
        "colorReminder", "colorHeading", "colorNormal", "colorPrompt", "colorError", "colorAlertFrame",
        "colorEmphasis", "framedDialogs", "colorShadow", "boxShadow", "colorFrameAlt", "colorAnswer",
        "colorStatus", "colorFrame", "colorBlank", "colorExit", "colorInfo", "colorHighlight", "fmtFirstForm",
        "fmtType", "fmtNumber", "fmtText", "fmtDecimals", "fmtWidth", "fmtDollar", "fmtParens", "fmtNoZeros",
        "fmtCommas", "fmtJustify", "fmtOpenParen", "fmtCloseParen", "entryKeepScroll", "entryScroll",
        "entryWindow", "entryAcceptAltV", "entryRow", "entryColumn", "entryMaxLength", "entryAllowed",
        "entryEscClears", "entryText", "entryValue", "entryMode", "entryMoreColor", "entryNumeric",
        "entryKeepText", "entryCursor", "entryLength", "entryCursorColumn", "entryPaging", "fieldPage",
        "fieldPageOffset", "fieldListPages", "entryLayoutMode", "printerLineMax", "formulaConstants",
        "ctrlPrefixChar", "omitSingleSubtotals", "skipSpaceChecks",
    };
    for (char l = 'A'; l <= 'Z'; ++l)
        if (l != 'M') wanted.push_back(std::string("keyAlt") + l);  // Alt-M is the reader's own
    for (char l = 'A'; l <= 'D'; ++l) wanted.push_back(std::string("keyEndIfEmpty") + l);
    for (int k = 1; k <= 10; ++k) wanted.push_back("keyF" + std::to_string(k));

    CommonArea c;
    std::set<std::string> names;
    VisitCommonArea(c, [&](const char* name, auto&) { names.insert(name); });
    // Works one way: a member that travels but is not in the list passes.
    for (const auto& w : wanted) EXPECT_TRUE(names.count(w)) << w << " is not a member that travels";
}

TEST(CommonAreaFile, ArraysHaveTheirRoom) {
    CommonArea c;
    EXPECT_EQ(c.fieldName.size(), 141u);  // field numbers 0..140
    EXPECT_EQ(c.fieldLength.size(), 141u);
    EXPECT_EQ(c.indexKeyBuffer.size(), 141u);
    EXPECT_EQ(c.formFieldPos.size(), 141u);
    EXPECT_EQ(c.formFieldPos[0].size(), 2u);
    EXPECT_EQ(c.macroText.size(), 20u);  // slots 0..19
    EXPECT_EQ(c.macroKey.size(), 20u);
    EXPECT_EQ(c.formPageFields.size(), 7u);  // pages 0..6
    EXPECT_GE(c.formLine.size(), 20u);       // lines 0..19
    EXPECT_GE(c.screenLine.size(), 19u);     // lines 1..18
}

TEST(CommonAreaFile, RealsRoundTripExactly) {
    CommonArea a;
    // 0.1 and 1/3 have no exact binary form: written with fewer than 17 significant digits, a
    // double like 1/3 can come back as its neighbour. EXPECT_EQ compares without tolerance and
    // would show it.
    a.fmtNumber = 0.1;
    a.entryValue = -1234567.891;
    a.recordCount = 1000000;
    a.recordNumber = 1.0 / 3.0;
    CommonArea b;
    CommonAreaFromJson(CommonAreaToJson(a), b);
    EXPECT_EQ(b.fmtNumber, a.fmtNumber);
    EXPECT_EQ(b.entryValue, a.entryValue);
    EXPECT_EQ(b.recordCount, a.recordCount);
    EXPECT_EQ(b.recordNumber, a.recordNumber);
}

// kx-exp takes any mode below 4 for a mail-merge export: only the two
// mail-merge export codes may be there, and every code must be told apart.
TEST(CommonAreaDefaults, ModeCodesKeepTheMailMergeRule) {
    CommonArea c;
    FillCommonDefaults(c, DefaultsOptions{});
    EXPECT_GT(c.modeExportRegular, 0);
    EXPECT_LT(c.modeExportRegular, 4);
    EXPECT_GT(c.modeExportSpecial, 0);
    EXPECT_LT(c.modeExportSpecial, 4);
    const int others[] = {c.modeImportMenu, c.modeExportMenu, c.modeCloneMenu, c.modeExportWordPerfect,
                          c.modeExportDif, c.modeExportFixed, c.modeClone, c.modeImportRegular,
                          c.modeImportSpecial, c.modeImportWordPerfect, c.modeImportDif, c.modeImportFixed,
                          c.modeAppend, c.modeReplace, c.modeDelete, c.modeDupWithin, c.modeDupBetween};
    std::set<int> seen = {c.modeExportRegular, c.modeExportSpecial, 22, 23};  // 22, 23: kx-exp's text-editor codes
    for (int m : others) {
        EXPECT_GE(m, 4);
        EXPECT_TRUE(seen.insert(m).second) << "mode code " << m << " used twice";
    }
    // The four codes put in at the start were not checked for clashes, and a set drops a duplicate
    // silently. With 17 others the size must be 21; if the two export codes were equal it would be
    // 20.
    EXPECT_EQ(seen.size(), 4u + std::size(others));
}
