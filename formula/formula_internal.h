// Pieces shared by the formula compiler and evaluator.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "common/ui/allsubs.h"
#include "common/db/dates.h"
#include "formula/formula.h"

namespace kx::formula {

constexpr int kMaxEntries = 37;       // operand entries of a formula
constexpr int kReservedEntries = 3;   // dummies of the zero-argument keywords
constexpr int kMaxSubExpressions = 37;
constexpr size_t kMaxText = 32767;    // longest text a formula may build

// The six type codes and the character table, taken from the common area
// at each compile and evaluation.
struct Codes {
    int logical, text, number, error, date, selectField;
    int remainderChar, andChar, notChar, throughChar, powerChar;
    int removed[12];
};
const Codes& CurrentCodes();  // refreshes from ca

// Statement marker for "Formula error N at S." texts.
extern int statement;
std::string InternalErrorText(int code);
int InternalErrorCode(const std::exception& e);

// What every compile does around the translation of the text into f: the
// kept text, the switches and type codes from the common area, a failure
// turned into its message. CompileFormula translates with the compiler;
// the tests give translations of their own to reach the failures. The
// formula sees the first fieldCount fields of the common area's table.
using Translate = std::function<void(const std::string& text, FormulaContext ctx, Formula& f)>;
int CompileFormulaWith(const std::string& text, FormulaContext ctx, int fieldCount, FormulaPtr& out,
                       std::string& message, const Translate& translate);

inline bool IsUpperLetter(char c) { return c >= 'A' && c <= 'Z'; }
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
inline char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Field name as the compiler matches it: trimmed, a-z upper-cased.
std::string MatchName(const std::string& stored);
// First-letter code of a field: fieldInitial, or derived from the name when
// the common area holds none for it.
int FieldInitialOf(int f);


// The formula functions, one row each: what the compiler knows of them
// (names, operands), what the index stage may assume (the kind of result)
// and what they do. Row i holds the function whose code is i; the code is
// what a compiled formula stores.
enum class ResultKind : unsigned char {
    Number,
    Text,
    Branch,  // IF: the result of the part it takes, errors and unknowns included
};
struct FunctionCall;  // a call as its behaviour sees it (functions.cpp)
struct FunctionRow {
    FFunc code;
    const char* name;   // as error texts give it
    const char* alias;  // another name of the same function, or null
    int operands;
    ResultKind result;
    void (*run)(FunctionCall& call);
};
constexpr int kFunctionCount = int(FFunc::Val) + 1;
extern const FunctionRow kFunctionRows[kFunctionCount];
inline const FunctionRow& FunctionRowOf(FFunc f) { return kFunctionRows[int(f)]; }
// The row of a function name (upper case), or null.
const FunctionRow* FindFunctionRow(std::string_view name);

extern const char* const kDayNames[7];    // Monday first
extern const char* const kMonthNames[12];

}  // namespace kx::formula
