// The formula language of the suite: compiler and evaluator.
//
// A formula is compiled once for a context and evaluated on the current
// record (the common area's fieldBuffer), on the key parts of the current
// index entry (indexKeyBuffer), and on the report's running values. The
// record number comes from ca.recordNumber, which callers set before an
// evaluation.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/suite/formula_codes.h"
#include "common/db/textnumber.h"

namespace kx {

struct FormatResult;

enum class FormulaContext {
    IndexSelection,   // first stage of a record selection
    RecordSelection,  // second stage of a record selection
    ReportField,      // formula field of a report's detail lines
    ExportSelection,  // record selection of an export or clone
    Replacement,      // replacement value of the search program; no record number
};
bool IsSelectionContext(FormulaContext c);

// Where field values come from during an evaluation.
enum class FieldSource { Record, IndexEntry };

// Formatting switches collected from the text; flags hold ca.trueValue or
// ca.falseValue like the formatting members of the common area.
struct FormulaSwitches {
    int dollar = 0;
    int commas = 0;
    int parens = 0;
    int noZeros = 0;
    int justify = 0;    // 0 default, 1 left, 2 right, 3 centred
    int decimals = 14;  // 0..13, or 14 = floating decimals (also when none was given)
    bool decimalsGiven = false;
};

// Kinds of operator, function and operand in the compiled form.
enum class FOp : unsigned char {
    Add, Sub, Mul, Div, Pow, Mod,
    Eq, Ne, Gt, Lt, Ge, Le, Contains, NotContains, SoundsLike, Before, After,
    And, Or, Not, Through,
};
enum class FFunc : unsigned char {
    Abs, Age, Asc, Atn, Center, Chr, Cos, DayAbbv, DayName, Exp, Fix, GenDate, Graph, If, Instr, Int,
    Lcase, Left, Len, Ljust, Log, Ltrim, Mid, MonthAbbv, MonthName, Proper, Repeat, Right, Rjust, Round,
    Rtrim, Sgn, Sin, Space, Sqr, Sum, Tan, Trim, Ucase, Val,
};
enum class FKeyword : unsigned char {
    Blank, BlankLine, NewPage, NoLineFeed, NoPrint, Day, DayAbbv, DayName, GenDate, MilTime, Month,
    MonthAbbv, MonthName, Random, Time, Today, Year, YyMmDd, Page, Line, FirstLine,
};
enum class FSuffix : unsigned char { None, Prev, Total, Count, Average, Subtotal, Subcount };

// Operand table entry (literals; entries 1 to 3 are the reserved dummies).
struct FormulaLiteral {
    double number = 0;
    std::string text;
    int type = 0;   // numeric or text type code
    int width = 0;
    bool exact = false;  // marked EXACTLY
};

struct FormulaInstr {
    enum Kind : unsigned char { Literal, Field, RecordNumber, Keyword, Operator, Call } kind;
    unsigned char code = 0;  // FOp, FFunc, FKeyword or FSuffix
    short arg = 0;           // literal index, field number, or argument count
};

// The type codes a compiled formula gives its values, taken at compile.
struct FormulaCodes {
    int logical = 0, text = 0, number = 0, error = 0, date = 0, selectField = 0;
    int typeNumeric = 5;  // of the field table
};

struct Formula {
    std::string text;
    FormulaContext context = FormulaContext::RecordSelection;
    std::vector<FormulaLiteral> literals;  // index 0 unused, 1..3 reserved
    std::vector<FormulaInstr> code;        // postfix
    FormulaSwitches switches;
    FormulaCodes types;
    int fieldCount = 0;   // the fields of the table it was compiled over
    int singleField = 0;  // field number when the formula is one plain field reference
    int subExpressions = 0;
    int stackDepth = 0;
};
using FormulaPtr = std::shared_ptr<const Formula>;

// Compiles text for ctx. Returns 0 and the compiled form, or 1 and the
// message (out is then empty). The last compiled text is kept: compiling it
// again for the same context and field table returns the same form.
int CompileFormula(const std::string& text, FormulaContext ctx, FormulaPtr& out, std::string& message);
// The same over the first fieldCount fields of the common area's table (a
// report's formula fields follow its database fields there).
int CompileFormula(const std::string& text, FormulaContext ctx, int fieldCount, FormulaPtr& out,
                   std::string& message);
// The fields an evaluation of f reads, in field-number order; every field of
// the table it was compiled over when it takes a range of fields (THROUGH, SUM).
std::vector<int> FieldsRead(const Formula& f);
// Forgets the kept compiled text.
void ForgetCompiledFormula();

// Report-control requests that keywords set for the line being built.
enum class ReportControl { BlankLine, NewPage, NoLineFeed, NoPrint };

// The running values of a report print run, filled by the printing engine.
class ReportValues {
public:
    virtual ~ReportValues() = default;
    // Stored text of field f in the previously printed record.
    virtual std::string_view PreviousText(int f) = 0;
    // Grand total and level-1 subtotal of field f before the current record.
    virtual double GrandTotal(int f) = 0;
    virtual double Subtotal(int f) = 0;
    // Records printed so far + 1, and records of the open level-1 group + 1.
    virtual double RecordCounter() = 0;
    virtual double LevelCounter() = 0;
    virtual int PageNumber() = 0;
    virtual int LineNumber() = 0;
    virtual bool FirstLine() = 0;
    virtual void Request(ReportControl r) = 0;
};

// Values a caller sets directly (tests, programs without a print run).
class FixedReportValues : public ReportValues {
public:
    FixedReportValues();
    std::vector<std::string> previous;  // by field number
    std::vector<double> grandTotal, subtotal;
    double recordCounter = 1, levelCounter = 1;
    int page = 1, line = 1;
    bool firstLine = false;
    bool requested[4] = {false, false, false, false};  // by ReportControl

    std::string_view PreviousText(int f) override;
    double GrandTotal(int f) override;
    double Subtotal(int f) override;
    double RecordCounter() override { return recordCounter; }
    double LevelCounter() override { return levelCounter; }
    int PageNumber() override { return page; }
    int LineNumber() override { return line; }
    bool FirstLine() override { return firstLine; }
    void Request(ReportControl r) override { requested[int(r)] = true; }
};
// nullptr restores the built-in values (nothing printed yet).
void SetReportValues(ReportValues* values);

// The clock of TODAY, TIME and the other date keywords: a fixed date and time
// for reproducible runs, or the computer's clock when cleared.
void SetFormulaClock(int year, int month, int day, int hour, int minute);
void ClearFormulaClock();

// Called after each evaluation (the programs check their emergency stop key).
void SetAfterEvaluation(void (*fn)());

// Result of an evaluation.
struct FormulaResult {
    int error = 0;        // 0; 1 = message; 2 = numeric error
    std::string message;  // with error 1
    double number = 0;
    std::string text;
    int type = 0;
    int width = 0;
    bool truth = false;   // the result was a truth value
    bool known = true;    // false: the index stage could not decide it
};

// Evaluates f with field values from src. placementWidth is the width of the
// report placement (LJUST, RJUST, CENTER); 0 when there is none.
void EvaluateFormula(const Formula& f, FieldSource src, FormulaResult& out, int placementWidth = 0);

// A selection test. In the index stage a record is passed on (Undecided)
// whenever the key parts do not hold everything the formula reads.
enum class Verdict { Reject, Accept, Undecided, Error };
Verdict TestSelection(const Formula& f, FieldSource src, std::string* message = nullptr);

// True when the index stage's verdict on f depends on the key parts of the
// fields it reads alone: no record number, keyword, .PREV or running value,
// field range (THROUGH, SUM) or clock (AGE).
bool IndexStageReadsOnlyKeyParts(const Formula& f);
// Runs what SetAfterEvaluation set, as an evaluation does at its end.
void AfterEvaluation();

// The text a report prints for a result in a placement of the given width:
// FormatNumber with the formula's switches (the decimals given, or the
// formula's own when decimals < 0).
std::string FormatFormulaResult(const Formula& f, const FormulaResult& r, int width, int decimals = -1);
// The same into out, with the first complete form (FormatResult::firstForm).
void FormatFormulaResult(const Formula& f, const FormulaResult& r, int width, int decimals, FormatResult& out);

// The type codes in use (from the common area, or the defaults when the
// common area holds none).
int FormulaTypeCode(FormulaTypeSlot slot);

// The usual text form of a number inside texts. The numeric value of a text
// is TextToNumber (common/db/textnumber.h); FormulaNumber is the same but NaN
// for a number too large for a double, which evaluates as a numeric error.
void NumberToText(double v, std::string& out);
double FormulaNumber(std::string_view text);

}  // namespace kx
