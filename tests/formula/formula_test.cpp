// The language on one record: (formula, expected value or message) rows.
#include <cmath>
#include <cstring>

#include "common/db/dates.h"
#include "common/db/dbfiles.h"
#include "formula/formula_internal.h"
#include "formula_fixture.h"
#include "text_number_cases.h"

namespace kxtest {
namespace {

using namespace kx;

// Picks what Check compares: the number, the text, the compiler's message, or the fixed outcome of
// a numeric error, for which a row needs neither text nor number.
enum Expect { kNumber, kText, kMessage, kNumericError };
// Filled by position, so a row that expects a number passes "" to get past text, and text rows can
// stop early. The row holds pointers, not copies: a formula built at run time must stay alive in a
// string of its own while the rows are in use.
struct Row {
    const char* formula;
    Expect expect;
    const char* text = "";  // text or message
    double number = 0;
};

// A message row is compiled but not evaluated, and an expected "" there means that the formula
// compiles. Other rows run on the record last stored by SetRecord, which is the default Smith
// record unless the test changes it.
void Check(const Row& row, FormulaContext ctx = FormulaContext::ReportField) {
    SCOPED_TRACE(row.formula);
    if (row.expect == kMessage) {
        EXPECT_EQ(CompileMessage(row.formula, ctx), row.text);
        return;
    }
    const FormulaResult r = Eval(row.formula, ctx);
    switch (row.expect) {
    case kNumber:
        EXPECT_EQ(r.error, 0) << r.message;
        // The tolerance is absolute. It forgives the last digits of a value like 100.0 / 12, but
        // near 1E8 neighbouring doubles lie about 1.5E-8 apart, so there the match has to be
        // exact.
        EXPECT_NEAR(r.number, row.number, 1e-9);
        break;
    case kText:
        EXPECT_EQ(r.error, 0) << r.message;
        EXPECT_EQ(r.text, row.text);
        break;
    // Numeric errors share one outcome: code 2, the text ERROR and the number 0. Code 1 is a
    // formula error with a message, and Eval itself uses -1 when the compile failed.
    default:
        EXPECT_EQ(r.error, 2);
        EXPECT_EQ(r.text, "ERROR");
        EXPECT_EQ(r.number, 0);
        break;
    }
}

using Language = FormulaTest;

TEST_F(Language, ArithmeticAndPrecedence) {
    // Powers group from the right, 2 ^ (3 ^ 2) = 2 ^ 9 = 512, and bind before a leading minus, so
    // -2 ^ 2 is -4. A minus directly after * is refused and needs parentheses. MOD fits rounding
    // to whole numbers first (17.6 becomes 18, which leaves 3) and takes the sign of the left
    // side. QTY is 12, so as a percent of 48 it is 25. F6 is field number 6, again QTY, and # is
    // the record number, 7 in SetUpTable.
    const Row rows[] = {
        {"2 + 3 ^ 2", kNumber, "", 11},
        {"2 ^ 3 ^ 2", kNumber, "", 512},
        {"2 * 3 + 4 * 5", kNumber, "", 26},
        {"20 - 4 - 3", kNumber, "", 13},
        {"-5 * 3", kNumber, "", -15},
        {"-2 ^ 2", kNumber, "", -4},
        {"(2 + 3) * 4", kNumber, "", 20},
        {"3 * -5", kMessage, "Two operators without an operand between."},
        {"2 + (-5)", kNumber, "", -3},
        {"17 MOD 5", kNumber, "", 2},
        {"17.6 REMAINDER 5", kNumber, "", 3},
        {"(0 - 7) MOD 2", kNumber, "", -1},
        {"17 \\ 5", kNumber, "", 2},
        {"100000 MOD 7", kNumber, "", std::fmod(100000.0, 7)},
        {"10 / 4", kNumber, "", 2.5},
        {"10/2", kNumber, "", 5},
        {"10-4", kNumber, "", 6},
        {"12.5 + 1225", kNumber, "", 1237.5},
        {".5 + 1", kNumber, "", 1.5},
        {"QTY AS A PERCENT OF 48", kNumber, "", 25},
        {"AMOUNT WITH QTY", kNumber, "", 1246.5},
        {"AMOUNT PLUS 1 MINUS 2", kNumber, "", 1233.5},
        {"QTY TIMES 2 DIVIDED BY 4", kNumber, "", 6},
        {"QTY MULTIPLIED BY 2", kNumber, "", 24},
        {"2 TO THE POWER OF 10", kNumber, "", 1024},
        {"QTYS * 2", kNumber, "", 24},
        {"F6 + 1", kNumber, "", 13},
        {"RECORD NUMBER + 1", kNumber, "", 8},
        {"# * 2", kNumber, "", 14},
        {"10 / 0", kNumericError, "", 0},
        {"5 MOD 0", kNumericError, "", 0},
        {"10 ^ 400", kNumericError, "", 0},
        {"(10 / 0) + 1", kNumericError, "", 0},
    };
    for (const Row& r : rows) Check(r);
}

TEST_F(Language, ANumberTooLargeToHoldIsANumericError) {
    // A 1 with 400 zeros, far beyond the largest double of about 1.8E308. The texts are named
    // strings because the rows point into them.
    const std::string digits400 = "1" + std::string(400, '0'), times0 = digits400 + " * 0",
                      places = "QTY * " + digits400 + " DECIMAL PLACES";
    const Row rows[] = {
        {"VAL(\"1E400\")", kNumericError},
        {"VAL(\"-1E400\")", kNumericError},
        {"VAL(\"1E400\") - VAL(\"1E400\")", kNumericError},
        {digits400.c_str(), kNumericError},
        {times0.c_str(), kNumericError},
        {places.c_str(), kMessage, "DECIMAL is not a valid field name or keyword."},  // not int(NaN) places
        {"\"1E400\" * 1", kNumericError},
        {"AMOUNT + 1", kNumericError},  // the record's AMOUNT holds 1E400
        {"VAL(\"1E308\") / VAL(\"1E300\")", kNumber, "", 1e8},
        {"VAL(\"1.7976931348623157E308\") > 1", kText, "True"},
        {"REPEAT(\"ab\", \"1E400\")", kText, ""},
    };
    // Five characters fit AMOUNT's ten, so the field really holds the oversized value when AMOUNT
    // + 1 reads it.
    Record r;
    r.amount = "1E400";
    SetRecord(r);
    // The error has to arise at the value itself: once it became infinity, times 0 or a difference
    // of two such values would give NaN. The row with 1.7976931348623157E308, the largest double,
    // shows that the limit is not drawn too early. As a count for REPEAT the same text is no error
    // and gives an empty text.
    for (const Row& row : rows) Check(row);
}

TEST_F(Language, RepeatingAnEmptyTextGivesAnEmptyTextAtOnce) {
    // Before, the text was appended 2147483647 times (about a second of work
    // per evaluation); the result is empty however often it is repeated.
    const Row rows[] = {
        {"REPEAT(BLANK, 2147483647) + \"X\"", kText, "X"},
        {"LEN(REPEAT(\"\", 2147483647))", kNumber, "", 0},
        {"REPEAT(TRIM(CITY) + \"\", 0)", kText, ""},
    };
    // Two rows pair an empty text, from BLANK and from quotes, with the largest 32-bit count; the
    // third pairs a text that is not empty with the count 0.
    for (const Row& row : rows) Check(row);
}

TEST_F(Language, ComparisonsAndMergedOperators) {
    // AMOUNT is exactly 1234.50 and QTY exactly 12, so the rows sit on the boundary that tells >
    // from >= and < from <=. Comparison words next to each other merge into one operator, as = and
    // > do in "= >". That is why AMOUNT GREATER THAN 1234.5 is False while the same with IS in
    // front is True. NOT may open a formula, but directly after AND it counts as a second
    // operator.
    const Row rows[] = {
        {"AMOUNT > 1234.5", kText, "False"},
        {"AMOUNT GREATER THAN 1234.5", kText, "False"},
        {"AMOUNT IS GREATER THAN 1234.5", kText, "True"},  // IS + GREATER THAN merge to >=
        {"AMOUNT = > 1234.5", kText, "True"},
        {"AMOUNT >= 1234.5", kText, "True"},
        {"AMOUNT IS LESS THAN 1234.5", kText, "True"},
        {"AMOUNT <> 1234.5", kText, "False"},
        {"AMOUNT >< 1", kText, "True"},
        {"QTY GE 12", kText, "True"},
        {"QTY LE 11", kText, "False"},
        {"QTY NE 12", kText, "False"},
        {"QTY EQ 12", kText, "True"},
        {"QTY IS NOT 12", kText, "False"},
        {"QTY ISN'T 13", kText, "True"},
        {"QTY NOT = 12", kText, "False"},
        {"QTY = < 12", kText, "True"},
        {"QTY IS NOT GREATER THAN 12", kText, "True"},  // not equal + greater: less or equal
        {"NOT QTY > 100", kText, "True"},
        {"QTY > 1 AND NOT QTY > 100", kMessage, "Two operators without an operand between."},
        {"QTY > 1 AND QTY < 100", kText, "True"},
        {"QTY > 100 OR QTY < 20", kText, "True"},
        {"QTY > 1 BUT QTY > 100", kText, "False"},
        {"(QTY > 1) = (AMOUNT > 1)", kText, "True"},
        {"QTY > 1 & QTY < 13", kText, "True"},
        {"! QTY > 1", kText, "False"},
    };
    for (const Row& r : rows) Check(r);
}

// With =, a field on the left is cut to the length of the text on the right: Smith against SM
// compares Sm with SM, and case is ignored unless EXACTLY is written. A quoted text on the left is
// not cut, so "SM" = NAME is False. Two dots stand for any run of characters: "..ITH" tests the
// end, "SM.." the start and "..MIT.." the middle.
TEST_F(Language, TextComparisons) {
    // A bare word counts as a text only after an operator; at the start of a formula it has to be
    // a field or a keyword, hence the message for SM = NAME. BEFORE and AFTER compare as dates: as
    // plain text 12/25/87 would sort after 01/01/88, yet the row expects it to be before.
    const Row rows[] = {
        {"NAME IS SMITH", kText, "True"},
        {"NAME = \"SMITH\"", kText, "True"},
        {"NAME = \"smith\"", kText, "True"},
        {"NAME = SM", kText, "True"},               // prefix of the field
        {"NAME = SMITHSON", kText, "False"},
        {"\"SM\" = NAME", kText, "False"},          // the left text is not cut
        {"SM = NAME", kMessage, "SM is not a valid field name or keyword."},
        {"\"SMITH\" = NAME", kText, "True"},
        {"NAME = \"..ITH\"", kText, "True"},
        {"NAME = \"SM..\"", kText, "True"},
        {"NAME = \"..MIT..\"", kText, "True"},
        {"NAME = \"..MAT..\"", kText, "False"},
        {"NAME = SM..", kText, "True"},
        {"\"..ITH\" = NAME", kText, "True"},
        {"NAME <> \"..ITH\"", kText, "False"},
        {"NAME = EXACTLY \"Smith\"", kText, "True"},
        {"NAME = EXACTLY \"SMITH\"", kText, "False"},
        {"NAME = EXACTLY \"Sm\"", kText, "True"},
        {"NAME > SA", kText, "True"},
        {"NAME < SA", kText, "False"},
        {"NAME >= SMITH", kText, "True"},
        {"NAME CONTAINS \"mit\"", kText, "True"},
        {"NAME CONTAINS MIT", kText, "False"},      // CONTAINS keeps case and blanks
        {"NAME CONTAINS \"ith \"", kText, "False"},
        {"CITY CONTAINS \"n F\"", kText, "True"},
        {"NAME CONTAINS EXACTLY \"mit\"", kText, "True"},
        {"NAME DOES NOT CONTAIN \"mit\"", kText, "False"},
        {"NAME DOES NOT CONTAIN MIT", kText, "True"},
        {"NAME DOESN'T CONTAIN XY", kText, "True"},
        {"AMOUNT CONTAINS \"34.5\"", kText, "True"},  // on the number's text
        {"NAME SOUNDS LIKE SMYTH", kText, "True"},
        {"NAME SL JONES", kText, "False"},
        {"CITY = SAN FRANCISCO", kText, "True"},   // words after a text literal join it
        {"CITY = SAN DIEGO", kText, "False"},
        {"STATE = CA$", kText, "True"},            // a word's trailing "$" is dropped
        {"CITY = SAN$ FRANCISCO$", kText, "True"},
        {"NAME = BLANK", kText, "False"},
        {"AMOUNT = \"..4.5\"", kText, "True"},     // a ".." text makes it a text comparison
        {"AMOUNT = 1234.5", kText, "True"},
        {"STATE = 12", kText, "False"},
        {"\"12/25/87\" BEFORE \"01/01/88\"", kText, "True"},
        {"12/25/87 BEFORE 01/01/88", kText, "True"},
        {"BIRTHDATE AFTER 01/01/88", kText, "False"},
        {"BIRTHDATE IS BEFORE 01/01/88", kText, "True"},
        {"BIRTHDATE = 12/25/87", kText, "True"},
        {"\"12/25\" BEFORE \"01/01/88\"", kText, "False"},  // a short date ends the formula with 0
    };
    for (const Row& r : rows) Check(r);
}

TEST_F(Language, StateIsCaOrNy) {
    // A bare text after OR has no comparison of its own, so the preceding one is repeated with it:
    // this reads as STATE = CA or STATE = NY.
    const char* text = "STATE IS CA OR NY";
    const std::pair<const char*, const char*> cases[] = {{"CA", "True"}, {"NY", "True"}, {"TX", "False"}};
    for (auto [state, expected] : cases) {
        Record r;
        r.state = state;
        SetRecord(r);
        EXPECT_EQ(Eval(text).text, expected) << state;
        // Each further OR repeats the comparison again, so adding TX turns the third case True and
        // leaves the other two as they were.
        EXPECT_EQ(Eval("STATE IS CA OR NY OR TX").text, "True") << state;
    }
}

TEST_F(Language, AndWithATextOperandJoinsTextsEvenBeforeOr) {
    // AND binds before OR, and with the text NY on its left it joins texts: a
    // truth value adds an empty text, so NY AND AMOUNT GT 100 is the text "NY "
    // and OR repeats the comparison with it. The AMOUNT test has no effect.
    EXPECT_EQ(Eval("\"NY\" AND AMOUNT GT 100").text, "NY ");
    // The joining AND puts one blank between its two sides. The truth value on the left adds
    // nothing, which leaves the blank in front.
    EXPECT_EQ(Eval("AMOUNT GT 100 AND NY").text, " NY");
    const char* text = "STATE IS CA OR NY AND AMOUNT GT 100";
    struct C {
        const char *state, *amount, *expected;
    };
    // NY with 50 is the telling row: it is True although 50 is not above 100.
    const C cases[] = {{"CA", "50", "True"}, {"NY", "50", "True"}, {"NY", "150", "True"}, {"TX", "150", "False"}};
    for (const C& c : cases) {
        Record r;
        r.state = c.state;
        r.amount = c.amount;
        SetRecord(r);
        EXPECT_EQ(Eval(text, FormulaContext::RecordSelection).text, c.expected) << c.state << " " << c.amount;
        // The formula without the AND part must give the same answer for each of the four records,
        // which shows that the part changes nothing.
        EXPECT_EQ(Eval("STATE IS CA OR NY", FormulaContext::RecordSelection).text, c.expected) << c.state;
    }
    // Grouped, the AMOUNT test counts.
    Record ny;
    ny.state = "NY";
    ny.amount = "50";
    SetRecord(ny);
    // The parentheses reduce the OR to a truth value, so AND now has a truth value on both sides:
    // True and False is False for NY with 50.
    EXPECT_EQ(Eval("(STATE IS CA OR NY) AND AMOUNT GT 100").text, "False");
    // Writing STATE IS a second time has the same effect: AND finds a comparison on its left, and
    // False or (True and False) is False.
    EXPECT_EQ(Eval("STATE IS CA OR STATE IS NY AND AMOUNT GT 100").text, "False");
}

TEST_F(Language, TextOperators) {
    // With a text on the left, + joins without the field's padding and AND puts one blank in
    // between. THROUGH takes the run of fields as stored, each at full width and followed by a
    // blank: John is padded to 10, then a blank, then Smith padded to 12 and a blank. The run goes
    // by field number, so QTY THROUGH F5 gives AMOUNT (5) before QTY (6). The operators - and *
    // use a text's numeric value, which is 0 for Smith.
    const Row rows[] = {
        {"FIRST AND LAST", kText, "John Smith"},
        {"FIRST + LAST", kText, "JohnSmith"},
        {"FIRST + 5", kText, "John5"},
        {"NAME AND QTY > 1", kText, "Smith "},
        {"FIRST THROUGH LAST", kText, "John       Smith        "},
        {"QTY THROUGH F5", kText, "   1234.50    12 "},
        {"\"A\" THROUGH \"B\"", kText, "AB"},
        {"\"7\" - 2", kNumber, "", 5},
        {"NAME * 2", kNumber, "", 0},
    };
    for (const Row& r : rows) Check(r);
}

// IF evaluates just the part it takes: with QTY 12, IF(QTY = 12, 0, 100 / 0) is 0 and not an
// error, while an error in the condition spoils the whole result. Without an ELSE, a false
// condition gives an empty text. In nested IFs, an ELSE belongs to the nearest IF still waiting
// for one, so the row with X, Y and Z gives Y for 12.
TEST_F(Language, Functions) {
    // INT goes down to -3 where FIX cuts -2.5 to -2. AGE counts days: 12/25/87 to 12/25/88 is 366
    // because 1988 has a February 29. GRAPH divides its first operand by the second to get the
    // number of characters, ignoring the sign and any fraction: 10 / 2 gives 5, and -7 / 2 gives
    // 3. SUM adds the fields from one number to the other, in either order. Positions and lengths
    // out of range are tolerated by LEFT and MID, but CHR, SPACE and ROUND answer with an error.
    const Row rows[] = {
        {"ABS(-3)", kNumber, "", 3},
        {"SGN(-2)", kNumber, "", -1},
        {"INT(-2.5)", kNumber, "", -3},
        {"FIX(-2.5)", kNumber, "", -2},
        {"ROUND(2.675, 2)", kNumber, "", 2.68},
        {"ROUND(-2.5, 0)", kNumber, "", -3},
        {"ROUND(1, 15)", kNumericError},
        {"SQR(16)", kNumber, "", 4},
        {"SQR(-1)", kNumericError},
        {"LOG(0)", kNumericError},
        {"EXP(0)", kNumber, "", 1},
        {"EXP(141)", kNumericError},
        {"ATN(1) * 4", kNumber, "", std::atan(1.0) * 4},
        {"COS(0) + SIN(0) + TAN(0)", kNumber, "", 1},
        {"CHR(65)", kText, "A"},
        {"CHR(0)", kNumericError},
        {"CHR(256)", kNumericError},
        {"LEN(SPACE(3))", kNumber, "", 3},
        {"SPACE(1000)", kNumericError},
        {"LEN(NAME)", kNumber, "", 5},
        {"LENGTH(CITY)", kNumber, "", 13},
        {"ASC(NAME)", kNumber, "", 83},
        {"VAL(\"12.5X\")", kNumber, "", 12.5},
        {"VALUE(\" -3E2\")", kNumber, "", -300},
        {"UCASE(FIRST)", kText, "JOHN"},
        {"UPPER(\"ab\")", kText, "AB"},
        {"LCASE(FIRST)", kText, "john"},
        {"LOWER(\"AB\")", kText, "ab"},
        {"PROPER(\"jOHN sMITH\")", kText, "John Smith"},
        {"LTRIM(\"  a  \") + \"|\"", kText, "a  |"},
        {"RTRIM(\"  a  \") + \"|\"", kText, "  a|"},
        {"TRIM(\"  a  \") + \"|\"", kText, "a|"},
        {"LEFT(NAME, 2)", kText, "Sm"},
        {"LEFT$(NAME, 9)", kText, "Smith"},
        {"LEFT(NAME, -1)", kText, ""},
        {"RIGHT(NAME, 3)", kText, "ith"},
        {"MID(NAME, 2, 3)", kText, "mit"},
        {"MID(NAME, 0, 2)", kText, "Sm"},
        {"MID(NAME, 9, 2)", kText, ""},
        {"INSTR(NAME, \"it\")", kNumber, "", 3},
        {"INSTR(NAME, \"x\")", kNumber, "", 0},
        {"LJUST(NAME, 8) + \"|\"", kText, "Smith   |"},
        {"RJUST(NAME, 8)", kText, "   Smith"},
        {"CENTER(NAME, 9) + \"|\"", kText, "  Smith  |"},
        {"CENTER(NAME, 3)", kText, "Smith"},
        {"REPEAT(\"ab\", 3)", kText, "ababab"},
        {"REPEAT(\"ab\", -2)", kText, ""},
        {"GRAPH(10, 2, 2)", kText, "\xB2\xB2\xB2\xB2\xB2"},
        {"GRAPH(-7, 2, 1)", kText, "\xDB\xDB\xDB"},
        {"GRAPH(1, 0, 1)", kNumericError},
        {"SUM(AMOUNT, QTY)", kNumber, "", 1246.5},
        {"SUM(QTY, AMOUNT)", kNumber, "", 1246.5},
        {"SUM(QTY, 3)", kNumber, "", 0},
        {"AGE(\"12/25/87\", \"01/01/88\")", kNumber, "", 7},
        {"AGE(BIRTHDATE, \"12/25/88\")", kNumber, "", 366},
        {"AGE(\"12/24/87\", 0)", kNumber, "", 1},  // a number stands for today
        {"AGE(\"13/01/87\", TODAY)", kNumericError},
        {"AGE(\"12/1/87\", TODAY)", kNumericError},
        {"DAYNAME(BIRTHDATE)", kText, "Friday"},
        {"DAYNAME(\"03/01/88\")", kText, "Tuesday"},
        {"DAYABBV(\"01/01/90\")", kText, "Mon."},
        {"MONTHNAME(BIRTHDATE)", kText, "December"},
        {"MONTHABBV(\"02/11/90\")", kText, "Feb."},
        {"GENDATE(\"12/25/87\")", kText, "25DEC1987"},
        {"GENDATE(\"07-04-76\")", kText, "04JUL1976"},
        {"IF(QTY > 100, 1, 2)", kNumber, "", 2},
        {"IF(QTY, 1, 2)", kNumber, "", 1},
        {"IF(QTY = 0, 0, 100 / QTY)", kNumber, "", 100.0 / 12},
        {"IF(QTY = 12, 0, 100 / 0)", kNumber, "", 0},
        {"IF(10 / 0, 1, 2)", kNumericError},
        {"IF AMOUNT > 1000 THEN BIG ELSE SMALL", kText, "BIG"},
        {"IF AMOUNT > 9000 THEN BIG OTHERWISE SMALL", kText, "SMALL"},
        {"IF QTY > 100 THEN BIG", kText, ""},
        {"IF QTY > 100 THEN A ELSE IF QTY > 10 THEN B ELSE C", kText, "B"},
        {"IF QTY > 10 THEN IF QTY > 20 THEN X ELSE Y ELSE Z", kText, "Y"},
        {"IF QTY > 10 THEN -1 ELSE 1", kNumber, "", -1},
        {"IF AGE(BIRTHDATE, TODAY) GE 18 THEN ADULT ELSE MINOR", kText, "MINOR"},
        {"2 * IF(QTY > 1, 3, 4)", kNumber, "", 6},
    };
    for (const Row& r : rows) Check(r);
}

TEST_F(Language, ATextBeyondTheLimitIsAFormulaError) {
    // Not a numeric error: the formula fails with the out-of-string-space code.
    for (const char* text : {"REPEAT(\"ab\", 99999)", "REPEAT(\"x\", 32767) + \"y\"",
                             "REPEAT(\"x\", 32767) AND \"\"", "RJUST(\"x\", 40000)"}) {
        SCOPED_TRACE(text);
        const FormulaResult r = Eval(text);
        EXPECT_EQ(r.error, 1);
        // Looking for the prefix at position 0 leaves the number after "at" open, as it may differ
        // between the formulas; the next line checks the closing period.
        EXPECT_EQ(r.message.rfind("Formula error 14 at ", 0), 0u) << r.message;
        EXPECT_EQ(r.message.back(), '.');
    }
    // 32767 characters is the longest text accepted. One more fails, which is why joining even an
    // empty text with AND is an error above: AND adds its blank and makes 32768.
    EXPECT_EQ(Eval("LEN(REPEAT(\"x\", 32767))").number, 32767);
}

TEST_F(Language, KeywordsOnAFixedClock) {
    // SetUpTable fixed the clock at December 25, 1987, 14:05, so the expected texts do not depend
    // on the day the tests run. The record's BIRTHDATE is that same day, hence the age of 0.
    const Row rows[] = {
        {"TODAY", kText, "12-25-87"},  {"DAY", kText, "25"},          {"MONTH", kText, "12"},
        {"YEAR", kText, "1987"},       {"YYMMDD", kText, "87-12-25"}, {"TIME", kText, "2:05 PM"},
        {"MILTIME", kText, "14:05"},   {"DAYNAME", kText, "Friday"},   {"DAYABBV", kText, "Fri."},
        {"MONTHNAME", kText, "December"}, {"MONTHABBV", kText, "Dec."}, {"GENDATE", kText, "25DEC1987"},
        {"BLANK", kText, ""},          {"EMPTY + SPACES + SPACE", kText, ""},
        {"AGE(BIRTHDATE, TODAY)", kNumber, "", 0},
    };
    for (const Row& r : rows) Check(r);
    // The two hours that a twelve-hour clock writes specially: 0 becomes 12 AM, and 12 stays 12
    // but with PM.
    SetFormulaClock(1990, 1, 1, 0, 7);
    EXPECT_EQ(Eval("TIME").text, "12:07 AM");
    SetFormulaClock(1990, 1, 1, 12, 0);
    EXPECT_EQ(Eval("TIME").text, "12:00 PM");
    const FormulaResult r = Eval("RANDOM");
    // RANDOM has no expected value, so its range is checked: 0 may occur, 1 may not.
    EXPECT_GE(r.number, 0);
    EXPECT_LT(r.number, 1);
    // TODAY is compared as a text above, but its result still carries the date type.
    EXPECT_EQ(Eval("TODAY").type, FormulaTypeCode(ftDate));
}

// Two-digit years through the century window (from 1940 unless a row sets
// another), four-digit years as written.
TEST_F(Language, DatesThroughTheCenturyWindow) {
    // window is the first year of the hundred-year span that two-digit years fall into. With 1940,
    // the year 40 is 1940 and 39 is 2039; with 1900, the year 03 is 1903 instead of 2003.
    struct DateRow {
        int window;
        Row row;
    };
    // The figures follow from the calendar. 1940 through 2039 has 25 leap years, so it is 36525
    // days long, and from its first day to its last is 36524. From 05/02/75 to January 4, 2027 is
    // 18875 days; divided by 365 that is 51.7, which FIX cuts to 51.
    const DateRow rows[] = {
        {1940, {"TODAY", kText, "01-04-27"}},
        {1940, {"GENDATE", kText, "04JAN2027"}},
        {1940, {"FIX(AGE(\"05/02/75\", TODAY) / 365)", kNumber, "", 51}},
        {1940, {"AGE(\"05/02/75\", TODAY)", kNumber, "", 18875}},
        {1940, {"AGE(\"12/31/99\", \"01/01/00\")", kNumber, "", 1}},
        {1940, {"AGE(\"12/31/1999\", \"01/01/2000\")", kNumber, "", 1}},
        {1940, {"AGE(\"02/28/00\", \"03/01/00\")", kNumber, "", 2}},  // 2000 is a leap year
        {1900, {"AGE(\"02/28/00\", \"03/01/00\")", kNumber, "", 1}},  // 1900 is not
        {1940, {"AGE(\"02/28/1900\", \"03/01/1900\")", kNumber, "", 1}},
        {1940, {"AGE(\"02/28/04\", \"03/01/04\")", kNumber, "", 2}},
        {1940, {"AGE(\"01/01/40\", \"12/31/39\")", kNumber, "", 36524}},  // the window's two edges
        {1940, {"GENDATE(\"12/31/39\")", kText, "31DEC2039"}},
        {1940, {"GENDATE(\"01/01/40\")", kText, "01JAN1940"}},
        {1940, {"GENDATE(\"01/05/03\")", kText, "05JAN2003"}},
        {1940, {"GENDATE(\"07-04-1776\")", kText, "04JUL1776"}},
        {1900, {"GENDATE(\"01/05/03\")", kText, "05JAN1903"}},
        {2000, {"GENDATE(\"12/31/99\")", kText, "31DEC2099"}},
        {1940, {"DAYNAME(\"01/01/00\")", kText, "Saturday"}},
        {1900, {"DAYNAME(\"01/01/00\")", kText, "Monday"}},
        {1940, {"DAYNAME(\"02/29/00\")", kText, "Tuesday"}},
        {1940, {"\"01/05/03\" AFTER \"12/31/99\"", kText, "True"}},
        {1900, {"\"01/05/03\" AFTER \"12/31/99\"", kText, "False"}},
        {1940, {"\"12/31/39\" BEFORE \"01/01/40\"", kText, "False"}},
        {1940, {"BIRTHDATE BEFORE 01-01-1950", kText, "False"}},
        {1940, {"BIRTHDATE AFTER 01-01-1950", kText, "True"}},
        {1940, {"BIRTHDATE BEFORE 01/01/2000", kText, "True"}},
        {1940, {"BIRTHDATE = 12/25/1987", kText, "True"}},
        {1940, {"BIRTHDATE = 12-25-87", kText, "True"}},
        {1940, {"BIRTHDATE > 12/31/99", kText, "False"}},
        {1940, {"BIRTHDATE < 01/01/03", kText, "True"}},
        {1900, {"BIRTHDATE < 01/01/03", kText, "False"}},
        {1940, {"TODAY > BIRTHDATE", kText, "True"}},
        {1940, {"BIRTHDATE = 12/25", kText, "True"}},  // a month and day still match by prefix
    };
    for (const DateRow& r : rows) {
        // Neighbouring rows repeat one formula under another window and expect the opposite
        // answer, so a compiled form kept from the row before must not carry over the old window's
        // reading of a year.
        SetCenturyStart(r.window);
        // A day in 2027 puts TODAY in the next century from most of the dates, where two-digit
        // years alone would sort the wrong way round.
        SetFormulaClock(2027, 1, 4, 9, 30);
        SCOPED_TRACE(r.window);
        Check(r.row);
    }
    // TearDown resets the clock and the report values but not the window, so it is put back here.
    SetCenturyStart(kDefaultCenturyStart);
}

TEST_F(Language, ErrorMessages) {
    // Where one word is to blame, the message names it. An IF without THEN is reported as a
    // function short of operands, whereas one with THEN but no ELSE is valid. Too many operands,
    // as in ABS(1, 2), give just the general message. THEN at the very start has a message of its
    // own; a stray ELSE after an operand shares the one for too many THENs or ELSEs.
    const Row rows[] = {
        {"QTY + (1", kMessage, "The formula is not valid."},
        {"QTY + 1)", kMessage, ") with no prior (."},
        {"F99 + 1", kMessage, "F99 is not a valid field name."},
        {"F0", kMessage, "F0 is not a valid field name."},
        {"THEN 5", kMessage, "THEN without an IF."},
        {"NAMESAKE = 1", kMessage, "NAMESAKE is not a valid field name or keyword."},
        {"QTY > 1 AND FOO", kMessage, ""},  // after an operator a word is a text literal
        {"IF QTY THEN 1 ELSE 2 ELSE 3", kMessage, "IF has too many THENs or ELSEs."},
        {"IF QTY THEN 1 THEN 2", kMessage, "IF has too many THENs or ELSEs."},
        {"QTY ELSE 2", kMessage, "IF has too many THENs or ELSEs."},
        {"FOO(1)", kMessage, "FOO is not a valid function."},
        {"LEFT(NAME)", kMessage, "LEFT function does not have enough operands."},
        {"MID(NAME, 1)", kMessage, "MID function does not have enough operands."},
        {"ABS()", kMessage, "ABS function does not have enough operands."},
        {"IF QTY > 1", kMessage, "IF function does not have enough operands."},
        {"ABS(1, 2)", kMessage, "The formula is not valid."},
        {"QTY * / 2", kMessage, "Two operators without an operand between."},
        {"NAME QTY", kMessage, "Two fields with no operator between."},
        {"QTY 2", kMessage, "Two fields with no operator between."},
        {"QTY +", kMessage, "Formula ended unexpectedly."},
        {"", kMessage, "Formula ended unexpectedly."},
        {"QTY @ 2", kMessage, "The formula is not valid."},
        {"* 2", kMessage, "The formula is not valid."},
        {"(1, 2)", kMessage, "The formula is not valid."},
    };
    for (const Row& r : rows) Check(r);
}

TEST_F(Language, ContextRestrictions) {
    struct C {
        const char* text;
        FormulaContext ctx;
        const char* message;
    };
    // An empty message means that the text compiles in that context. The contexts do not form a
    // simple ladder: Replacement refuses the record number that ExportSelection accepts; running
    // values such as .TOTAL are accepted for IndexSelection and RecordSelection but not for
    // ExportSelection; and PAGE is refused even in RecordSelection.
    const C cases[] = {
        {"RECORD NUMBER > 5", FormulaContext::Replacement, "RECORD NUMBER is not permitted here."},
        {"# + 1", FormulaContext::Replacement, "# is not permitted here."},
        {"# + 1", FormulaContext::ExportSelection, ""},
        {"QTY * 2 2 DECIMALS", FormulaContext::RecordSelection, "DECIMALS is not permitted here."},
        {"QTY * 2 2 DECIMAL PLACES", FormulaContext::Replacement, "DECIMAL PLACES is not permitted here."},
        {"QTY * 2 2 DECIMAL PLACES", FormulaContext::ReportField, ""},
        {"AMOUNT.TOTAL > 5", FormulaContext::ExportSelection, ".TOTAL is only valid in reports."},
        {"AMOUNT.PREV", FormulaContext::Replacement, ".PREV is only valid in reports."},
        {"AMOUNT.TOTAL > 5", FormulaContext::IndexSelection, ""},
        {"AMOUNT.SUBCOUNT > 5", FormulaContext::RecordSelection, ""},
        {"PAGE > 1", FormulaContext::RecordSelection, "PAGE is only valid in reports."},
        {"LINE", FormulaContext::ExportSelection, "LINE is only valid in reports."},
        {"FIRSTLINE", FormulaContext::Replacement, "FIRSTLINE is only valid in reports."},
        {"PAGE + LINE", FormulaContext::ReportField, ""},
    };
    for (const C& c : cases) EXPECT_EQ(CompileMessage(c.text, c.ctx), c.message) << c.text;
}

TEST_F(Language, Limits) {
    // 3 reserved entries + literals + one entry per intermediate result <= 37.
    auto sum = [](int n) {
        // Builds n ones joined by n - 1 plus signs, which costs n literals and n - 1 intermediate
        // results.
        std::string s = "1";
        for (int i = 1; i < n; ++i) s += " + 1";
        return s;
    };
    EXPECT_EQ(Eval(sum(17)).number, 17);  // 17 literals, 16 results: 36 entries
    // One more term needs two more entries: 3 + 18 + 17 = 38, just over the limit.
    EXPECT_EQ(CompileMessage(sum(18)), "Formula is too complex.");
    std::string quoted;
    // 35 literals and the 3 reserved entries also make 38. The texts have no operator between
    // them, yet the limit is what gets reported, so it is reached before that mistake is noticed.
    for (int i = 0; i < 35; ++i) quoted += "\"x\"";
    EXPECT_EQ(CompileMessage(quoted), "Formula is too complex.");
    // Open parentheses have a limit of their own: 37 deep compiles, and 38 does not.
    std::string nested(37, '(');
    EXPECT_EQ(Eval(nested + "QTY" + std::string(37, ')')).number, 12);
    EXPECT_EQ(CompileMessage(std::string(38, '(') + "QTY" + std::string(38, ')')), "Formula is too complex.");
}

TEST_F(Language, UnclosedQuoteIsClosedAtTheEnd) {
    // The closed text is SMI, which matches Smith as a prefix.
    EXPECT_EQ(Eval("NAME = \"SMI").text, "True");
    EXPECT_EQ(Eval("\"ab").text, "ab");
}

TEST_F(Language, DirectivesSetTheSwitches) {
    // Two numbers stand side by side here without an error, because the 2 belongs to DECIMAL
    // PLACES and not to the arithmetic.
    FormulaPtr f = MustCompile("AMOUNT TIMES 1.06 2 DECIMAL PLACES COMMAS");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->switches.decimals, 2);
    EXPECT_TRUE(f->switches.decimalsGiven);
    EXPECT_EQ(f->switches.commas, ca.trueValue);
    FormulaResult r;
    EvaluateFormula(*f, FieldSource::Record, r);
    EXPECT_NEAR(r.number, 1308.57, 1e-9);
    // 1,308.57 takes 8 of the 10 places and is set to the right. Commas and places come from the
    // compiled formula; the call passes just the width.
    EXPECT_EQ(FormatFormulaResult(*f, r, 10), "  1,308.57");

    struct C {
        const char* text;
        // The columns follow the order of the values in the rows below and are matched by
        // position.
        int dollar, commas, parens, noZeros, justify, decimals;
    };
    const int T = ca.trueValue, F = ca.falseValue;
    // Where two directives contradict each other, the later one wins: DOLLAR SIGN NO $ ends
    // without a dollar sign. Justification is 0 for none given, 1 left, 2 right and 3 centred.
    // Decimals stay at 14, the floating count, unless a phrase gives 0 to 13. Words such as PRINT
    // THE and USING are passed over.
    const C cases[] = {
        {"QTY $ ", T, F, F, F, 0, 14},          {"QTY DOLLAR SIGN NO $", F, F, F, F, 0, 14},
        {"QTY PARENS NO ZEROS", F, F, T, T, 0, 14}, {"QTY PARENTHESES NO PARENS", F, F, F, F, 0, 14},
        {"QTY NO ZEROES ZEROS", F, F, F, F, 0, 14}, {"QTY LJ", F, F, F, F, 1, 14},
        {"QTY RIGHT JUSTIFIED", F, F, F, F, 2, 14}, {"QTY CENTERED 0 PLACES", F, F, F, F, 3, 0},
        {"QTY FLOATING DECIMALS", F, F, F, F, 0, 14}, {"QTY 13 DEC ", F, F, F, F, 0, 13},
        {"QTY ADD ONLY COMMAS NO COMMAS", F, F, F, F, 0, 14}, {"PRINT THE QTY USING 1 PLACE", F, F, F, F, 0, 1},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.text);
        FormulaPtr g = MustCompile(c.text);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->switches.dollar, c.dollar);
        EXPECT_EQ(g->switches.commas, c.commas);
        EXPECT_EQ(g->switches.parens, c.parens);
        EXPECT_EQ(g->switches.noZeros, c.noZeros);
        EXPECT_EQ(g->switches.justify, c.justify);
        EXPECT_EQ(g->switches.decimals, c.decimals);
        // Directives affect the printed form and not the value, which stays 12 throughout.
        EXPECT_EQ(Eval(c.text).number, 12);
    }
    // A number outside 0..13 before PLACES is no decimal-places phrase.
    EXPECT_EQ(CompileMessage("QTY * 14 PLACES"), "PLACES is not a valid field name or keyword.");
}

TEST_F(Language, DefaultSwitchesComeFromTheCommonArea) {
    // The defaults are stored before the compile, because that is when a formula takes its
    // switches from ca.
    ca.defaultCommas = ca.trueValue;
    ca.defaultParens = ca.trueValue;
    FormulaPtr f = MustCompile("QTY * 1000");
    ASSERT_TRUE(f);
    EXPECT_EQ(f->switches.commas, ca.trueValue);
    EXPECT_EQ(f->switches.parens, ca.trueValue);
    FormulaPtr g = MustCompile("QTY * 1000 NO COMMAS");
    // A directive in the text overrides the default.
    EXPECT_EQ(g->switches.commas, ca.falseValue);
}

TEST_F(Language, NoZerosBlanksTheTextOfAZeroField) {
    Record r;
    r.qty = "0";
    SetRecord(r);
    // The quoted bar stands first so that + joins texts, and it keeps the result visible when the
    // zero is blanked.
    EXPECT_EQ(Eval("\"|\" + QTY").text, "|0");
    EXPECT_EQ(Eval("\"|\" + QTY NO ZEROS").text, "|");
    EXPECT_EQ(Eval("QTY + \"|\"").text, "0");  // a number on the left adds
}

TEST_F(Language, SingleFieldFlag) {
    // singleField holds the field's number when the formula is that one field and nothing else. F3
    // and a name in any case count; an operator, a running value such as .TOTAL or even a
    // formatting directive makes it 0.
    EXPECT_EQ(MustCompile("AMOUNT")->singleField, AMOUNT);
    EXPECT_EQ(MustCompile(" name ")->singleField, NAME);
    EXPECT_EQ(MustCompile("F3")->singleField, LAST);
    EXPECT_EQ(MustCompile("AMOUNT + 1")->singleField, 0);
    EXPECT_EQ(MustCompile("AMOUNT.TOTAL")->singleField, 0);
    EXPECT_EQ(MustCompile("AMOUNT COMMAS")->singleField, 0);
}

TEST_F(Language, CompiledTextIsKept) {
    FormulaPtr a = MustCompile("QTY * 2 COMMAS");
    FormulaPtr b = MustCompile("QTY * 2 COMMAS");
    // Comparing the pointers, not the values, shows that the second call compiled nothing: the
    // same text in the same context gives back the same object, switches included.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(b->switches.commas, ca.trueValue);
    // The context is part of the match, since what is permitted and how a result is judged depend
    // on it.
    EXPECT_NE(MustCompile("QTY * 2 COMMAS", FormulaContext::RecordSelection).get(), a.get());
    // A changed field table compiles afresh.
    FormulaPtr c = MustCompile("QTY * 3");
    // QTY * 3 is the kept text at this point, so without a check of the field table it would still
    // be given back after the field was renamed.
    ca.fieldName[QTY] = kx::FieldName12("PIECES");
    EXPECT_EQ(CompileMessage("QTY * 3"), "QTY is not a valid field name or keyword.");
    EXPECT_NE(c.get(), nullptr);
    // A failed compile forgets the kept text.
    FormulaPtr d = MustCompile("PIECES * 3");
    // The failing text has to come between the two compiles of PIECES * 3. As d still holds the
    // earlier formula, a new one cannot sit at the same address, and the difference below proves a
    // fresh compile.
    EXPECT_NE(CompileMessage("PIECES *"), "");
    EXPECT_NE(MustCompile("PIECES * 3").get(), d.get());
}

TEST_F(Language, FieldNamesAreMatchedAsWholeWords) {
    // A single S after the name is taken as its plural, here and for NAMES. A letter in front or a
    // digit behind makes it another word, so a short field name is not found inside a longer one.
    EXPECT_EQ(Eval("QTYS").number, 12);
    EXPECT_EQ(Eval("name").text, "Smith");
    EXPECT_EQ(CompileMessage("NAMES = 1"), "");
    EXPECT_EQ(CompileMessage("XQTY = 1"), "XQTY is not a valid field name or keyword.");
    EXPECT_EQ(CompileMessage("QTY2 = 1"), "QTY2 is not a valid field name or keyword.");
    // The first-letter code rejects a field before its name is compared.
    ca.fieldInitial[QTY] = 'X';
    // The stored name is still QTY; just the letter code no longer fits. Code 0, which SetUpTable
    // stores, rejects nothing.
    EXPECT_EQ(CompileMessage("QTY = 1"), "QTY is not a valid field name or keyword.");
    // A field name with a blank in it.
    ca.fieldInitial[QTY] = 0;
    ca.fieldName[CITY] = kx::FieldName12("HOME CITY");
    EXPECT_EQ(Eval("HOME CITY").text, "San Francisco");
}

TEST_F(Language, ReportRunningValues) {
    // SetReportValues is given the address of this object, so it has to live as long as formulas
    // are evaluated; TearDown sets the pointer back to null.
    FixedReportValues rv;
    // The stored totals leave out the current record, and the evaluation adds it: 3000 + 1234.50 =
    // 4234.50 for TOTAL and 2000 + 1234.50 = 3234.50 for SUBTOTAL. The counters already include
    // it, so AVERAGE is 4234.50 / 3.
    rv.grandTotal[AMOUNT] = 3000;  // two records printed: 1000 + 2000
    rv.subtotal[AMOUNT] = 2000;
    rv.grandTotal[NAME] = 2;
    rv.recordCounter = 3;
    rv.levelCounter = 2;
    // Previous values are kept as field texts with their padding, which .PREV takes off: SMITHSON
    // comes back without blanks, and AMOUNT.PREV counts as 99.5 in arithmetic.
    rv.previous[NAME] = "SMITHSON  ";
    rv.previous[AMOUNT] = "   99.50";
    rv.page = 4;
    rv.line = 17;
    rv.firstLine = true;
    SetReportValues(&rv);
    const Row rows[] = {
        {"AMOUNT.TOTAL", kNumber, "", 4234.5},
        {"AMOUNT.SUBTOTAL", kNumber, "", 3234.5},
        {"AMOUNT.COUNT", kNumber, "", 3},
        {"AMOUNT.SUBCOUNT", kNumber, "", 2},
        {"AMOUNT.AVERAGE", kNumber, "", 4234.5 / 3},
        {"NAME.TOTAL", kNumber, "", 3},  // a text field's total counts records
        {"AMOUNT.PREV + 1", kNumber, "", 100.5},
        {"NAME.PREV", kText, "SMITHSON"},
        {"NAME.PREV = SMITH", kText, "False"},  // no prefix matching on .PREV
        {"NAME = NAME.PREV", kText, "False"},
        {"PAGE", kNumber, "", 4},
        {"LINE + 1", kNumber, "", 18},
        {"FIRSTLINE", kText, "True"},
    };
    for (const Row& r : rows) Check(r);
    // None of the rows above names a control keyword, so nothing may be requested yet.
    EXPECT_FALSE(rv.requested[int(ReportControl::NewPage)]);
    // Evaluated for its effect; the result is not looked at. firstLine is true, so the NEWPAGE
    // part is taken.
    Eval("IF(FIRSTLINE, NEWPAGE, BLANK)");
    EXPECT_TRUE(rv.requested[int(ReportControl::NewPage)]);
    // BLANK is the empty text and must not be mistaken for BLANKLINE.
    EXPECT_FALSE(rv.requested[int(ReportControl::BlankLine)]);
    // The operands of + are each evaluated, so one formula can ask for several actions.
    Eval("BLANKLINE + NOLINEFEED + NOPRINT");
    EXPECT_TRUE(rv.requested[int(ReportControl::BlankLine)]);
    EXPECT_TRUE(rv.requested[int(ReportControl::NoLineFeed)]);
    EXPECT_TRUE(rv.requested[int(ReportControl::NoPrint)]);
}

// A report-control keyword asks for its action only when the part of an IF
// that holds it is the part taken, at any depth and through the operators
// and functions around it.
TEST_F(Language, ReportControlInsideIfActsForTheTakenPartOnly) {
    struct Case {
        const char* form;  // K stands for the keyword; the record has STATE CA, QTY 12
        bool requested;
    };
    // To follow one row: IF(STATE = "TX", K, IF(QTY > 1, IF(QTY < 20, K, ""), K)) skips the first
    // K because the state is CA, enters the inner IF because 12 > 1, and takes its K because 12 <
    // 20, so the action is requested. Had the evaluation run through the parts not taken, the rows
    // marked false would fail.
    const Case cases[] = {
        {"IF STATE = \"CA\" THEN K", true},
        {"IF STATE = \"TX\" THEN K", false},
        {"IF STATE <> \"CA\" THEN \"\" ELSE K", true},
        {"IF STATE = \"CA\" THEN \"\" ELSE K", false},
        {"IF(STATE = \"CA\", K, \"\")", true},
        {"IF(STATE = \"TX\", K, \"\")", false},
        {"IF(STATE = \"TX\", \"\", K)", true},
        {"IF(STATE = \"CA\", \"\", K)", false},
        {"IF(STATE = \"CA\", IF(QTY > 100, K, \"x\"), K)", false},
        {"IF(STATE = \"CA\", IF(QTY > 1, K, \"x\"), \"y\")", true},
        {"IF(STATE = \"TX\", K, IF(QTY > 1, \"x\", K))", false},
        {"IF(STATE = \"TX\", K, IF(QTY > 1, IF(QTY < 20, K, \"\"), K))", true},
        {"IF STATE = \"CA\" THEN IF QTY > 100 THEN K ELSE \"a\" ELSE K", false},
        {"IF STATE = \"CA\" THEN IF QTY > 1 THEN K ELSE \"a\" ELSE \"b\"", true},
        {"\"a\" + IF(QTY > 100, K, \"\") + \"b\"", false},
        {"TRIM(IF(QTY > 100, \"b\", K))", true},
        {"LEFT(IF(QTY > 100, K, \"b\"), 1)", false},
        {"K + IF(QTY > 100, \"\", \"b\")", true},
        {"IF(K = \"\", \"a\", \"b\")", true},  // the condition is always evaluated
    };
    const struct {
        const char* name;
        ReportControl control;
    } keywords[] = {{"NEWPAGE", ReportControl::NewPage},
                    {"NOPRINT", ReportControl::NoPrint},
                    {"BLANKLINE", ReportControl::BlankLine},
                    {"NOLINEFEED", ReportControl::NoLineFeed}};
    for (const auto& kw : keywords) {
        for (const Case& c : cases) {
            std::string text = c.form;
            // Moving on by the length of the inserted name matters for BLANKLINE, which has a K of
            // its own that would otherwise be replaced again without end. The forms themselves
            // contain no other capital K.
            for (size_t at = 0; (at = text.find('K', at)) != std::string::npos; at += std::strlen(kw.name))
                text.replace(at, 1, kw.name);
            // A new object for each case, because requests stay set once made.
            FixedReportValues rv;
            SetReportValues(&rv);
            const FormulaResult r = Eval(text);
            // Taken back before rv goes out of scope at the end of this round.
            SetReportValues(nullptr);
            EXPECT_EQ(r.error, 0) << text;
            // Checks all four requests, so a keyword that set off another one's action would be
            // noticed as well.
            for (int other = 0; other < 4; ++other)
                EXPECT_EQ(rv.requested[other], c.requested && other == int(kw.control))
                    << text << " request " << other;
        }
    }
}

TEST_F(Language, FinalResult) {
    FormulaResult r = Eval("QTY > 1");
    // A comparison fills three views of its answer at once: truth, the number 1 or 0, and the text
    // True or False.
    EXPECT_TRUE(r.truth);
    EXPECT_EQ(r.number, 1);
    EXPECT_EQ(r.text, "True");
    EXPECT_EQ(r.type, FormulaTypeCode(ftLogical));
    r = Eval("QTY < 1");
    EXPECT_EQ(r.number, 0);
    EXPECT_EQ(r.text, "False");
    r = Eval("10 / 0");
    EXPECT_EQ(r.type, FormulaTypeCode(ftError));
    // A text result without a width of its own takes its last operand's.
    r = Eval("FIRST + CITY");
    // 16 is the length of CITY, the last operand, and not the 26 of both fields together.
    EXPECT_EQ(r.width, 16);
    r = Eval("LEFT(NAME, 3)");
    // LEFT sets a width of its own, the 3 characters asked for, which takes precedence over NAME's
    // 20.
    EXPECT_EQ(r.width, 3);
    EXPECT_EQ(Eval("NAME").type, 1);
    EXPECT_EQ(Eval("NAME").width, 20);
    EXPECT_EQ(Eval("QTY * 2").type, ca.typeNumeric);
}

TEST_F(Language, SelectionResultRule) {
    struct C {
        const char* text;
        Verdict expected;
    };
    // A comparison, or FLAG with its type 3, gives a verdict; a text or AMOUNT * 2 gives Error. A
    // numeric error such as 10 / 0 rejects the record instead of stopping the selection. For IF,
    // the part taken decides at run time, so the same parts give Accept with QTY > 1 and Error
    // with QTY > 100.
    const C cases[] = {
        {"QTY > 1", Verdict::Accept},   {"QTY > 100", Verdict::Reject}, {"10 / 0", Verdict::Reject},
        {"NAME", Verdict::Error},       {"AMOUNT * 2", Verdict::Error}, {"FLAG", Verdict::Accept},
        {"IF(QTY > 1, FLAG, NAME)", Verdict::Accept}, {"IF(QTY > 100, FLAG, NAME)", Verdict::Error},
    };
    for (const C& c : cases) {
        SCOPED_TRACE(c.text);
        FormulaPtr f = MustCompile(c.text, FormulaContext::RecordSelection);
        ASSERT_TRUE(f);
        std::string message;
        EXPECT_EQ(TestSelection(*f, FieldSource::Record, &message), c.expected);
        FormulaResult r;
        // Evaluating a formula compiled for RecordSelection applies the same rule as
        // TestSelection, so an unclear result arrives as formula error 1 with the same message.
        EvaluateFormula(*f, FieldSource::Record, r);
        if (c.expected == Verdict::Error) {
            EXPECT_EQ(message, "Search criteria are unclear. Must be a comparison or number.");
            EXPECT_EQ(r.error, 1);
            EXPECT_EQ(r.message, message);
        } else {
            // 10 / 0 carries code 2 here, so the check is for "not 1" and not for 0.
            EXPECT_NE(r.error, 1);
        }
    }
    Record rec;
    rec.flag = "0";
    SetRecord(rec);
    FormulaPtr f = MustCompile("FLAG", FormulaContext::ExportSelection);
    // The flag is 0 now, which rejects. The message argument may be left out.
    EXPECT_EQ(TestSelection(*f, FieldSource::Record), Verdict::Reject);
}

// The frame every compile runs in, around translations of the tests' own:
// one that fills the formula by hand is kept and evaluated like a compiled
// one; one that runs out of memory is the internal error's message, and
// nothing is kept.
TEST_F(Language, CompileFrameKeepsWhatATranslationFillsAndReportsItsFailures) {
    // Stands in for the real translation. The instruction refers to its literal by index 4, so the
    // table is made five entries long before that entry is filled.
    const formula::Translate filling = [](const std::string&, FormulaContext, Formula& f) {
        f.literals.resize(5);
        f.literals[4].number = 42;
        f.literals[4].type = ca.typeNumeric;
        f.code.push_back(FormulaInstr{FormulaInstr::Literal, 0, 4});
    };
    FormulaPtr f;
    std::string message;
    // ANSWER is neither a field nor a keyword of the test table, so the text can compile just
    // through the translation passed in.
    ASSERT_EQ(formula::CompileFormulaWith("ANSWER", FormulaContext::ReportField, ca.fieldCount, f, message, filling),
              0)
        << message;
    FormulaResult r;
    EvaluateFormula(*f, FieldSource::Record, r);
    EXPECT_EQ(r.number, 42);
    FormulaPtr again;
    // The ordinary compile would refuse ANSWER, so success here means that the kept formula was
    // found. Text, context and field count have to be the same as above.
    ASSERT_EQ(CompileFormula("ANSWER", FormulaContext::ReportField, again, message), 0);
    EXPECT_EQ(again, f);  // the kept text is given back without a compile
    // A different text is translated the normal way; the translation passed in above served its
    // own call alone.
    EXPECT_EQ(Eval("QTY + 1").number, 13);

    // The exception must not leave the compile: it comes back as return value 1 with a message.
    const formula::Translate throwing = [](const std::string&, FormulaContext, Formula&) { throw std::bad_alloc(); };
    EXPECT_EQ(
        formula::CompileFormulaWith("QTY + 2", FormulaContext::ReportField, ca.fieldCount, f, message, throwing), 1);
    EXPECT_EQ(message, "Formula error 7 at 0.");
    // f still held the ANSWER formula when the call began, so a failure has to clear the caller's
    // pointer and not leave the old formula in it.
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(Eval("QTY + 2").number, 14);  // compiled afresh: the failure was not kept
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

using namespace kx;

// The compiled form without its formatting switches.
std::string Shape(const std::string& text) {
    FormulaPtr f = MustCompile(text);
    // MustCompile has already recorded the failure; this keeps the loop off a null formula.
    if (!f) return "";
    std::string s;
    // Writes each instruction as kind:code:argument. For a literal the text takes the place of the
    // index, so two wordings that compile to the same steps compare equal even if their literals
    // are numbered differently.
    for (const FormulaInstr& in : f->code) {
        s += std::to_string(in.kind) + ":" + std::to_string(in.code) + ":";
        s += in.kind == FormulaInstr::Literal ? f->literals[in.arg].text : std::to_string(in.arg);
        s += " ";
    }
    return s;
}

using Compiled = FormulaTest;

TEST_F(Compiled, EquivalentWordingsGiveTheSameForm) {
    // The word forms and the symbols must give the same instructions, not just the same answers on
    // one record. Filler words such as PRINT THE and a closing period leave no trace.
    EXPECT_EQ(Shape("NAME IS SMITH"), Shape("NAME = \"SMITH\""));
    EXPECT_EQ(Shape("AMOUNT GREATER THAN 100"), Shape("AMOUNT > 100"));
    EXPECT_EQ(Shape("AMOUNT IS GREATER THAN 100"), Shape("AMOUNT >= 100"));
    EXPECT_EQ(Shape("NAME DOES NOT CONTAIN X"), Shape("NAME ISN'T CONTAINS X"));
    EXPECT_EQ(Shape("PRINT THE AMOUNT TIMES QTY."), Shape("AMOUNT * QTY"));
    // The counter-check: different operators have to show up as different shapes, otherwise the
    // equalities above would prove nothing.
    EXPECT_NE(Shape("AMOUNT > 100"), Shape("AMOUNT >= 100"));
}

TEST_F(Compiled, FieldsRead) {
    // AMOUNT is used twice but listed once.
    EXPECT_EQ(FieldsRead(*MustCompile("AMOUNT + QTY * AMOUNT")), (std::vector<int>{AMOUNT, QTY}));
    EXPECT_EQ(FieldsRead(*MustCompile("NAME.PREV = CITY")), (std::vector<int>{NAME, CITY}));
    EXPECT_EQ(FieldsRead(*MustCompile("TODAY + 1")), std::vector<int>{});
    // A range counts as reading the whole table: the result has ten entries, although F2 THROUGH
    // F3 covers two fields. SUM is treated the same way.
    EXPECT_EQ(FieldsRead(*MustCompile("F2 THROUGH F3")).size(), size_t(kFieldCount));
    EXPECT_EQ(FieldsRead(*MustCompile("SUM(F5, F6) > 1")).size(), size_t(kFieldCount));
}

// A report's formula fields follow the database's fields in the table: the
// compile is given how many fields it sees, and the common area's count stays.
TEST_F(Compiled, TheFieldCountIsGivenToTheCompile) {
    // Entry 11 lies just past ca.fieldCount, so a compile that goes by that count does not see it.
    ca.fieldName[kFieldCount + 1] = FieldName12("TOTAL");
    ca.fieldBuffer[kFieldCount + 1] = "41";
    FormulaPtr f;
    std::string message;
    ASSERT_EQ(CompileFormula("TOTAL + 1", FormulaContext::ReportField, kFieldCount + 1, f, message), 0) << message;
    EXPECT_EQ(ca.fieldCount, kFieldCount);
    FormulaResult r;
    EvaluateFormula(*f, FieldSource::Record, r);
    // The buffer of field 11 holds 41, so the evaluation reads the extra field too, although
    // ca.fieldCount is still 10.
    EXPECT_EQ(r.number, 42);
    // The same text is compiled with 10 and then with 11 fields, and a range covers as many fields
    // as its own compile was given.
    EXPECT_EQ(FieldsRead(*MustCompile("F2 THROUGH F3")).size(), size_t(kFieldCount));
    ASSERT_EQ(CompileFormula("F2 THROUGH F3", FormulaContext::ReportField, kFieldCount + 1, f, message), 0);
    EXPECT_EQ(FieldsRead(*f).size(), size_t(kFieldCount + 1));
    // The kept form of the same text is not taken for another field table.
    EXPECT_EQ(CompileFormula("TOTAL + 1", FormulaContext::ReportField, f, message), 1);
    // F11 exists when eleven fields are given and not otherwise. The refusal comes directly after
    // the success, so the kept form would be at hand if the field count were not compared.
    EXPECT_EQ(CompileFormula("F11 + 1", FormulaContext::ReportField, kFieldCount + 1, f, message), 0);
    EXPECT_EQ(CompileFormula("F11 + 1", FormulaContext::ReportField, f, message), 1);
}

TEST_F(Compiled, ErrorPrintsAsTextInAPlacement) {
    FormulaPtr f = MustCompile("AMOUNT / 0 2 DECIMALS");
    FormulaResult r;
    EvaluateFormula(*f, FieldSource::Record, r);
    // The error word is set to the left and padded to the width; the two decimals asked for do not
    // apply to it.
    EXPECT_EQ(FormatFormulaResult(*f, r, 7), "ERROR  ");
    f = MustCompile("NAME");
    EvaluateFormula(*f, FieldSource::Record, r);
    // A text wider than its place is cut at the right.
    EXPECT_EQ(FormatFormulaResult(*f, r, 3), "Smi");
    f = MustCompile("NAME RJ");
    EvaluateFormula(*f, FieldSource::Record, r);
    EXPECT_EQ(FormatFormulaResult(*f, r, 8), "   Smith");
}

// Kept at namespace scope because CountEvaluation is passed as a plain function and has no object
// to store a count in.
int evaluations = 0;
void CountEvaluation() { ++evaluations; }

TEST_F(Compiled, AfterEachEvaluationTheProgramIsAsked) {
    SetAfterEvaluation(CountEvaluation);
    FormulaPtr f = MustCompile("QTY > 1", FormulaContext::RecordSelection);
    FormulaResult r;
    EvaluateFormula(*f, FieldSource::Record, r);
    // Counts like a direct evaluation, and also when the values come from the index entry instead
    // of the record.
    TestSelection(*f, FieldSource::IndexEntry);
    // With the function taken away, the next call adds nothing, so the count ends at 2 after three
    // evaluations.
    SetAfterEvaluation(nullptr);
    TestSelection(*f, FieldSource::Record);
    EXPECT_EQ(evaluations, 2);
}

}  // namespace
}  // namespace kxtest

namespace kxtest {
namespace {

// A text's value as the formula takes it: VAL of a quoted text, and a
// numeric field holding the text. Where the shared reader gives the largest
// double for a number too large to hold, a formula has a numeric error.
bool TooLargeToHold(const kxtest::TextNumberCase& c) { return std::fabs(c.value) == kxtest::kLargest; }

TEST_F(FormulaTest, TextValuesFollowTheSharedTable) {
    for (const kxtest::TextNumberCase& c : kxtest::kTextNumberCases) {
        // The text is placed between quotes inside the formula, so it goes through VAL as written
        // in the table.
        const kx::FormulaResult r = Eval(std::string("VAL(\"") + c.text + "\")");
        EXPECT_EQ(r.error, TooLargeToHold(c) ? 2 : 0) << c.text << ": " << r.message;
        EXPECT_EQ(r.number, TooLargeToHold(c) ? 0 : c.value) << c.text;
        // -0 equals 0 in the comparison above, so the sign has to be looked at separately.
        EXPECT_FALSE(std::signbit(r.number) && r.number == 0) << c.text << " gave -0";
    }
    // AMOUNT (10 characters) holding the shorter texts, as stored.
    for (const kxtest::TextNumberCase& c : kxtest::kTextNumberCases) {
        // SetRecord cuts a value to the field's ten characters, and a shortened number would have
        // another value than the table gives.
        if (std::string(c.text).size() > 10) continue;
        Record rec;
        rec.amount = c.text;
        SetRecord(rec);
        // Adding 0 makes the field an operand of arithmetic, so its stored text, padded on the
        // left, has to be read as a number.
        kx::FormulaResult r = Eval("AMOUNT + 0");
        EXPECT_EQ(r.error, TooLargeToHold(c) ? 2 : 0) << c.text;
        EXPECT_EQ(r.number, TooLargeToHold(c) ? 0 : c.value) << c.text;
    }
}

}  // namespace
}  // namespace kxtest
