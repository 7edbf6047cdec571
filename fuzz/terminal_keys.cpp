// The terminal's byte decoder: the input is what a terminal sends, read as
// the terminal backend reads it. Every step takes at least one byte and no
// more than there are; a sequence that waits for more bytes is decided once
// no more come; a decoded key is a PC key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/termkeys.h"

using namespace kx::plat;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    while (!bytes.empty()) {
        RawKey key{};
        size_t used = 0;
        TermInput got = DecodeTermKey(bytes, false, key, used);
        if (got == TermInput::Incomplete) {
            // The bytes so far are all there is: the Esc delay has passed.
            used = 0;
            got = DecodeTermKey(bytes, true, key, used);
            if (got == TermInput::Incomplete) std::abort();
        }
        if (used < 1 || used > bytes.size()) std::abort();
        if (got == TermInput::Key && (key.ch < 0 || key.ch > 255 || key.scan < 0 || key.scan > 255)) std::abort();
        bytes.remove_prefix(used);
    }
    return 0;
}
