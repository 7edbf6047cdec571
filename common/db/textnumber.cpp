#include "common/db/textnumber.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace kx {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Nearest double of digits[.digits] followed by an exponent e, where the
// text is too long or the exponent too large for the exact fast path.
double Convert(std::string_view mantissa, int64_t e, int64_t magnitude, bool* tooLarge) {
    // from_chars rounds correctly and needs no terminator; it takes "e" only.
    std::string text(mantissa);
    text += 'e';
    text += std::to_string(e);
    double v = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        if (magnitude <= 0) return 0.0;
        if (tooLarge) *tooLarge = true;
        return std::numeric_limits<double>::max();
    }
    return v;
}

}  // namespace

double TextToNumber(std::string_view s, bool* tooLarge) {
    if (tooLarge) *tooLarge = false;
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && s[i] == ' ') ++i;
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    const size_t start = i;
    uint64_t mant = 0;
    int digits = 0;        // significant digits in mant
    int64_t exp10 = 0;     // value = mant * 10^exp10 while digits <= 19
    int64_t leading = 0;   // digits before the first significant one's place, for the magnitude
    bool any = false, exact = true;
    for (; i < n && IsDigit(s[i]); ++i) {
        any = true;
        if (mant == 0 && s[i] == '0') continue;
        ++leading;
        if (digits < 19) {
            mant = mant * 10 + uint64_t(s[i] - '0');
            ++digits;
        } else {
            ++exp10;
            exact = false;
        }
    }
    if (i < n && s[i] == '.') {
        for (++i; i < n && IsDigit(s[i]); ++i) {
            any = true;
            if (mant == 0 && s[i] == '0') {
                --exp10;
                --leading;
                continue;
            }
            if (digits < 19) {
                mant = mant * 10 + uint64_t(s[i] - '0');
                ++digits;
                --exp10;
            } else {
                exact = false;
            }
        }
    }
    if (!any) return 0;
    const size_t end = i;
    int64_t e = 0;
    if (i < n && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        size_t j = i + 1;
        bool eneg = false;
        if (j < n && (s[j] == '+' || s[j] == '-')) eneg = s[j++] == '-';
        if (j < n && IsDigit(s[j])) {
            for (; j < n && IsDigit(s[j]); ++j) e = std::min<int64_t>(e * 10 + (s[j] - '0'), 100000);
            if (eneg) e = -e;
        }
    }
    if (mant == 0) return 0;
    double v;
    const int64_t total = exp10 + e;
    if (exact && digits <= 15 && total >= -22 && total <= 22) {
        // Both factors are exact doubles: one rounding, the nearest value.
        v = total >= 0 ? double(mant) * kPow10[total] : double(mant) / kPow10[-total];
    } else {
        v = Convert(s.substr(start, end - start), e, leading + e, tooLarge);
    }
    return neg ? -v : v;
}

void AppendScaled(uint64_t k, int d, std::string& out) {
    // Written from the right: the places, the point, the whole part.
    char buf[40];
    char* p = buf + sizeof buf;
    for (int i = 0; i < d; ++i) {
        *--p = char('0' + k % 10);
        k /= 10;
    }
    if (d > 0) *--p = '.';
    do {
        *--p = char('0' + k % 10);
        k /= 10;
    } while (k != 0);
    out.append(p, size_t(buf + sizeof buf - p));
}

bool ScaledInteger(double v, int maxPlaces, int64_t& k, int& d) {
    static const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (!(std::fabs(v) < 1e15)) return false;
    for (d = 0; d <= std::min(maxPlaces, 15); ++d) {
        const double y = v * kPow10[d];
        if (!(std::fabs(y) < 1e15)) return false;
        // A k that fits is within a thousandth of y; the test below decides.
        k = int64_t(y < 0 ? y - 0.5 : y + 0.5);
        // Exact: k and 10^d are doubles, so the quotient is the nearest one.
        if (double(k) / kPow10[d] == v) return true;
    }
    return false;
}

}  // namespace kx
