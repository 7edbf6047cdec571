// The evaluator's values and the pieces that the operators and the
// functions share.
#pragma once
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "formula/formula_internal.h"
#include "platform/errors.h"

namespace kx::formula {

// Truth values: no computed number can be infinite, since every result
// that is not finite is a numeric error.
constexpr double kTrue = std::numeric_limits<double>::infinity();
constexpr double kFalse = -std::numeric_limits<double>::infinity();

// How much of a value the index stage knows: the whole value; the value up
// to the case of its letters (a key part is upper-cased); or nothing.
enum Knowledge : unsigned char { kKnown = 0, kFolded = 1, kUnknown = 2 };

enum ValueFlag : unsigned short {
    vTruth = 1,        // a truth value
    vError = 2,        // numeric error
    vNeedText = 4,     // text not yet written (numbers)
    vNeedNumber = 8,   // number not yet read (texts)
    vExact = 16,       // text literal marked EXACTLY
    vPrev = 32,        // a .PREV value: no prefix matching
    vField = 64,       // a plain field reference (THROUGH, SUM)
    vCompared = 128,   // result of a comparison (OR repeats it)
    vKindUnknown = 256,  // unknown whether it is a truth value
};

struct Value {
    double num = 0;
    const char* p = "";
    unsigned len = 0;
    int type = 0;
    int width = 0;
    unsigned short flags = 0;
    Knowledge known = kKnown;
    FOp cmpOp = FOp::Eq;
    short field = 0;
    short cmpLeft = -1;  // entry of the comparison's left operand
    // Report-control requests (bit per ReportControl) of the keywords this
    // value was built from; an IF keeps only those of the part it takes.
    unsigned char requests = 0;

    bool Is(ValueFlag f) const { return (flags & f) != 0; }
    std::string_view Raw() const { return std::string_view(p, len); }
};

// A text longer than a formula may build fails the formula (out of string space).
inline void CheckTextLength(size_t n) {
    if (n > kMaxText) KX_THROW(errOutOfStringSpace, "formula text longer than 32767 characters");
}

// Three-valued truth of the index stage.
enum Tri : unsigned char { kNo = 0, kYes = 1, kMaybe = 2 };

class Evaluator {
public:
    void Run(const Formula& f, FieldSource src, int placementWidth);

    // After Run: the result entry and the state of the run.
    Value& Result() { return vals_[stack_.back()]; }
    bool Aborted() const { return aborted_; }
    // The requests the run makes: the result's, or after an early end those
    // of every value still on the stack.
    unsigned RequestsMade() const;
    int LastOperandWidth() const { return lastWidth_; }
    int Top() const { return stack_.back(); }

    std::string_view TextOf(int k);
    double NumberOf(int k);
    bool IsTextLike(int type) const { return type >= 1 && type < typeNumeric_; }

private:
    friend struct FunctionCall;
    Value& NewEntry(int k);
    void LoadField(int k, int field, FSuffix suffix);
    void LoadKeyword(int k, FKeyword kw);
    void Request(int k, ReportControl r) { vals_[k].requests |= (unsigned char)(1u << int(r)); }
    void Binary(int k, FOp op, int l, int r);
    Tri Compare(FOp op, int l, int r);
    Tri TextCompare(FOp op, int l, int r);
    static Tri NumberCompare(FOp op, double a, double b);
    bool TextOperation(int l, int r);
    Tri TruthOf(int k);
    void SetTruth(int k, Tri t);
    void Join(int k, int l, int r, std::string_view between);
    void Through(int k, int l, int r);
    // Field f's stored text from the record or the key part, and what the
    // index stage knows of it.
    const std::string& FieldText(int f, Knowledge& known) const;
    double FieldValue(int f, Knowledge& known);
    void Call(int k, FFunc fn, const int* args, int n);
    void UseScratch(int k);
    void ClockNow();
    bool NumericError(int k);
    // Keyword and function helpers.
    void SetScratchText(int k, int width);
    int IntArg(int k);
    int PlacementWidth(int w, int textLength) const;
    bool DateArg(int k, CalendarDate& d);
    void DateName(int k, FFunc fn, const CalendarDate& d);

    const Formula* f_ = nullptr;
    FieldSource src_ = FieldSource::Record;
    int placement_ = 0;
    int typeNumeric_ = 5;
    FormulaCodes types_{};
    std::vector<Value> vals_;
    std::vector<std::string> scratch_;
    std::vector<int> stack_;
    bool aborted_ = false;
    int lastWidth_ = 0;
    bool clockRead_ = false;
    int year_ = 0, month_ = 0, day_ = 0, hour_ = 0, minute_ = 0;
};

Evaluator& TheEvaluator();
ReportValues& Report();

}  // namespace kx::formula
