#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <type_traits>

#include "common/common_area.h"
#include "platform/errors.h"
#include "program_runner.h"

using namespace kx;

namespace {

// Fills every member with a value that differs from its default and from
// the other members, strings with arbitrary bytes 0..255.
struct Filler {
    std::mt19937 rng{1234};
    int counter = 1;
    void Fill(int& v) { v = 1000 + counter++; }
    void Fill(double& v) { v = 0.5 + counter++ * 1.25; }
    void Fill(std::string& s) {
        s.clear();
        int len = int(rng() % 40);
        for (int i = 0; i < len; ++i) s += char(rng() % 256);
        s += char(counter++ % 256);
    }
    template <class T, size_t N>
    void Fill(std::array<T, N>& a) {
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
    for (int b = 0; b < 256; ++b) a.keyQueue += char(b);
    a.macroText[3] = std::string("ab<ENTER>\0\xff}", 12);

    std::string dir = kxtest::MakeTempDir("ca");
    std::string path = dir + "/common.json";
    SaveCommonArea(a, path);
    CommonArea b;
    LoadCommonArea(path, b);
    kxtest::RemoveTree(dir);

    std::string before = CommonAreaToJson(a), after = CommonAreaToJson(b);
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
        size_t expected = (end + align - 1) / align * align;
        size_t offset = size_t(reinterpret_cast<const char*>(&m) - base);
        EXPECT_EQ(offset, expected) << "member missing between " << previous << " and " << name;
        end = offset + sizeof(m);
        previous = name;
    });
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
        good.substr(0, good.size() / 2),
    };
    for (const auto& text : cases) {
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
    auto pos = bad.find("\"keyEsc\":27");
    ASSERT_NE(pos, std::string::npos);
    bad.replace(pos, 11, "\"keyEsc\":\"x\"");
    CommonArea out;
    EXPECT_THROW(CommonAreaFromJson(bad, out), SuiteError);
}
