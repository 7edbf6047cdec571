#include <gtest/gtest.h>

#include <cstdlib>

#include "common/ui/keynames.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "program_runner.h"

using namespace kx;

TEST(HeadlessScript, UnicodeCharactersArriveAsTheirCp437CodesAndLineBreaksAreIgnored) {
    kxtest::TempDir temp("script");
    std::string dir = temp.Dir();
    kxtest::WriteFile(dir + "/keys.txt", "\xc3\xa9\xe2\x96\xa0\n<F3>\r\nz\xfe");  // é ■ F3 z, then a raw CP437 byte
    setenv("KESTRIX_KEYS", (dir + "/keys.txt").c_str(), 1);
    plat::SetKeyScriptDecoder([](const std::string& t) {
        std::string s = t;
        DecodeKeyNames(s);
        return s;
    });
    plat::SetBackend(plat::MakeHeadlessBackend());
    std::vector<std::pair<int, int>> got;
    plat::RawKey k;
    while (plat::PollKey(k)) got.push_back({k.ch, k.scan});
    unsetenv("KESTRIX_KEYS");
    std::vector<std::pair<int, int>> want = {{130, 0}, {254, 0}, {0, 61}, {'z', 0}, {254, 0}};
    EXPECT_EQ(got, want);
}

namespace {

std::vector<std::pair<int, int>> PollAll() {
    std::vector<std::pair<int, int>> got;
    plat::RawKey k;
    while (plat::PollKey(k)) got.push_back({k.ch, k.scan});
    return got;
}

void UseScript(const std::string& path) {
    setenv("KESTRIX_KEYS", path.c_str(), 1);
    plat::SetKeyScriptDecoder([](const std::string& t) {
        std::string s = t;
        DecodeKeyNames(s);
        return s;
    });
    plat::SetBackend(plat::MakeHeadlessBackend());
    plat::HeadlessThrowWhenExhausted(true);
}

using Keys = std::vector<std::pair<int, int>>;

}  // namespace

// Polls stop at a <WAIT>; the next wait for a key removes it and the keys
// after it come again.
TEST(HeadlessScript, WaitStopsPollsUntilABlockingRead) {
    kxtest::TempDir temp("script");
    std::string dir = temp.Dir();
    kxtest::WriteFile(dir + "/keys.txt", "a<WAIT><F3><wait><Wait>\xff-b<WAIT>");
    UseScript(dir + "/keys.txt");
    EXPECT_EQ(PollAll(), (Keys{{'a', 0}}));
    EXPECT_EQ(PollAll(), Keys{});  // still waiting: polls do not pass it
    plat::IdleWait();
    EXPECT_EQ(PollAll(), (Keys{{0, 61}}));
    plat::IdleWait();  // two waits in a row need two blocking reads
    EXPECT_EQ(PollAll(), Keys{});
    plat::IdleWait();
    EXPECT_EQ(PollAll(), (Keys{{0xFF, 0}, {'-', 0}, {'b', 0}}));
    plat::IdleWait();  // the last wait
    EXPECT_THROW(plat::IdleWait(), plat::HeadlessKeysExhausted);
    unsetenv("KESTRIX_KEYS");
}

// The keys left at a transfer keep their waits (and a key byte 0xFF).
TEST(HeadlessScript, WaitsTravelToTheNextProgram) {
    kxtest::TempDir temp("script");
    std::string dir = temp.Dir();
    kxtest::WriteFile(dir + "/keys.txt", "a<WAIT>\xff<WAIT><NUL><255>c");
    UseScript(dir + "/keys.txt");
    plat::RawKey k;
    ASSERT_TRUE(plat::PollKey(k));
    const std::string rest = plat::RemainingScriptKeys();
    unsetenv("KESTRIX_KEYS");
    kxtest::WriteFile(dir + "/rest", rest);
    setenv("KESTRIX_KEYS_DECODED", (dir + "/rest").c_str(), 1);
    plat::SetBackend(plat::MakeHeadlessBackend());
    plat::HeadlessThrowWhenExhausted(true);
    EXPECT_EQ(PollAll(), Keys{});
    plat::IdleWait();
    EXPECT_EQ(PollAll(), (Keys{{0xFF, 0}}));
    plat::IdleWait();
    EXPECT_EQ(PollAll(), (Keys{{0, 255}, {'c', 0}}));
    EXPECT_THROW(plat::IdleWait(), plat::HeadlessKeysExhausted);
    unsetenv("KESTRIX_KEYS_DECODED");
}

// <WAIT> belongs to scripts: in a macro or an insert text it is typed.
TEST(HeadlessScript, WaitIsNoKeyName) {
    std::string text = "x<WAIT>";
    DecodeKeyNames(text);
    EXPECT_EQ(text, "x<WAIT>");
}
