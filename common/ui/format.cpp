// FORMAT: rounding, separators, dollar sign, parentheses, zero suppression,
// fitting and justification.
#include "common/ui/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/db/textnumber.h"

namespace kx {

namespace {

const double kPow10[15] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};

// Sign position, integer digits (none for a fraction of one), "." and the
// fraction digits; about 15 significant digits.
std::string DecimalText(double v) {
    const double a = std::fabs(v);
    std::string t(1, v < 0 ? '-' : ' ');
    if (a == 0) return t + "0.";
    const int e = int(std::floor(std::log10(a)));
    const int decimals = std::clamp(14 - e, 0, 30);
    // to_chars gives the exact digits that printf's %f gives, without its cost.
    char buf[512];
    const auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals);
    std::string s(buf, r.ptr);
    size_t dot = s.find('.');
    if (dot != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
    } else {
        dot = s.size();
        s += '.';
    }
    if (dot == 1 && s[0] == '0') s.erase(0, 1);  // .5, not 0.5
    return t + s;
}

// The form DecimalText cut to d places takes, for a value rounded to d
// places (0..13) with at most 13 digits: the sign position, the digits and,
// for d > 0, "." and d places (a fraction keeps its "0" before the "." here).
// Fifteen significant digits give such a value's digits exactly, so they are
// the integer |v| * 10^d, without the search for the exponent. False for
// other values.
bool ShortFixed(double v, int d, std::string& t) {
    if (d < 0 || d > 13 || !(std::fabs(v) < 1e13 / kPow10[d])) return false;
    t.assign(1, v < 0 ? '-' : ' ');
    // |v| * 10^d is within a thousandth of the integer it stands for.
    AppendScaled(uint64_t(std::fabs(v) * kPow10[d] + 0.5), d, t);
    return true;
}

// The number as text in the switches left (one pass); rounds number and,
// with floating decimals, fixes decimals.
std::string NumberForm(const FormatRequest& r, FormatResult& o) {
    o.number = FormatRound(o.number, o.decimals);
    std::string t;
    size_t p = 0;  // position of ".", from 1
    if (ShortFixed(o.number, o.decimals, t)) {
        p = o.decimals == 0 ? t.size() + 1 : t.find('.') + 1;
    } else {
        t = DecimalText(o.number);
        p = t.find('.') + 1;
    }
    if (o.decimals == 14) {
        int room = r.width - int(p) + 1;
        if (o.number < 0) --room;
        if (o.dollar) --room;
        if (o.parens) --room;
        if (p >= 6 && p <= 8) room -= 1;
        else if (p >= 9 && p <= 11) room -= 2;
        else if (p >= 12) room -= 3;
        room = std::max(room, 0);
        const int used = std::min(int(t.size() - p), room);
        o.number = FormatRound(o.number, used);
        t = DecimalText(o.number);
        p = t.find('.') + 1;
        o.decimals = used;
    }
    const int d = o.decimals;
    if (d == 0) {
        t.resize(std::min(t.size(), p - 1));
    } else {
        t.resize(std::min(t.size(), p + size_t(d)));
        t.resize(p + size_t(d), '0');
    }
    if (r.noZeros && o.number == 0) return " ";
    if (d > 0 && p == 3 && t[1] == '0') {  // a fraction keeps no "0" before the "."
        t.erase(1, 1);
        --p;
    }
    if (o.commas && p > 5) {
        // Integer digits are t[1 .. p-2].
        for (int i = int(p) - 1 - 3; i > 1; i -= 3) t.insert(size_t(i), 1, ',');
    }
    TrimLeft(t, t);
    const bool negative = !t.empty() && t[0] == '-';
    if (o.dollar) t.insert(negative ? 1 : 0, 1, '$');
    if (o.parens) {
        if (negative) {
            t[0] = r.openParen;
            t += r.closeParen;
        } else {
            t += ' ';
        }
    }
    return t;
}

}  // namespace

double FormatRound(double v, int d) {
    if (d < 0 || d > 14) return v;
    const double y = v * kPow10[d];
    if (!std::isfinite(y) || std::fabs(y) >= 4503599627370496.0) return v;  // no fraction left to round
    return std::trunc(y + (v > 0 ? 0.5000001 : -0.5000001)) / kPow10[d];
}

void FormatNumber(const FormatRequest& r, FormatResult& o) {
    o.firstForm.clear();
    o.number = r.number;
    o.decimals = std::clamp(r.decimals, 0, 14);
    o.dollar = r.dollar;
    o.commas = r.commas;
    o.parens = r.parens;
    const int width = std::max(r.width, 0);
    const bool numeric = r.type >= r.typeNumeric;
    std::string t;
    if (r.type < 5) {
        if (r.justify == 0) {
            o.text.assign(r.text);
            return;
        }
        t.assign(r.text);
        TrimBoth(t, t);
    } else {
        for (;;) {
            if (r.type < r.typeNumeric)
                t.assign(r.text);
            else
                t = NumberForm(r, o);
            if (o.firstForm.empty()) o.firstForm = t;
            // A closing parenthesis' place stays.
            if (o.parens)
                TrimLeft(t, t);
            else
                TrimBoth(t, t);
            if (int(t.size()) <= width) break;
            if (o.dollar) {
                o.dollar = false;
            } else if (o.commas) {
                o.commas = false;
            } else if (o.parens) {
                o.parens = false;
            } else if (o.decimals > 0) {
                --o.decimals;
            } else {
                t.assign(size_t(width), '*');
                break;
            }
        }
    }
    const size_t n = std::min(t.size(), size_t(width));
    size_t at = 0;
    if (r.justify == 3)
        at = (size_t(width) - n) / 2;
    else if (r.justify == 2 || (r.justify == 0 && numeric))
        at = size_t(width) - n;
    o.text.assign(size_t(width), ' ');
    o.text.replace(at, n, t, 0, n);
}

void FormatNumber() {
    CommonArea& c = ca;
    FormatRequest r;
    r.type = c.fmtType;
    r.typeNumeric = c.typeNumeric;
    r.number = c.fmtNumber;
    r.text = c.fmtText;
    r.decimals = c.fmtDecimals;
    r.width = c.fmtWidth;
    r.dollar = IsTrue(c.fmtDollar);
    r.commas = IsTrue(c.fmtCommas);
    r.parens = IsTrue(c.fmtParens);
    r.noZeros = IsTrue(c.fmtNoZeros);
    r.justify = c.fmtJustify;
    if (c.fmtOpenParen != 0) r.openParen = char(c.fmtOpenParen);
    if (c.fmtCloseParen != 0) r.closeParen = char(c.fmtCloseParen);
    FormatResult o;
    FormatNumber(r, o);
    c.fmtText = std::move(o.text);
    c.fmtFirstForm = std::move(o.firstForm);
    c.fmtNumber = o.number;
    c.fmtDecimals = o.decimals;
    // Only a decoration dropped to fit is cleared; the parentheses' codes are
    // stored once a number was formatted with them.
    if (r.dollar && !o.dollar) c.fmtDollar = c.falseValue;
    if (r.commas && !o.commas) c.fmtCommas = c.falseValue;
    if (r.parens && !o.parens) c.fmtParens = c.falseValue;
    if (r.parens && r.type >= 5 && r.type >= r.typeNumeric) {
        if (c.fmtOpenParen == 0) c.fmtOpenParen = '(';
        if (c.fmtCloseParen == 0) c.fmtCloseParen = ')';
    }
}

}  // namespace kx
