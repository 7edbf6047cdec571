/*
 * Checks the parsing of MM-DD-YYYY dates and the environment variable that overrides today's date.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system.h"

using namespace kx::plat;

TEST(Clock, FixedDateForm) {
    // The century rule is covered: 2000 is a leap year because 400 divides it, 1900 is not.
    struct Case {
        const char* text;
        bool valid;
        int y, m, d;
    } cases[] = {
        {"12-25-1987", true, 1987, 12, 25}, {"02-29-2000", true, 2000, 2, 29},
        {"02-29-1900", false, 0, 0, 0},     {"02-29-1987", false, 0, 0, 0},
        {"04-31-1987", false, 0, 0, 0},     {"00-10-1987", false, 0, 0, 0},
        {"12-25-87", false, 0, 0, 0},       {"12/25/1987", false, 0, 0, 0},
        {"1a-25-1987", false, 0, 0, 0},     {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int y = 0, m = 0, d = 0;
        EXPECT_EQ(ParseFixedDate(c.text, y, m, d), c.valid) << c.text;
        if (c.valid) {
            // One number holds the whole date, such as 19871225, so a single comparison covers the
            // three parts.
            EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d) << c.text;
        }
    }
}

TEST(Clock, TodayFromTheEnvironment) {
    setenv("KESTRIX_TODAY", "07-04-2031", 1);
    DateTime t = Now();
    EXPECT_EQ(t.year, 2031);
    EXPECT_EQ(t.month, 7);
    EXPECT_EQ(t.day, 4);
    // An invalid value leaves the computer's date.
    setenv("KESTRIX_TODAY", "07-32-2031", 1);
    t = Now();
    EXPECT_FALSE(t.year == 2031 && t.month == 7);
    // The environment belongs to the whole process, so a value left set would reach later tests.
    unsetenv("KESTRIX_TODAY");
}
