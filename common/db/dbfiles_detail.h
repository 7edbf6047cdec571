// What the database files' sources share: the format error and the
// small conversions.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace kx::dbdetail {

[[noreturn]] inline void BadFormat(const std::string& text) { KX_THROW(errBadFormat, text); }

inline std::string Num(int64_t v) { return std::to_string(v); }

// A record count or number held as a real, as an integer (0 when absurd).
int64_t WholeNumber(double v);

inline void CopyPadded(std::string_view value, char* out, int width) {
    int n = 0;
    for (; n < width && n < int(value.size()); ++n) out[n] = value[n];
    for (; n < width; ++n) out[n] = ' ';
}

// where: "" or the header line ("line 2: ") the value came from.
void CheckFieldCount(int n, const std::string& where);

}  // namespace kx::dbdetail
