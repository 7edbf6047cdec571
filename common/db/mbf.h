// Microsoft Binary Format reals: the 4-byte single of wide record pointers
// and the 8-byte double of numeric sort keys.
#pragma once
#include <cstdint>

namespace kx {

// Byte 3 exponent (bias 128, 0 = value 0), bit 7 of byte 2 the sign, 23-bit
// mantissa below an implied leading 1. 1 -> 00 00 00 81, 10 -> 00 00 20 84.
// Conversions from double round to nearest. Magnitudes beyond the form's
// range (and infinities) saturate to its largest magnitude with the sign kept;
// magnitudes below its smallest value, and NaN, become 0.
void DoubleToMbf4(double value, uint8_t out[4]);
double Mbf4ToDouble(const uint8_t in[4]);

// Byte 7 exponent (bias 128), bit 7 of byte 6 the sign, 55-bit mantissa.
void DoubleToMbf8(double value, uint8_t out[8]);
double Mbf8ToDouble(const uint8_t in[8]);

}  // namespace kx
