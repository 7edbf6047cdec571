// The value of a number written as text, as every program reads one: a
// field's content, a typed answer, a formula's text. One reader, so that a
// sort, a selection and an entry agree on what a text is worth.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace kx {

// Leading blanks are skipped; then an optional sign, digits with an
// optional "." and more digits, and an optional exponent ("E" or "D", any
// case, an optional sign, digits; a marker without digits is not part of
// the number). Reading stops at the first character that cannot continue
// the number. A text without digits is 0, and so is -0. The value is the
// nearest double; one too large for a double is the largest double with its
// sign (and *tooLarge true, when given), one too small is 0.
double TextToNumber(std::string_view text, bool* tooLarge = nullptr);

// The other way, for the many short numbers a run prints: k / 10^d in fixed
// notation with d places (0..15), "0.05" for k 5 and d 2, appended to out.
void AppendScaled(uint64_t k, int d, std::string& out);
// The integer k when v is exactly the double nearest k / 10^d for some d in
// 0..maxPlaces and |k| is below 10^15; otherwise false.
bool ScaledInteger(double v, int maxPlaces, int64_t& k, int& d);

}  // namespace kx
