// Duplicates compared by sound: the code, the key, the walks in key order,
// and the planted pairs of kx-gendb found.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "common/suite/common_area.h"
#include "common/suite/defaults.h"
#include "search/csrch.h"
#include "search/soundkey.h"
#include "search_fixture.h"
#include "tools/dbtools/dbtools.h"

using namespace kx;
using namespace kx::csrch;
using srchtest::ScriptedHost;

namespace {

// Runs AppendSoundKey over the whole of text and hands back the result. The length is passed
// along, so the key doesn't depend on a closing null.
std::string Key(const std::string& text) {
    std::string k;
    AppendSoundKey(k, text.data(), int(text.size()));
    return k;
}

// Pins the code of single words in capitals. In these codes 0 is the th sound and X the sh sound,
// and a code may run past four characters, as AKSTNT for ACCIDENT does.
TEST(SoundKey, DoubleMetaphonePrimaryCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"SMITH", "SM0"},     {"SCHMIDT", "XMT"},  {"XAVIER", "SF"},     {"CAESAR", "SSR"},
        {"KNIGHT", "NT"},     {"LAUGH", "LF"},     {"EDGE", "AJ"},       {"WRIGHT", "RT"},
        {"CHEMISTRY", "KMSTR"}, {"JOSE", "HS"},    {"THOMAS", "TMS"},    {"PHILIP", "FLP"},
        {"CATHERINE", "K0RN"}, {"MEIER", "MR"},    {"HUGH", "H"},        {"DUMB", "TM"},
        {"CZERNY", "SRN"},    {"ISLAND", "ALNT"},  {"SUGAR", "XKR"},     {"MCHUGH", "MK"},
        {"ACCIDENT", "AKSTNT"}, {"BACCHUS", "PKS"}, {"GNOME", "NM"},     {"HOROWITZ", "HRTS"},
        {"BACH", "PK"},       {"CHARACTER", "KRKTR"}, {"ORCHID", "ARKT"},  {"GEORGE", "JRJ"},
    };
    for (const auto& [word, code] : cases) EXPECT_EQ(DoubleMetaphone(word), code) << word;
}

TEST(SoundKey, ThePlantedSetsSoundAlikeAndOtherNamesDoNot) {
    // The escape \x81 ends before the l, which is no hex digit, so that name holds one high byte
    // followed by "ller".
    const std::vector<std::vector<const char*>> alike = {
        {"Smith", "Smyth", "Smythe"}, {"Meyer", "Meier", "Maier"},   {"Schmidt", "Schmitt"},
        {"Catherine", "Katharine", "Kathryn"}, {"Jon", "John"},     {"Philip", "Phillip", "Filip"},
        {"Thompson", "Thomson"},      {"Stephen", "Steven"},         {"Reid", "Read"},
        {"Clark", "Clarke"},          {"Simpson", "Simson"},        {"O'Brien", "OBRIEN"},
        {"M\x81ller", "Muller"}};
    // Comparing with the first name of a set is enough: if each key equals the first, they all
    // equal one another.
    for (const auto& set : alike)
        for (const char* name : set) EXPECT_EQ(Key(name), Key(set[0])) << name << " and " << set[0];
    // Smith and Schmidt have the primary codes SM0 and XMT; taking Smith's secondary code into
    // account would bring them together. The last row shows that digits, the second word and the
    // break between words all count.
    const std::pair<const char*, const char*> apart[] = {
        {"Smith", "Jones"},     {"Smith", "Schmidt"},  {"Catherine", "Karen"}, {"John", "James"},
        {"Philip", "Paul"},     {"Thompson", "Thomas"}, {"Reid", "Ryan"},      {"Clark", "Carl"},
        {"Smith~John", "Smith~Jack"}, {"A1", "A2"},    {"Smith John", "SmithJohn"}};
    for (const auto& [a, b] : apart) EXPECT_NE(Key(a), Key(b)) << a << " and " << b;
}

TEST(SoundKey, WordsDigitsAndTheEndMark) {
    // Each word's code is followed by a blank, and \x01 closes the key. Trailing blanks of a field
    // add nothing, so padding can't make two names differ.
    EXPECT_EQ(Key("Smith~John   "), "SM0 JN \x01");
    // "12b" splits where the digits end: the digits stand as they are behind a #, and the b is
    // coded as a word of its own, P.
    EXPECT_EQ(Key("Apt 12b"), "APT #12 P \x01");
    EXPECT_EQ(Key("  "), "\x01");
    // Only the first n characters count.
    std::string k;
    AppendSoundKey(k, "Smith~John", 5);
    EXPECT_EQ(k, "SM0 \x01");
}

// --- the walks ---

const std::vector<kxtest::Field> kFields = {{"NAME", 20, 6, 1}, {"STATE", 2, 0, 1}};

// Each test gets a fresh suite state and a directory of its own. The searches take their settings
// from the shared srch, so a test opens its database, fills in srch, opens the list file and then
// runs.
class SoundSearch : public ::testing::Test {
protected:
    void SetUp() override {
        kxtest::StartHeadlessSuite();
        dir = temp.Dir();
        base = dir + "/CUST";
    }
    // Also runs after a test that has closed the database itself, so CloseDatabase has to bear a
    // second call.
    void TearDown() override { srchtest::CloseDatabase(); }
    // The list is closed before it is read, so that the text compared is the complete file.
    std::string List(const char* extension) {
        CloseListFile();
        return kxtest::ReadFile(dir + "/CUST" + extension);
    }
    // Builds a .D1 line: the number ends in the eighth column and the name is padded to 20 from
    // the tenth. The nine-character prefix holds for one-digit record numbers only. An empty state
    // must be given as two blanks.
    static std::string Line(int64_t r, const std::string& name, const std::string& state) {
        std::string s = "       " + std::to_string(r) + " " + name;
        s.resize(9 + 20, ' ');
        return s + state + "\r\n";
    }
    kxtest::TempDir temp{"sound"};
    std::string dir, base;
};

TEST_F(SoundSearch, WithinFindsSoundAlikesWhereverTheIndexHasThem) {
    srchtest::OpenDatabase(base, kFields,
                           {{"Katharine", "NY"}, {"Adams", "NY"}, {"Catherine", "NY"}, {"Smyth", "CA"},
                            {"Kathryn", "TX"}, {"Smith", "CA"}, {"Smythe", "CA"}});
    // NAME by sound over its 20 characters, then STATE plainly over 2. The middle number is the
    // field in a second database, 0 when searching within one.
    srch.compare = {{1, 0, 20, true}, {2, 0, 2}};
    srch.outputKind = outputDisk;
    OpenListFile(".D1");
    ScriptedHost host;
    EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Finished);
    // Groups in the order of their keys (K0RN before SM0), each in index order;
    // Kathryn of TX differs in the state.
    EXPECT_EQ(List(".D1"), Line(1, "Katharine", "NY") + Line(3, "Catherine", "NY") + " \r\n" + Line(4, "Smyth", "CA") +
                               Line(6, "Smith", "CA") + Line(7, "Smythe", "CA") + " \r\n");
    EXPECT_EQ(srch.groups, 2);
    // Counts every record of the groups, the first of each included: 2 for K0RN and 3 for SM0.
    EXPECT_EQ(srch.duplicates, 5);
    EXPECT_EQ(srch.outOfOrder, 0);
}

TEST_F(SoundSearch, WithinDeletesTheLaterOfEachPairAndSkipsDeletedEntries) {
    srchtest::OpenDatabase(base, kFields, {{"Reid", ""}, {"Read", ""}, {"Clark", ""}, {"Reed", ""}, {"Clarke", ""}});
    // Entry 4 deleted beforehand: it takes no part.
    db.index.Read(4);
    // A negative pointer marks the entry deleted and still keeps the record number.
    db.index.SetPointer(-4);
    db.index.Write(4);
    db.index.File().Flush();
    srch.compare = {{1, 0, 20, true}};
    srch.deleteDuplicates = true;
    ScriptedHost host;
    EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Finished);
    EXPECT_EQ(srch.groups, 2);
    srchtest::CloseDatabase();
    std::vector<double> pointers;
    for (const auto& e : srchtest::ReadIndex(base, 10, 4)) pointers.push_back(e.pointer);
    // Entries 2 and 5 were deleted by the run as the later of Reid/Read and Clark/Clarke; 4 keeps
    // the sign it had beforehand.
    EXPECT_EQ(pointers, (std::vector<double>{1, -2, 3, -4, -5}));
    // The deletion mark takes the place of the record's first character. The cast is needed
    // because a signed char would give -2 instead of 254.
    EXPECT_EQ(uint8_t(srchtest::Record(base + ".DTA", 23, 2)[0]), 254);
    EXPECT_EQ(srchtest::Record(base + ".DTA", 23, 1).substr(0, 4), "Reid");
}

TEST_F(SoundSearch, AnEntryNamingARecordAgainIsAStepOfItsOwn) {
    // Entries 2 and 4 name records 1 and 3 again (records 2 and 4 are named by none).
    srchtest::OpenDatabase(base, kFields, {{"Smith", ""}, {"Jones", ""}, {"Smyth", ""}, {"Jonas", ""}});
    for (const auto& [entry, record] : {std::pair{2, 1}, std::pair{4, 3}}) {
        db.index.Read(entry);
        db.index.SetPointer(record);
        db.index.Write(entry);
    }
    db.index.File().Flush();
    srch.compare = {{1, 0, 20, true}};
    srch.outputKind = outputDisk;
    OpenListFile(".D1");
    ScriptedHost host;
    EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Finished);
    // Entries are compared, not records, so record 1 is listed once for each entry naming it. All
    // four entries share the key of Smith and form one group; Jones and Jonas can't appear, as no
    // entry leads to them.
    EXPECT_EQ(List(".D1"), Line(1, "Smith", "  ") + Line(1, "Smith", "  ") + Line(3, "Smyth", "  ") + Line(3, "Smyth", "  ") +
                               " \r\n");
}

TEST_F(SoundSearch, BetweenMergesBothDatabasesInKeyOrder) {
    kxtest::MakeDatabase(dir + "/OTHER", {{"NAME", 20, 4, 1}, {"ZIP", 5, 0, 1}},
                         {{"Jones", "1"}, {"Smythe", "2"}, {"Kathryn", "3"}, {"Filip", "4"}}, 2);
    srchtest::OpenDatabase(base, kFields, {{"Smith", "NY"}, {"Catherine", "NY"}, {"Zed", "NY"}});
    ReadSecondHeader(SecondBaseName("OTHER"));
    OpenSecondDatabase();
    // Field 1 of the first database against field 1 of the second, both NAME.
    srch.compare = {{1, 1, 20, true}};
    srch.outputKind = outputDisk;
    // The lines then carry the compared field alone, in capitals, without STATE or ZIP.
    srch.printAllFields = false;
    OpenListFile(".D2");
    ScriptedHost host;
    EXPECT_EQ(FindDuplicatesBetween(host), RunEnd::Finished);
    // Here each match across the databases counts once, though two records take part in it. Zed,
    // Jones and Filip have no partner.
    EXPECT_EQ(srch.duplicates, 2);
    // The indent tells the sides apart: seven blanks for the first database, four for the second.
    auto left = [](int r, std::string name) { return "       " + std::to_string(r) + " " + name + "\r\n"; };
    auto right = [](int r, std::string name) { return "    " + std::to_string(r) + " " + name + "\r\n"; };
    std::string cat = "CATHERINE", kat = "KATHRYN", smith = "SMITH", smythe = "SMYTHE";
    for (std::string* s : {&cat, &kat, &smith, &smythe}) s->resize(20, ' ');
    EXPECT_EQ(List(".D2"), left(2, cat) + right(3, kat) + " \r\n" + left(1, smith) + right(2, smythe) + " \r\n");
    CloseSecondDatabase();
}

// --- the planted pairs ---

// The pairs of the groups of a .D1 list (record numbers, lower first).
std::set<std::pair<int64_t, int64_t>> PairsOf(const std::string& list) {
    std::set<std::pair<int64_t, int64_t>> pairs;
    std::vector<int64_t> group;
    std::istringstream in(list);
    std::string line;
    // Turns a group into all its pairs: records 4, 9 and 12 give (4,9), (4,12) and (9,12). An
    // empty group adds nothing.
    auto close = [&] {
        for (size_t i = 0; i < group.size(); ++i)
            for (size_t j = i + 1; j < group.size(); ++j)
                pairs.insert({std::min(group[i], group[j]), std::max(group[i], group[j])});
        group.clear();
    };
    while (std::getline(in, line)) {
        // getline takes off the \n but leaves the \r of the line end.
        if (line == " \r") {
            close();
        } else if (line.size() > 8 && line[7] >= '0' && line[7] <= '9') {
            // The number is right-aligned in the first eight columns, and stoll skips the blanks
            // before it. Lines without a digit in the eighth column are passed over.
            group.push_back(std::stoll(line.substr(0, 8)));
        }
    }
    // Takes in a last group that no blank line closes.
    close();
    return pairs;
}

TEST_F(SoundSearch, PlantedVariantsAreFoundAndWhatIsFoundWasPlanted) {
    // 140,000 records (keyed in parts on two threads), 7,000 of them
    // sound-alike variants of others; names compared by sound together with
    // the birth date.
    std::ostringstream out, err;
    const std::string truthFile = dir + "/truth.txt";
    ASSERT_EQ(tools::GendbMain({"--records", "140000", "--planted", "7000", "--truth", truthFile, "--out", dir + "/PLANT"},
                               out, err),
              0)
        << err.str();
    std::set<std::pair<int64_t, int64_t>> planted;
    std::istringstream truth(kxtest::ReadFile(truthFile));
    // The pairs go in as read, so the truth file must name the lower record first to match what
    // PairsOf builds.
    for (int64_t a, b; truth >> a >> b;) planted.insert({a, b});
    ASSERT_EQ(planted.size(), 7000u);

    // Runs the whole search from a newly loaded database, with sound switching just the name
    // comparison. Both runs use the name PLANT.D1, so the pairs are taken out before the next run.
    auto search = [&](bool sound) {
        kxtest::StartHeadlessSuite();
        LoadDatabaseIntoCommonArea(dir + "/PLANT");
        OpenDatabaseFiles();
        ResetSearchState();
        srch.compare = {{1, 0, 24, sound}, {7, 0, 8}};
        srch.outputKind = outputDisk;
        OpenListFile(".D1");
        ScriptedHost host;
        EXPECT_EQ(FindDuplicatesWithin(host), RunEnd::Finished);
        CloseListFile();
        CloseDatabaseFiles();
        return PairsOf(kxtest::ReadFile(dir + "/PLANT.D1"));
    };
    const auto found = search(true);
    size_t hits = 0;
    for (const auto& p : found) hits += planted.count(p);
    // At least 6,300 of the 7,000 planted pairs must be found.
    EXPECT_GE(double(hits) / double(planted.size()), 0.9) << hits << " of " << planted.size() << " planted pairs";
    // The other direction: at most a tenth of the pairs found may be unplanted. With nothing found
    // the division gives NaN, which fails the check too.
    EXPECT_GE(double(hits) / double(found.size()), 0.9) << hits << " of " << found.size() << " pairs found";
    // The plain comparison finds none of them: the names differ.
    for (const auto& p : search(false)) EXPECT_EQ(planted.count(p), 0u);
}

}  // namespace
