// Decoding of the bytes a terminal sends into PC keys (character code, scan
// code). Pure functions, so the decoding can be checked without a terminal.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/keyboard.h"
#include "platform/system.h"

namespace kx::plat {

enum class TermInput {
    Key,         // key set; used bytes consumed
    Skipped,     // used bytes consumed that make no key (unknown sequence, focus report)
    Incomplete,  // the bytes so far begin a longer sequence; wait for more
};

// Decodes the key at the front of bytes (which must not be empty). final
// means no more bytes are coming soon (the Esc delay has passed): a prefix is
// then taken for what it is by itself, so a lone ESC is the Esc key and
// ESC '[' is Alt-[. Never returns Incomplete when final is set.
TermInput DecodeTermKey(std::string_view bytes, bool final, RawKey& key, size_t& used);

// PC scan code of a printable ASCII character on a US keyboard (0 when none).
int AsciiScanCode(int ch);

// Lets a frequent caller do real work only every intervalMs milliseconds of
// a coarse monotonic clock, so that checking is a clock read and a compare.
class PollGate {
public:
    explicit PollGate(int intervalMs) : interval_(intervalMs) {}
    bool Due(int64_t nowMs) {
        if (nowMs - last_ < interval_) return false;
        last_ = nowMs;
        return true;
    }
    void Reset() { last_ = INT64_MIN / 2; }

private:
    int64_t interval_;
    int64_t last_ = INT64_MIN / 2;
};

}  // namespace kx::plat
