/*
 * Turns date text into year, month and day numbers and back, and places two-digit years in a
 * hundred-year window. Both readers send short years through WindowYear, which rests on one shared
 * window start, taken from the environment on first use unless SetCenturyStart came first. The
 * formula reader takes fixed character positions and checks number ranges, while the one for
 * outside files splits at separators and checks the real calendar. Neither changes the caller's
 * date when it returns false.
 */
#include "common/db/dates.h"

#include <cstdio>

#include "common/ui/allsubs.h"
#include "common/db/textnumber.h"
#include "platform/system.h"

namespace kx {

namespace {

// -1 lies outside the accepted years, so it can mark a window not settled yet.
int centuryStart = -1;

bool Digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Needs text that passed Digits; callers hand over at most four characters, so the int cannot
// overflow.
int DigitsValue(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool Valid(const CalendarDate& d) {
    return d.year >= 1 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
           d.day <= DaysInMonth(d.year, d.month);
}

}  // namespace

bool ParseCenturyYear(std::string_view text, int& year) {
    if (!Digits(text) || text.size() > 4) return false;
    const int y = DigitsValue(text);
    if (y < kMinCenturyStart || y > kMaxCenturyStart) return false;
    year = y;
    return true;
}

int CenturyStart() {
    if (centuryStart < 0) {
        int y = kDefaultCenturyStart;
        if (!ParseCenturyYear(plat::GetEnv("KESTRIX_CENTURY"), y)) y = kDefaultCenturyStart;
        centuryStart = y;
    }
    return centuryStart;
}

void SetCenturyStart(int year) { centuryStart = year; }

// C++ remainders keep the sign, hence the added 100. With a window from 1940, 5 gives -35, then
// 65, so WindowYear returns 2005.
int WindowRank(int yy) { return ((yy - CenturyStart() % 100) % 100 + 100) % 100; }

int WindowYear(int yy) { return CenturyStart() + WindowRank(yy); }

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool ReadDate(std::string_view text, CalendarDate& d) {
    if (text.size() < 8) return false;
    // The formula language has always read these parts leniently (" 5" is 5).
    const double m = TextToNumber(text.substr(0, 2)), day = TextToNumber(text.substr(3, 2));
    if (m < 1 || m > 12 || day < 1 || day > 31) return false;
    int year;
    // Length alone does not decide: "07/04/76 x" has 10 characters, but "76 x" is not all digits,
    // so 76 goes through the window.
    if (text.size() >= 10 && Digits(text.substr(6, 4))) {
        year = DigitsValue(text.substr(6, 4));
    } else {
        const double y = TextToNumber(text.substr(6, 2));
        if (y < 0) return false;
        year = WindowYear(int(y) % 100);
    }
    d.year = year;
    d.month = int(m);
    d.day = int(day);
    return true;
}

bool ReadOutsideDate(std::string_view text, CalendarDate& d) {
    text = TrimBlanks(text);
    std::string_view parts[3];
    char sep = 0;
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        size_t end = at;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        parts[i] = text.substr(at, end - at);
        // Refuses an empty part too, as in 1//2020.
        if (!Digits(parts[i])) return false;
        if (i < 2) {
            if (end >= text.size() || (text[end] != '-' && text[end] != '/')) return false;
            if (sep && text[end] != sep) return false;
            sep = text[end];
            at = end + 1;
        } else if (end != text.size()) {
            return false;
        }
    }
    CalendarDate r;
    if (parts[0].size() == 4) {  // YYYY-MM-DD, YYYY/MM/DD
        if (parts[1].size() > 2 || parts[2].size() > 2) return false;
        r.year = DigitsValue(parts[0]);
        r.month = DigitsValue(parts[1]);
        r.day = DigitsValue(parts[2]);
    } else if (sep == '/' && parts[0].size() <= 2 && parts[1].size() <= 2 &&
               (parts[2].size() == 4 || parts[2].size() == 2)) {
        // Month-first dates need slashes; 12-31-1999 is refused.
        r.month = DigitsValue(parts[0]);
        r.day = DigitsValue(parts[1]);
        r.year = parts[2].size() == 4 ? DigitsValue(parts[2]) : WindowYear(DigitsValue(parts[2]));
    } else {
        return false;
    }
    if (!Valid(r)) return false;
    d = r;
    return true;
}

// Adds the days of the full years before, of the months before, and the day itself, so 1 January
// of year 1 is 1. For 1 March 2000 that is 730119 + 59 + 1, plus the leap day already passed:
// 730180.
long DayNumber(const CalendarDate& d) {
    static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const long y = d.year - 1;
    long n = 365 * y + y / 4 - y / 100 + y / 400 + kBefore[d.month - 1] + d.day;
    if (d.month > 2 && IsLeapYear(d.year)) ++n;
    return n;
}

std::string IsoDate(const CalendarDate& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// The century is dropped: with the 1940 window, 2045 is stored as 45 and reads back as 1945.
std::string StoredDate(const CalendarDate& d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", d.month, d.day, d.year % 100);
    return buf;
}

}  // namespace kx
