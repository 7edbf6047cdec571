// FORMAT: a value as the text printed in a field of a given width.
#pragma once
#include <string>
#include <string_view>

namespace kx {

// Everything FORMAT reads. Members the caller does not set get these values.
struct FormatRequest {
    int type = 5;         // field-type code: below 5 text, from typeNumeric up numeric
    int typeNumeric = 5;  // the first numeric type code of the field table
    double number = 0;
    std::string_view text;  // the value of a non-numeric type
    int decimals = 0;       // 0..13, or 14 = floating (as many as fit)
    int width = 0;
    bool dollar = false, commas = false, parens = false, noZeros = false;
    int justify = 0;  // 0 default (numbers right, the rest left), 1 left, 2 right, 3 centred
    char openParen = '(', closeParen = ')';
};

// What FORMAT gives back.
struct FormatResult {
    std::string text;       // exactly width characters; a text with justify 0 as it came
    std::string firstForm;  // the first complete form, before decorations were dropped; "" for a text
    double number = 0;      // rounded as printed
    int decimals = 0;       // the places used
    bool dollar = false, commas = false, parens = false;  // the decorations kept
};

// Formats r into o; o's strings keep their room from call to call.
void FormatNumber(const FormatRequest& r, FormatResult& o);

// The same through the common area's formatting members: reads fmtType,
// fmtNumber, fmtText, fmtDecimals, fmtWidth and the switches; leaves the
// result in fmtText, the first complete form in fmtFirstForm, the rounded
// value in fmtNumber, the decimals used in fmtDecimals, and clears the
// decorations it had to drop.
void FormatNumber();

// v rounded to d places (0..14; other d leave v unchanged), halves away from
// zero with a margin for values held a little below their decimal form.
double FormatRound(double v, int d);

}  // namespace kx
