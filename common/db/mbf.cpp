// Microsoft Binary Format conversions.
//
// Both forms store value = +-0.1mmm...(binary) x 2^(exponent - 128) with the
// leading 1 implied. They have no infinities, NaNs or denormals, so values
// that do not fit are mapped instead of carried over:
//   - magnitude too large (and infinities): saturates to the largest
//     magnitude of the form, sign kept;
//   - magnitude below the smallest normal value after rounding: 0;
//   - NaN: 0.
#include "common/db/mbf.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace kx {

namespace {

// Splits |value| into a mantissa of `bits` significant bits (top bit set)
// and the MBF exponent byte, rounding to nearest. Returns false for 0.
bool SplitMbf(double value, int bits, uint64_t& mantissa, int& exponent) {
    double mag = std::fabs(value);
    if (std::isnan(mag) || mag == 0) return false;
    const uint64_t top = uint64_t(1) << (bits - 1);
    if (std::isinf(mag)) {
        mantissa = (top << 1) - 1;
        exponent = 255;
        return true;
    }
    int e = 0;
    double f = std::frexp(mag, &e);  // mag = f * 2^e, 0.5 <= f < 1
    // f * 2^bits is below 2^bits, so it fits the 64-bit integer.
    mantissa = uint64_t(std::round(std::ldexp(f, bits)));
    if (mantissa >> bits) {  // rounded up to 2^bits
        mantissa = top;
        ++e;
    }
    exponent = e + 128;
    if (exponent < 1) return false;
    if (exponent > 255) {
        mantissa = (top << 1) - 1;
        exponent = 255;
    }
    return true;
}

double JoinMbf(uint64_t mantissa, int bits, int exponent, bool negative) {
    double v = std::ldexp(double(mantissa), exponent - 128 - bits);
    return negative ? -v : v;
}

}  // namespace

void DoubleToMbf4(double value, uint8_t out[4]) {
    uint64_t m = 0;
    int e = 0;
    // Whole numbers below 2^24 (record pointers) are exact: the mantissa is
    // the number shifted up to 24 bits.
    const double mag = std::fabs(value);
    if (mag >= 1 && mag < 16777216.0 && mag == double(uint32_t(mag))) {
        const uint32_t v = uint32_t(mag);
        const int bits = std::bit_width(v);
        m = uint64_t(v) << (24 - bits);
        e = 128 + bits;
    } else if (!SplitMbf(value, 24, m, e)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    out[0] = uint8_t(m);
    out[1] = uint8_t(m >> 8);
    out[2] = uint8_t(((m >> 16) & 0x7F) | (value < 0 ? 0x80 : 0));
    out[3] = uint8_t(e);
}

double Mbf4ToDouble(const uint8_t in[4]) {
    if (in[3] == 0) return 0;
    uint64_t m = uint64_t(in[0]) | uint64_t(in[1]) << 8 | uint64_t(in[2] & 0x7F) << 16 | 0x800000;
    const bool negative = (in[2] & 0x80) != 0;
    // Record pointers are whole numbers: 0.1mmm (24 bits) x 2^(e - 128) with
    // no bits below the point is read without the detour through ldexp.
    const int e = in[3];
    if (e >= 129 && e <= 152) {
        const int shift = 152 - e;
        if ((m & ((uint64_t(1) << shift) - 1)) == 0) {
            const double v = double(m >> shift);
            return negative ? -v : v;
        }
    }
    return JoinMbf(m, 24, in[3], negative);
}

void DoubleToMbf8(double value, uint8_t out[8]) {
    uint64_t m = 0;
    int e = 0;
    if (!SplitMbf(value, 56, m, e)) {
        for (int i = 0; i < 8; ++i) out[i] = 0;
        return;
    }
    for (int i = 0; i < 6; ++i) out[i] = uint8_t(m >> (8 * i));
    out[6] = uint8_t(((m >> 48) & 0x7F) | (value < 0 ? 0x80 : 0));
    out[7] = uint8_t(e);
}

double Mbf8ToDouble(const uint8_t in[8]) {
    if (in[7] == 0) return 0;
    uint64_t m = uint64_t(1) << 55 | uint64_t(in[6] & 0x7F) << 48;
    for (int i = 0; i < 6; ++i) m |= uint64_t(in[i]) << (8 * i);
    // 56 significant bits: the conversion to double rounds to nearest.
    return JoinMbf(m, 56, in[7], (in[6] & 0x80) != 0);
}

}  // namespace kx
