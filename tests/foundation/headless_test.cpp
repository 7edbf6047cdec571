#include <gtest/gtest.h>

#include <cstdlib>

#include "common/keynames.h"
#include "platform/backend.h"
#include "platform/keyboard.h"
#include "program_runner.h"

using namespace kx;

TEST(HeadlessScript, UnicodeCharactersArriveAsTheirCp437CodesAndLineBreaksAreIgnored) {
    std::string dir = kxtest::MakeTempDir("script");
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
    kxtest::RemoveTree(dir);
    std::vector<std::pair<int, int>> want = {{130, 0}, {254, 0}, {0, 61}, {'z', 0}, {254, 0}};
    EXPECT_EQ(got, want);
}
