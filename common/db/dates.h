// Dates as every program reads them: the formula language, the sort's date
// key, the report and the CSV form. Stored dates keep two-digit years; the
// century window says which hundred years they stand for.
#pragma once
#include <string>
#include <string_view>

namespace kx {

// The window is the 100 years from its first year: with 1940, 40-99 are
// 1940-1999 and 00-39 are 2000-2039.
constexpr int kDefaultCenturyStart = 1940;
constexpr int kMinCenturyStart = 1000;
constexpr int kMaxCenturyStart = 9900;

// The window's first year: KESTRIX_CENTURY when it holds a valid year,
// otherwise the default. Read once; SetCenturyStart overrides it.
int CenturyStart();
void SetCenturyStart(int year);
// A year for the window: digits only, kMinCenturyStart..kMaxCenturyStart.
bool ParseCenturyYear(std::string_view text, int& year);

// The four-digit year of a two-digit one (0..99) through the window.
int WindowYear(int yy);
// The position of a two-digit year in the window, 0 for its first year.
int WindowRank(int yy);

struct CalendarDate {
    int year = 0, month = 0, day = 0;
};

// A date as the formula language writes them: month in characters 1-2,
// day in 4-5 (any separators), then a four-digit year in 7-10 when those
// are four digits, otherwise a two-digit one in 7-8 through the window.
// false when shorter than 8 characters, the month is not 1-12 or the day
// not 1-31.
bool ReadDate(std::string_view text, CalendarDate& d);

// A date from an outside file: YYYY-MM-DD, YYYY/MM/DD, MM/DD/YYYY or
// MM/DD/YY (one- or two-digit months and days; blanks around it ignored),
// checked against the calendar.
bool ReadOutsideDate(std::string_view text, CalendarDate& d);

// Days from 1 January of the year 1 (Gregorian leap years), for ages and
// weekdays.
long DayNumber(const CalendarDate& d);
bool IsLeapYear(int year);

std::string IsoDate(const CalendarDate& d);     // YYYY-MM-DD
std::string StoredDate(const CalendarDate& d);  // MM/DD/YY, as a date field holds it

}  // namespace kx
