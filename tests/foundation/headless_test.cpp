#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "common/ui/allsubs.h"
#include "common/ui/getinkey.h"
#include "common/ui/keynames.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/system.h"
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

// KESTRIX_TRACE: the screen as each key taken found it (cursor, characters,
// attributes) and each tone, in the order they came.
TEST(HeadlessScript, TraceHoldsTheScreenAtEachKeyTakenAndTheTones) {
    kxtest::TempDir temp("script");
    const std::string dir = temp.Dir();
    kxtest::WriteFile(dir + "/keys.txt", "ab");
    setenv("KESTRIX_TRACE", (dir + "/trace.txt").c_str(), 1);
    UseScript(dir + "/keys.txt");
    plat::SetScreenColor(0x07);
    plat::ClearScreen();
    plat::PutCell(1, 1, 'X', 0x1E);
    plat::SetCursorPos(3, 7);
    plat::SetCursorVisible(true);
    int code = 0;
    std::string text;
    GetKey(code, text);
    EXPECT_EQ(code, 'a');
    plat::Tone(500, 0.25);
    plat::SetCursorVisible(false);
    plat::PutCell(1, 2, 'Y', 0x07);
    // A look-ahead takes no key: nothing is traced.
    code = -1;
    ReadKey(code);
    code = 0;
    GetKey(code, text);
    EXPECT_EQ(code, 'b');
    unsetenv("KESTRIX_TRACE");
    unsetenv("KESTRIX_KEYS");
    const std::string trace = kxtest::ReadFile(dir + "/trace.txt");
    EXPECT_EQ(kxtest::CountOf(trace, "--- key;"), 2) << trace;
    const size_t first = trace.find("--- key; cursor 3 7 shown\n");
    const size_t tone = trace.find("tone 500 0.25\n");
    const size_t second = trace.find("--- key; cursor 3 7 hidden\n");
    ASSERT_NE(first, std::string::npos) << trace;
    ASSERT_NE(tone, std::string::npos) << trace;
    ASSERT_NE(second, std::string::npos) << trace;
    EXPECT_LT(first, tone);
    EXPECT_LT(tone, second);
    // Each screen: 25 rows of text, then 25 rows of 80 attributes in hex.
    const std::string firstScreen = trace.substr(first, tone - first);
    EXPECT_NE(firstScreen.find("\nX" + std::string(79, ' ') + "\n"), std::string::npos);
    EXPECT_NE(firstScreen.find("\n1e07"), std::string::npos);
    const std::string secondScreen = trace.substr(second);
    EXPECT_NE(secondScreen.find("\nXY" + std::string(78, ' ') + "\n"), std::string::npos);
    EXPECT_EQ(std::count(secondScreen.begin(), secondScreen.end(), '\n'), 1 + 25 + 25);
}
