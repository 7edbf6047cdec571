// The value of a text as a number: one table for every reader of numbers
// (a field entry's value, a formula's VAL and field values, the sort's
// numeric keys), so that they cannot drift apart.
#pragma once
#include <limits>

namespace kxtest {

struct TextNumberCase {
    const char* text;  // at most 30 characters, no double quote
    double value;
};

inline constexpr double kLargest = std::numeric_limits<double>::max();

inline constexpr TextNumberCase kTextNumberCases[] = {
    // no number
    {"", 0}, {"      ", 0}, {"abc", 0}, {"-", 0}, {"+", 0}, {".", 0}, {"- 5", 0}, {"E5", 0},
    // blanks, signs, points
    {"42", 42}, {"   7", 7}, {"+5", 5}, {"-1.5", -1.5}, {".25", 0.25}, {"5.", 5}, {"-.5", -0.5},
    {"-0", 0}, {"-0.000", 0}, {"007", 7}, {"12.50  ", 12.5},
    // where reading stops
    {"12,000", 12}, {"1-2", 1}, {"3.4.5", 3.4}, {"9 9", 9},
    // exponents
    {"1.5E2x", 150}, {"-1.5e2", -150}, {"2d3", 2000}, {"2D-1", 0.2}, {"7E", 7}, {"3.25E", 3.25},
    {"1e+", 1}, {"1E-", 1}, {"1E+2", 100}, {"25e-1", 2.5},
    // the nearest double, also beyond 15 digits
    {"0.1", 0.1}, {"0.30000000000000004", 0.30000000000000004},
    {"123456789012345678901234", 123456789012345678901234.0}, {"9007199254740993", 9007199254740992.0},
    {"1e22", 1e22}, {"1e23", 1e23}, {"4.9e-324", 4.9e-324},
    // out of range
    {"1E999", kLargest}, {"-1E999", -kLargest}, {"1E-999", 0}, {"0.00001e-400", 0},
    {"99999E99999", kLargest},
};

}  // namespace kxtest
