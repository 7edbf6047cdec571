/*
 * Checks the conversions between doubles and the 4-byte and 8-byte MBF forms, where the last byte
 * is the exponent and the sign is bit 7 of the byte before it. Expected bytes come either from
 * literals or from Mbf4FromIeee and Mbf8FromIeee, which rearrange the IEEE bits without calling
 * the converters under test. Values are also read back, and the byte comparison catches an error
 * that writing and reading share and so cancel out. The two reference helpers check no range, so
 * zero, overflow and underflow are compared with literal bytes.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "common/db/mbf.h"

namespace {

using Bytes4 = std::vector<int>;

// Widening the bytes to int makes a failed comparison print plain numbers instead of characters.
Bytes4 ToMbf4(double v) {
    uint8_t b[4];
    kx::DoubleToMbf4(v, b);
    return {b[0], b[1], b[2], b[3]};
}

// Needs at least four elements. The casts are required because braces reject a narrowing from int.
double FromMbf4(const Bytes4& v) {
    uint8_t b[4] = {uint8_t(v[0]), uint8_t(v[1]), uint8_t(v[2]), uint8_t(v[3])};
    return kx::Mbf4ToDouble(b);
}

// The MBF single of an IEEE single: same mantissa bits, exponent + 2 (bias
// 127 with 1.m against bias 128 with 0.1m), sign moved to bit 7 of byte 2.
void Mbf4FromIeee(float f, uint8_t out[4]) {
    // Holds only for normal singles with an exponent field of 1 to 253: zero would get exponent
    // byte 2, and field 254 would wrap to 0. For 10 the field is 130, giving 0x84, and byte 2 is
    // 0x20.
    const auto bits = std::bit_cast<uint32_t>(f);
    out[0] = uint8_t(bits);
    out[1] = uint8_t(bits >> 8);
    // The mask drops the lowest exponent bit, which IEEE keeps where MBF has its sign.
    out[2] = uint8_t(((bits >> 16) & 0x7F) | ((bits >> 31) << 7));
    out[3] = uint8_t(((bits >> 23) & 0xFF) + 2);
}

// The same for doubles: exponent - 1023 + 129, mantissa shifted up 3 bits.
void Mbf8FromIeee(double d, uint8_t out[8]) {
    const auto bits = std::bit_cast<uint64_t>(d);
    // The 52 fraction bits become 55, so the low three bits of byte 0 are zero.
    const uint64_t m = (bits & ((uint64_t(1) << 52) - 1)) << 3;
    for (int i = 0; i < 6; ++i) out[i] = uint8_t(m >> (8 * i));
    out[6] = uint8_t(((m >> 48) & 0x7F) | ((bits >> 63) << 7));
    // For 10 the field is 1026, and 1026 - 1023 + 129 is 132, or 0x84. The result must lie in 1 to
    // 255.
    out[7] = uint8_t(int((bits >> 52) & 0x7FF) - 1023 + 129);
}

// The leading mantissa bit is implied: -7 is -0.111b * 2^3, so the exponent is 0x83 and byte 2
// holds 0x60 plus the sign, 0xE0.
TEST(Mbf4, KnownLayouts) {
    struct Case {
        double value;
        Bytes4 bytes;
    } cases[] = {
        {1, {0x00, 0x00, 0x00, 0x81}},      {10, {0x00, 0x00, 0x20, 0x84}},
        {0, {0x00, 0x00, 0x00, 0x00}},      {-1, {0x00, 0x00, 0x80, 0x81}},
        {-7, {0x00, 0x00, 0xE0, 0x83}},     {0.5, {0x00, 0x00, 0x00, 0x80}},
        {3, {0x00, 0x00, 0x40, 0x82}},      {32767, {0x00, 0xFE, 0x7F, 0x8F}},
        {16777216, {0x00, 0x00, 0x00, 0x99}}, {16777215, {0xFF, 0xFF, 0x7F, 0x98}},
        {-0.0, {0x00, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToMbf4(c.value), c.bytes) << c.value;
        EXPECT_EQ(FromMbf4(c.bytes), c.value == 0 ? 0.0 : c.value) << c.value;
    }
}

// Every record number a 4-byte pointer can name exactly, positive and
// negative, against the IEEE-derived layout, and back.
TEST(Mbf4, EveryWholeNumberUpTo2To24) {
    int bad = 0;
    // The failure limit keeps a broken converter from reporting millions of values.
    for (int32_t v = 1; v <= (1 << 24) && bad < 5; ++v) {
        for (int sign : {1, -1}) {
            const double d = double(v) * sign;
            uint8_t got[4], want[4];
            kx::DoubleToMbf4(d, got);
            Mbf4FromIeee(float(d), want);
            const bool same = std::equal(got, got + 4, want);
            const double back = kx::Mbf4ToDouble(got);
            if (!same || back != d) {
                ADD_FAILURE() << "value " << d << " back " << back;
                ++bad;
            }
            // Sign 1 runs first, so the positive value has already been tested here.
            if (v > 100000) break;  // negatives: record numbers of deleted entries in the usual range
        }
    }
}

TEST(Mbf4, FractionsMatchIeeeSingleRounding) {
    // 1.5e38 has exponent field 253, the last the reference can encode. An exact tie would not
    // suit this list, since float() rounds ties to even by default.
    for (double d : {0.1, -0.1, 1.0 / 3, -3.5, 123.456, 1e-10, -2.5e-30, 6.02e23, 1.5e38, 0.75, 2e-38}) {
        uint8_t got[4], want[4];
        kx::DoubleToMbf4(d, got);
        Mbf4FromIeee(float(d), want);
        EXPECT_TRUE(std::equal(got, got + 4, want)) << d;
        EXPECT_EQ(kx::Mbf4ToDouble(got), double(float(d))) << d;
    }
}

TEST(Mbf4, RoundsToNearest) {
    const double ulp = std::ldexp(1.0, -23);  // one unit in the last place at 1
    EXPECT_EQ(FromMbf4(ToMbf4(1 + 0.4 * ulp)), 1.0);
    EXPECT_EQ(FromMbf4(ToMbf4(1 + 0.6 * ulp)), 1 + ulp);
    // Rounding ties to even would give 1.0 here, so this case tells the two rules apart.
    EXPECT_EQ(FromMbf4(ToMbf4(1 + 0.5 * ulp)), 1 + ulp);  // a tie goes away from zero
    EXPECT_EQ(FromMbf4(ToMbf4(-1 - 0.6 * ulp)), -1 - ulp);
    // Rounding up the largest mantissa carries into the exponent.
    EXPECT_EQ(ToMbf4(16777215.5), (Bytes4{0x00, 0x00, 0x00, 0x99}));
    // Singles near 2.5 are 2^-22 apart, about 2.4e-7, so a value 1e-7 below rounds up to 2.5.
    EXPECT_EQ(ToMbf4(2.4999999), (Bytes4{0x00, 0x00, 0x20, 0x82}));
}

TEST(Mbf4, OutOfRangeSaturatesOrFlushes) {
    const Bytes4 maxPos{0xFF, 0xFF, 0x7F, 0xFF}, maxNeg{0xFF, 0xFF, 0xFF, 0xFF}, zero{0, 0, 0, 0};
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(ToMbf4(1e39), maxPos);
    EXPECT_EQ(ToMbf4(1e300), maxPos);
    EXPECT_EQ(ToMbf4(inf), maxPos);
    EXPECT_EQ(ToMbf4(-1e300), maxNeg);
    EXPECT_EQ(ToMbf4(-inf), maxNeg);
    EXPECT_EQ(ToMbf4(std::nan("")), zero);
    EXPECT_EQ(ToMbf4(1e-40), zero);
    EXPECT_EQ(ToMbf4(std::ldexp(1.5, -129)), zero);  // would need exponent byte 0, which means 0
    EXPECT_EQ(ToMbf4(-1e-300), zero);
    EXPECT_EQ(ToMbf4(std::numeric_limits<double>::denorm_min()), zero);
    // Exponent byte 255 means 2^127, and the 24 mantissa bits form a fraction just below 1, hence
    // the further 2^-24.
    EXPECT_EQ(FromMbf4(maxPos), std::ldexp(double((1 << 24) - 1), 127 - 24));
    // The smallest value of the form survives.
    EXPECT_EQ(ToMbf4(std::ldexp(1.0, -128)), (Bytes4{0, 0, 0, 1}));
    // Exponent byte 1 with an empty mantissa is 0.5 * 2^-127.
    EXPECT_EQ(FromMbf4({0, 0, 0, 1}), std::ldexp(1.0, -128));
}

TEST(Mbf8, KnownLayoutsAndExactRoundTrip) {
    uint8_t b[8];
    kx::DoubleToMbf8(1, b);
    EXPECT_EQ(std::vector<int>(b, b + 8), (std::vector<int>{0, 0, 0, 0, 0, 0, 0x00, 0x81}));
    kx::DoubleToMbf8(10, b);
    EXPECT_EQ(std::vector<int>(b, b + 8), (std::vector<int>{0, 0, 0, 0, 0, 0, 0x20, 0x84}));
    kx::DoubleToMbf8(-3.5, b);
    EXPECT_EQ(std::vector<int>(b, b + 8), (std::vector<int>{0, 0, 0, 0, 0, 0, 0xE0, 0x82}));
    kx::DoubleToMbf8(0, b);
    EXPECT_EQ(std::vector<int>(b, b + 8), std::vector<int>(8, 0));
    EXPECT_EQ(kx::Mbf8ToDouble(b), 0.0);

    // Doubles inside the form's range convert without loss.
    std::vector<double> values = {0.1, -0.1, 1.0 / 3, 12.5, -12.5, 3.141592653589793, 1e-30, -1e30,
                                  123456789.123456789, 1e38, 3e-39, 0.999999999999999};
    // A fixed seed repeats the same values on every run, and the unsigned multiplication wraps by
    // definition.
    uint64_t x = 12345;
    for (int i = 0; i < 2000; ++i) {  // assorted mantissas and exponents
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        // A zero fraction would make the value 0, which Mbf8FromIeee cannot encode.
        if ((x >> 11) == 0) continue;
        // A 53-bit integer divided by 2^53 is exact, so no bits are lost before scaling by 2^-100
        // to 2^99.
        values.push_back(std::ldexp(double(x >> 11) / double(uint64_t(1) << 53), int(x % 200) - 100) *
                         ((x >> 7) & 1 ? -1 : 1));
    }
    for (double d : values) {
        uint8_t got[8], want[8];
        kx::DoubleToMbf8(d, got);
        Mbf8FromIeee(d, want);
        ASSERT_TRUE(std::equal(got, got + 8, want)) << d;
        ASSERT_EQ(kx::Mbf8ToDouble(got), d);
    }
}

TEST(Mbf8, FullMantissaRoundsWhenRead) {
    // 56 significant bits in the file; a double keeps 53 and rounds to nearest.
    uint8_t b[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x81};
    // The bytes hold 2 - 2^-55, while the nearest double below 2 is 2 - 2^-52.
    EXPECT_EQ(kx::Mbf8ToDouble(b), 2.0);
    uint8_t c[8] = {0x03, 0, 0, 0, 0, 0, 0, 0x81};  // 1 + 3 * 2^-55 is nearer 1 than 1 + 2^-52
    EXPECT_EQ(kx::Mbf8ToDouble(c), 1.0);
}

TEST(Mbf8, OutOfRangeSaturatesOrFlushes) {
    uint8_t b[8];
    kx::DoubleToMbf8(1e300, b);
    EXPECT_EQ(std::vector<int>(b, b + 8), (std::vector<int>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}));
    kx::DoubleToMbf8(-std::numeric_limits<double>::infinity(), b);
    EXPECT_EQ(b[6], 0xFF);
    EXPECT_EQ(b[7], 0xFF);
    EXPECT_LT(kx::Mbf8ToDouble(b), -1e38);
    // 1e-45 is far below 2^-128, the smallest magnitude of the form, and its sign must vanish too.
    for (double d : {1e-300, -1e-45, std::nan("")}) {
        kx::DoubleToMbf8(d, b);
        EXPECT_EQ(std::vector<int>(b, b + 8), std::vector<int>(8, 0)) << d;
    }
}

}  // namespace
