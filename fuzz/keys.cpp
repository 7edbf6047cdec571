// The key-script and key-name decoder: a script's bytes as a headless run
// reads them (UTF-8 to CP437, then the key names decoded); every key of the
// result, written in key-name notation, must decode to itself again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/suite/common_area.h"
#include "common/suite/defaults.h"
#include "common/ui/keynames.h"
#include "platform/keyboard.h"

using namespace kx;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FillCommonDefaults(ca, DefaultsOptions{});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = plat::ScriptToCp437(std::string(reinterpret_cast<const char*>(data), size));
    DecodeKeyNames(text);
    for (size_t i = 0; i < text.size(); ++i) {
        const size_t start = i;
        int code = (unsigned char)text[i];
        if (code == 0 && i + 1 < text.size()) code = 256 + (unsigned char)text[++i];
        std::string name = EncodeKeyName(code);
        DecodeKeyNames(name);
        if (name != text.substr(start, i + 1 - start)) std::abort();
    }
    return 0;
}
