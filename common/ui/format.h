// FORMAT: a value as the text printed in a field of a given width.
#pragma once

namespace kx {

// Formats through the common area's formatting members: reads fmtType,
// fmtNumber, fmtText, fmtDecimals, fmtWidth and the switches; leaves the
// result (exactly fmtWidth characters) in fmtText, the first complete form
// in fmtFirstForm, the rounded value in fmtNumber, the decimals used in
// fmtDecimals, and clears the decorations it had to drop.
void FormatNumber();

// v rounded to d places (0..14; other d leave v unchanged), halves away from
// zero with a margin for values held a little below their decimal form.
double FormatRound(double v, int d);

}  // namespace kx
