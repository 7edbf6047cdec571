// The formula functions, the zero-argument keywords and the date rules.
#include <algorithm>
#include <cstdio>
#include <random>

#include "formula/evaluator.h"

namespace kx::formula {

// Computes the value of a zero-argument keyword or a function call and leaves it in one entry of
// the evaluator's value list. Keywords go straight through LoadKeyword. A function goes through
// Call, which builds a FunctionCall around the result entry, lets Prepare settle errors and
// unknown arguments, and then runs the behaviour named in the function's row of kFunctionRows. New
// texts are built in the scratch string with the same index as the entry and published by
// SetScratchText, while functions that only cut a text return a view into their argument. Date
// names share one routine between keywords and functions.
const char* const kDayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

namespace {

// 0 = Monday.
int Weekday(const CalendarDate& date) {
    static const long kFriday = DayNumber(CalendarDate{1987, 12, 25});
    // The second modulo keeps dates before the reference from giving a negative index: 24 December
    // 1987 is -1 day, which becomes 6, and (6 + 4) % 7 = 3, Thursday.
    const long d = ((DayNumber(date) - kFriday) % 7 + 7) % 7;
    return int((d + 4) % 7);
}

// One generator with a fixed seed serves the whole process, so each program run draws the same
// sequence, and every draw moves it on for later formulas.
std::minstd_rand& Random() {
    static std::minstd_rand r(20251);
    return r;
}

// Integer argument from a number, kept in a range that cannot overflow.
// A text that reads as no number at all (too large) counts as 0.
int ToInt(double x) { return std::isnan(x) ? 0 : int(std::lround(std::clamp(x, -1e9, 1e9))); }

}  // namespace

// Publishes scratch_[k] as the text of entry k, so the string must be complete before the call.
// The type is set to text here; a caller that wants another type sets it afterwards, as TODAY
// does.
void Evaluator::SetScratchText(int k, int width) {
    Value& v = vals_[k];
    v.type = types_.text;
    v.flags |= vNeedNumber;
    UseScratch(k);
    v.width = width;
}

int Evaluator::IntArg(int k) { return ToInt(NumberOf(k)); }

// w for LJUST, RJUST and CENTER: 0, or more than the placement, is the placement.
int Evaluator::PlacementWidth(int w, int textLength) const {
    // With a placement of 20, widths 0 and 30 both give 20 and width 10 stays 10. Without a
    // placement, 0 gives the text's own length and any positive width is taken as it is.
    if (w <= 0 || (placement_ > 0 && w > placement_)) w = placement_ > 0 ? placement_ : textLength;
    // Checked before the caller builds its padding, so an oversized width throws instead of
    // allocating a huge string.
    CheckTextLength(size_t(w));
    return w;
}

bool Evaluator::DateArg(int k, CalendarDate& d) { return ReadDate(TextOf(k), d); }

// Writes the name or date form of d into scratch_[k] and publishes it. d.month must be 1 to 12,
// since it indexes kMonthNames directly. The default width of 9 fits the longest names, Wednesday
// and September, as well as the GENDATE form.
void Evaluator::DateName(int k, FFunc fn, const CalendarDate& d) {
    std::string& s = scratch_[k];
    int width = 9;
    switch (fn) {
    case FFunc::DayName:
    case FFunc::DayAbbv:
        s = kDayNames[Weekday(d)];
        // The full stop is added to every abbreviation, even where nothing was cut: May becomes
        // "May.", four characters wide.
        if (fn == FFunc::DayAbbv) s = s.substr(0, 3) + ".", width = 4;
        break;
    case FFunc::MonthName:
    case FFunc::MonthAbbv:
        s = kMonthNames[d.month - 1];
        if (fn == FFunc::MonthAbbv) s = s.substr(0, 3) + ".", width = 4;
        break;
    default: {  // GENDATE: 25DEC1987
        char buf[16];
        const char* m = kMonthNames[d.month - 1];
        // The first letter is already a capital in kMonthNames, so only the second and third are
        // raised. The remainders keep day and year within two and four digits.
        std::snprintf(buf, sizeof buf, "%02d%c%c%c%04d", d.day % 100, m[0], UpperAscii(m[1]), UpperAscii(m[2]),
                      d.year % 10000);
        s = buf;
        break;
    }
    }
    SetScratchText(k, width);
}

// Works in two stages: keywords that need no clock return from the first switch, and the rest
// share one ClockNow call before the second. The text lambda also records the width in lastWidth_;
// the numeric keywords and FIRSTLINE leave lastWidth_ alone.
void Evaluator::LoadKeyword(int k, FKeyword kw) {
    Value& v = NewEntry(k);
    v.type = types_.text;
    std::string& s = scratch_[k];
    char buf[32];
    auto text = [&](const char* t, int width) {
        s = t;
        SetScratchText(k, width);
        lastWidth_ = width;
    };
    switch (kw) {
    case FKeyword::Blank: text("", 0); return;
    // The request is only noted on the value, not carried out, so that an IF can drop the requests
    // of the part it does not take.
    case FKeyword::BlankLine: text("", 0); Request(k, ReportControl::BlankLine); return;
    case FKeyword::NewPage: text("", 0); Request(k, ReportControl::NewPage); return;
    case FKeyword::NoLineFeed: text("", 0); Request(k, ReportControl::NoLineFeed); return;
    case FKeyword::NoPrint: text("", 0); Request(k, ReportControl::NoPrint); return;
    case FKeyword::Random:
        if (src_ == FieldSource::IndexEntry) {  // drawn again for the record: no index-stage verdict
            v.known = kUnknown;
            v.type = types_.number;
            return;
        }
        // The draw lies from 0 up to but not including 1.
        v.num = std::uniform_real_distribution<double>(0.0, 1.0)(Random());
        v.type = types_.number;
        v.flags = vNeedText;
        return;
    case FKeyword::Page:
    case FKeyword::Line:
        v.num = kw == FKeyword::Page ? Report().PageNumber() : Report().LineNumber();
        v.type = types_.number;
        v.flags = vNeedText;
        return;
    case FKeyword::FirstLine:
        SetTruth(k, Report().FirstLine() ? kYes : kNo);
        return;
    default:
        break;
    }
    ClockNow();
    const int yy = year_ % 100;
    const CalendarDate today{year_, month_, day_};
    switch (kw) {
    case FKeyword::Day: std::snprintf(buf, sizeof buf, "%02d", day_); text(buf, 2); return;
    case FKeyword::Month: std::snprintf(buf, sizeof buf, "%02d", month_); text(buf, 2); return;
    case FKeyword::Year: std::snprintf(buf, sizeof buf, "%04d", year_); text(buf, 4); return;
    case FKeyword::YyMmDd: std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", yy, month_, day_); text(buf, 8); return;
    case FKeyword::Today:
        std::snprintf(buf, sizeof buf, "%02d-%02d-%02d", month_, day_, yy);
        text(buf, 8);
        // Has to follow text(), which sets the type to plain text.
        v.type = types_.date;
        return;
    case FKeyword::Time: {
        // Hours 0 and 12 both show as 12: 0:05 gives "12:05 AM" and 13:05 gives "1:05 PM". The
        // width stays 8, the longest form, even when the text has 7 characters.
        const int h = hour_ % 12 == 0 ? 12 : hour_ % 12;
        std::snprintf(buf, sizeof buf, "%d:%02d %s", h, minute_, hour_ < 12 ? "AM" : "PM");
        text(buf, 8);
        return;
    }
    case FKeyword::MilTime: std::snprintf(buf, sizeof buf, "%02d:%02d", hour_, minute_); text(buf, 5); return;
    case FKeyword::DayName: DateName(k, FFunc::DayName, today); break;
    case FKeyword::DayAbbv: DateName(k, FFunc::DayAbbv, today); break;
    case FKeyword::MonthName: DateName(k, FFunc::MonthName, today); break;
    case FKeyword::MonthAbbv: DateName(k, FFunc::MonthAbbv, today); break;
    default: DateName(k, FFunc::GenDate, today); break;
    }
    // DateName does not go through the text lambda, so its width is recorded here.
    lastWidth_ = vals_[k].width;
}

// A function call as its row's behaviour sees it: the arguments, the result
// entry and the evaluator's pieces the functions use.
struct FunctionCall {
    // Members are initialised in the order they are declared, so NewEntry runs before the
    // reference to the entry's scratch string is taken. Keep v declared ahead of s.
    FunctionCall(Evaluator& ev, FFunc f, int entry, const int* args, int count)
        : e(ev), fn(f), k(entry), a(args), n(count), v(ev.NewEntry(entry)), s(ev.scratch_[entry]) {}
    Evaluator& e;
    FFunc fn;
    int k;         // the result entry
    const int* a;  // the argument entries
    int n;
    Value& v;
    std::string& s;  // the result entry's own text
    double x = 0;    // the first argument's number, for functions with a number result

    // False when the result is decided already: an error in an argument is
    // the result, and an argument the index stage cannot tell leaves the
    // result unknown too (IF looks at its arguments itself).
    bool Prepare() {
        const ResultKind result = FunctionRowOf(fn).result;
        if (result == ResultKind::Branch) return true;
        // Collects the least certain knowledge among the arguments; std::max works because
        // Knowledge is ordered from known to unknown. The loop runs to the end even after an
        // unknown argument, so an error in a later one still wins. Folded arguments pass, and each
        // behaviour decides whether letter case matters to it.
        Knowledge known = kKnown;
        for (int i = 0; i < n; ++i) {
            if (Arg(i).Is(vError)) {
                v.flags = vError;
                return false;
            }
            known = std::max(known, Arg(i).known);
        }
        if (known == kUnknown) {
            Unknown();
            return false;
        }
        if (result == ResultKind::Number) x = NumberArg(0);
        return true;
    }

    // The behaviours below are each inlined into the one Body its rows
    // point to: a call costs one indirect call, as a case of a switch did.

    void Abs() { Number(std::fabs(x)); }
    void Atn() { Number(std::atan(x)); }
    void Cos() { Number(std::cos(x)); }
    void Sin() { Number(std::sin(x)); }
    void Tan() { Number(std::tan(x)); }
    void Sgn() { Number(x > 0 ? 1 : (x < 0 ? -1 : 0)); }
    // The limit of 140 is the formula language's own; a double would overflow only at about 709.
    void Exp() { x > 140 ? Error() : Number(std::exp(x)); }
    // A NaN argument fails this comparison and reaches Number, which turns it into a numeric
    // error; SQR relies on the same path.
    void Log() { x <= 0 ? Error() : Number(std::log(x)); }
    void Sqr() { x < 0 ? Error() : Number(std::sqrt(x)); }
    // INT and FIX differ for negative numbers: -2.5 gives -3 here and -2 with FIX.
    void Int() { Number(std::floor(x)); }
    void Fix() { Number(std::trunc(x)); }
    void Len() { Number(double(TextArg(0).size())); }
    // A text whose number is too large for a double arrives as NaN, and Number makes that a
    // numeric error.
    void Val() { Number(FormulaNumber(TextArg(0))); }

    const Value& Arg(int i) const { return e.vals_[a[i]]; }
    double NumberArg(int i) { return e.NumberOf(a[i]); }
    std::string_view TextArg(int i) { return e.TextOf(a[i]); }
    int IntArg(int i) { return e.IntArg(a[i]); }
    bool DateArg(int i, CalendarDate& d) { return e.DateArg(a[i], d); }
    bool Folded(int i) const { return Arg(i).known == kFolded; }

    // Stores a number result. Infinity must never get out as an ordinary number, because kTrue and
    // kFalse are the infinities; a result that is not finite is therefore flagged as an error. The
    // width is taken from the first argument, whatever the function.
    void Number(double r) {
        v.num = r;
        v.type = e.types_.number;
        v.flags = std::isfinite(r) ? vNeedText : vError;  // as NumericError, without the call
        v.width = Arg(0).width;
    }
    void Error() {
        v.flags = vError;
        v.type = e.types_.number;
    }
    // The index stage cannot tell the result.
    void Unknown() {
        v.known = kUnknown;
        v.type = FunctionRowOf(fn).result == ResultKind::Text ? e.types_.text : e.types_.number;
    }
    // A view of the first argument's text keeps its knowledge.
    void View(std::string_view t, int width) {
        v.p = t.data();
        v.len = unsigned(t.size());
        v.type = e.types_.text;
        v.flags = vNeedNumber;
        v.width = width;
        v.known = Arg(0).known;
    }
    // s, as it now stands, is the result.
    void Text(int width) { e.SetScratchText(k, width); }

    // All three arguments are already evaluated, and only the part taken is copied, so an error in
    // the other part is dropped: IF(A>0, LOG(A), 0) with A = 0 gives 0 although LOG failed. An
    // error or an unknown in the condition does decide the result.
    [[gnu::always_inline]] void If() {
        const Value& c = Arg(0);
        const unsigned char condRequests = c.requests;
        if (c.Is(vError)) {
            v.flags = vError;
            v.requests = condRequests;
            return;
        }
        Tri t;
        if (c.known == kUnknown)
            t = kMaybe;
        else if (c.Is(vTruth))
            t = e.TruthOf(a[0]);
        else
            t = NumberArg(0) != 0 ? kYes : kNo;
        // Neither part can be chosen, and one may be a truth value while the other is not, so even
        // the kind of the result is marked as unknown.
        if (t == kMaybe) {
            v.known = kUnknown;
            v.flags = vKindUnknown;
            v.requests = condRequests;
            return;
        }
        // The assignment replaces the whole entry, requests included, so those of the condition
        // are added back after it.
        v = Arg(t == kYes ? 1 : 2);
        v.requests |= condRequests;
    }
    [[gnu::always_inline]] void Round() {
        const double d = std::round(NumberArg(1));
        // Written as a negated range so that a NaN digit count is refused too.
        if (!(d >= 0 && d <= 14)) return Error();
        const double p = std::pow(10.0, d);
        // Scaling can fall just short of a half: 1.005 * 100 comes out slightly below 100.5 and
        // would round to 100. The small factor below lifts it over the half, so ROUND(1.005, 2)
        // gives 101 / 100 = 1.01.
        const double y = x * p;
        // Halves away from zero, also for 2.675 held a little below it.
        double r = std::round(y * (1 + 4 * std::numeric_limits<double>::epsilon()));
        // From 2^52 upwards a double has no fraction left to round, and the lifting factor would
        // change the integer itself, so the scaled value is used as it is. An overflowed product
        // also passes through here and ends as an error in Number.
        if (!std::isfinite(y) || std::fabs(y) >= 4503599627370496.0) r = y;
        Number(r / p);
    }
    [[gnu::always_inline]] void Asc() {
        if (Folded(0)) return Unknown();  // the case is lost
        const std::string_view t = TextArg(0);
        // The cast keeps character codes above 127 positive where char is signed. An empty text
        // gives 0.
        Number(t.empty() ? 0 : double(static_cast<unsigned char>(t[0])));
    }
    // Positions count from 1 and 0 means not found: VOICE in INVOICE is found at offset 2 and
    // gives 3. An empty search text gives 1. The search respects case, so a folded text on either
    // side leaves the answer unknown.
    [[gnu::always_inline]] void Instr() {
        if (Folded(0) || Folded(1)) return Unknown();
        const size_t pos = TextArg(0).find(TextArg(1));
        Number(pos == std::string_view::npos ? 0 : double(pos + 1));
    }
    // Adds every field from the lower to the higher field number, both included, in whichever
    // order they were named: fields 7 and 4 add 4, 5, 6 and 7. Arguments that are not plain field
    // references give 0.
    [[gnu::always_inline]] void Sum() {
        if (!Arg(0).Is(vField) || !Arg(1).Is(vField)) return Number(0);
        const int lo = std::min(Arg(0).field, Arg(1).field);
        const int hi = std::max(Arg(0).field, Arg(1).field);
        // Prepare saw only the two named fields; this gathers what is known of those between them
        // as well, and one unknown field makes the sum unknown.
        Knowledge sumKnown = kKnown;
        double sum = 0;
        for (int f = lo; f <= hi; ++f) sum += e.FieldValue(f, sumKnown);
        if (sumKnown == kUnknown) {
            v.known = kUnknown;
            v.type = e.types_.number;
            return;
        }
        Number(sum);
    }
    // Days from the first date to the second: 25 December 1987 to 1 January 1988 gives 7, and a
    // second date before the first gives a negative number.
    [[gnu::always_inline]] void Age() {
        CalendarDate from, to;
        if (!DateArg(0, from)) return Error();
        if (!e.IsTextLike(Arg(1).type)) {  // a number stands for today
            e.ClockNow();
            to = CalendarDate{e.year_, e.month_, e.day_};
        } else if (!DateArg(1, to)) {
            return Error();
        }
        Number(double(DayNumber(to) - DayNumber(from)));
    }
    [[gnu::always_inline]] void DateName() {
        CalendarDate d;
        if (!DateArg(0, d)) return Error();
        e.DateName(k, fn, d);
    }
    [[gnu::always_inline]] void Chr() {
        const int c = ToInt(NumberArg(0));
        // Refuses 0 as well, which is also what ToInt makes of a NaN.
        if (c <= 0 || c > 255) return Error();
        s.assign(1, char(c));
        Text(1);
    }
    [[gnu::always_inline]] void Space() {
        const int c = ToInt(NumberArg(0));
        if (c < 0 || c > 999) return Error();
        s.assign(size_t(c), ' ');
        Text(c);
    }
    // Only the letters a to z and A to Z change. The text is copied first because the argument's
    // own characters must not be altered.
    [[gnu::always_inline]] void Case() {  // UCASE, LCASE, PROPER
        // Locals: the stores into the text could alias the members.
        const FFunc f = fn;
        std::string& t = s;
        t.assign(TextArg(0));
        for (size_t i = 0; i < t.size(); ++i) {
            if (f == FFunc::Ucase)
                t[i] = UpperAscii(t[i]);
            else
                t[i] = LowerAscii(t[i]);
            // PROPER lowers each letter first and then raises the one at the start or after a
            // blank, so "o'BRIEN smith" becomes "O'brien Smith"; an apostrophe does not start a
            // word.
            if (f == FFunc::Proper && (i == 0 || t[i - 1] == ' ')) t[i] = UpperAscii(t[i]);
        }
        Text(Arg(0).width);  // case no longer depends on the key part's folding
    }
    // Removes blanks only, not tabs. In a text of nothing but blanks the first loop meets the end
    // and the second stops at once, leaving an empty view. The width stays that of the argument,
    // not of the shortened text.
    [[gnu::always_inline]] void Trim() {  // LTRIM, RTRIM, TRIM
        std::string_view t = TextArg(0);
        size_t b = 0, end = t.size();
        if (fn != FFunc::Rtrim)
            while (b < end && t[b] == ' ') ++b;
        if (fn != FFunc::Ltrim)
            while (end > b && t[end - 1] == ' ') --end;
        View(t.substr(b, end - b), Arg(0).width);
    }
    [[gnu::always_inline]] void Side() {  // LEFT, RIGHT
        const std::string_view t = TextArg(0);
        // Clamping makes a negative count give an empty text and a count beyond the length give
        // the whole text; without it, RIGHT's subtraction would wrap around.
        const size_t c = size_t(std::clamp(IntArg(1), 0, int(t.size())));
        View(fn == FFunc::Left ? t.substr(0, c) : t.substr(t.size() - c), int(c));
    }
    [[gnu::always_inline]] void Mid() {
        const std::string_view t = TextArg(0);
        const int start = std::max(IntArg(1), 1);
        const int len = std::max(IntArg(2), 0);
        // substr throws when it starts beyond the end, so this case returns early. A length that
        // runs over is cut by substr itself: MID("ABCDE", 4, 10) gives "DE" with width 2.
        if (start > int(t.size())) return View(t.substr(0, 0), 0);
        const std::string_view part = t.substr(size_t(start - 1), size_t(len));
        View(part, int(part.size()));
    }
    // Pads the text to the width. When it is too long, LJUST keeps its left part and RJUST its
    // right part: "12345" in width 3 gives "123" or "345". CENTER trims first and never cuts.
    [[gnu::always_inline]] void Place() {  // LJUST, RJUST, CENTER
        std::string_view t = TextArg(0);
        if (fn == FFunc::Center) t = TrimBlanks(t);
        int w = e.PlacementWidth(IntArg(1), int(t.size()));
        // A width that CENTER cannot use falls back to the trimmed text without padding.
        if (fn == FFunc::Center && (w > 999 || w < int(t.size()))) w = int(t.size());
        const size_t tw = std::min(t.size(), size_t(w));
        if (fn == FFunc::Ljust) {
            s.assign(t.substr(0, tw));
            s.append(size_t(w) - tw, ' ');
        } else if (fn == FFunc::Rjust) {
            s.assign(size_t(w) - tw, ' ');
            s.append(t.substr(t.size() - tw));
        } else {
            // An odd blank goes to the right: "ABC" in width 8 gets 2 blanks before it and 3
            // after.
            const size_t pad = (size_t(w) - tw) / 2;
            s.assign(pad, ' ');
            s.append(t.substr(0, tw));
            s.append(size_t(w) - tw - pad, ' ');
        }
        Text(w);
        // The letters are copied as they stand, so a folded argument gives a folded result, unlike
        // in Case.
        v.known = Arg(0).known;
    }
    [[gnu::always_inline]] void Repeat() {
        const std::string_view t = TextArg(0);
        // An empty text would pass the length check with any count and then loop up to a thousand
        // million times for nothing, so its count is set to 0.
        const int times = t.empty() ? 0 : std::max(IntArg(1), 0);
        CheckTextLength(size_t(times) * t.size());
        s.clear();
        s.reserve(size_t(times) * t.size());
        for (int i = 0; i < times; ++i) s.append(t);
        Text(int(s.size()));
        v.known = Arg(0).known;
    }
    // Draws a bar of |value| / |scale| characters, dropping the fraction and the signs and
    // stopping at 250: a value of 37 on a scale of 10 gives 3 characters. Styles 2, 3 and 4 choose
    // their own character; any other number gives the default one.
    [[gnu::always_inline]] void Graph() {
        const double value = NumberArg(0), scale = NumberArg(1);
        if (scale == 0 || !std::isfinite(value / scale)) return Error();
        const double bars = std::min(std::fabs(value) / std::fabs(scale), 250.0);
        const int style = ToInt(NumberArg(2));
        const char c = style == 2 ? char(178) : style == 3 ? char(177) : style == 4 ? char(176) : char(219);
        s.assign(size_t(bars), c);
        Text(int(s.size()));
    }
};

namespace {

using R = ResultKind;
using C = FunctionCall;

// Turns a member function, fixed at compile time, into the plain function pointer that a row's run
// field holds.
template <void (FunctionCall::*body)()>
void Body(FunctionCall& call) {
    (call.*body)();
}

}  // namespace

// To add a function, put its enumerator in FFunc and its row at the same position here;
// kFunctionCount is derived from Val, so Val must stay last or the count must change. The result
// kind also steers Prepare: Number makes it read the first argument as a number. Rows that share a
// behaviour are told apart inside it by fn.
constexpr FunctionRow kFunctionRows[kFunctionCount] = {
    {FFunc::Abs, "ABS", nullptr, 1, R::Number, Body<&C::Abs>},
    {FFunc::Age, "AGE", nullptr, 2, R::Number, Body<&C::Age>},
    {FFunc::Asc, "ASC", nullptr, 1, R::Number, Body<&C::Asc>},
    {FFunc::Atn, "ATN", nullptr, 1, R::Number, Body<&C::Atn>},
    {FFunc::Center, "CENTER", nullptr, 2, R::Text, Body<&C::Place>},
    {FFunc::Chr, "CHR", nullptr, 1, R::Text, Body<&C::Chr>},
    {FFunc::Cos, "COS", nullptr, 1, R::Number, Body<&C::Cos>},
    {FFunc::DayAbbv, "DAYABBV", nullptr, 1, R::Text, Body<&C::DateName>},
    {FFunc::DayName, "DAYNAME", nullptr, 1, R::Text, Body<&C::DateName>},
    {FFunc::Exp, "EXP", nullptr, 1, R::Number, Body<&C::Exp>},
    {FFunc::Fix, "FIX", nullptr, 1, R::Number, Body<&C::Fix>},
    {FFunc::GenDate, "GENDATE", nullptr, 1, R::Text, Body<&C::DateName>},
    {FFunc::Graph, "GRAPH", nullptr, 3, R::Text, Body<&C::Graph>},
    {FFunc::If, "IF", nullptr, 3, R::Branch, Body<&C::If>},
    {FFunc::Instr, "INSTR", nullptr, 2, R::Number, Body<&C::Instr>},
    {FFunc::Int, "INT", nullptr, 1, R::Number, Body<&C::Int>},
    {FFunc::Lcase, "LCASE", "LOWER", 1, R::Text, Body<&C::Case>},
    {FFunc::Left, "LEFT", nullptr, 2, R::Text, Body<&C::Side>},
    {FFunc::Len, "LEN", "LENGTH", 1, R::Number, Body<&C::Len>},
    {FFunc::Ljust, "LJUST", nullptr, 2, R::Text, Body<&C::Place>},
    {FFunc::Log, "LOG", nullptr, 1, R::Number, Body<&C::Log>},
    {FFunc::Ltrim, "LTRIM", nullptr, 1, R::Text, Body<&C::Trim>},
    {FFunc::Mid, "MID", nullptr, 3, R::Text, Body<&C::Mid>},
    {FFunc::MonthAbbv, "MONTHABBV", nullptr, 1, R::Text, Body<&C::DateName>},
    {FFunc::MonthName, "MONTHNAME", nullptr, 1, R::Text, Body<&C::DateName>},
    {FFunc::Proper, "PROPER", nullptr, 1, R::Text, Body<&C::Case>},
    {FFunc::Repeat, "REPEAT", nullptr, 2, R::Text, Body<&C::Repeat>},
    {FFunc::Right, "RIGHT", nullptr, 2, R::Text, Body<&C::Side>},
    {FFunc::Rjust, "RJUST", nullptr, 2, R::Text, Body<&C::Place>},
    {FFunc::Round, "ROUND", nullptr, 2, R::Number, Body<&C::Round>},
    {FFunc::Rtrim, "RTRIM", nullptr, 1, R::Text, Body<&C::Trim>},
    {FFunc::Sgn, "SGN", nullptr, 1, R::Number, Body<&C::Sgn>},
    {FFunc::Sin, "SIN", nullptr, 1, R::Number, Body<&C::Sin>},
    {FFunc::Space, "SPACE", nullptr, 1, R::Text, Body<&C::Space>},
    {FFunc::Sqr, "SQR", nullptr, 1, R::Number, Body<&C::Sqr>},
    {FFunc::Sum, "SUM", nullptr, 2, R::Number, Body<&C::Sum>},
    {FFunc::Tan, "TAN", nullptr, 1, R::Number, Body<&C::Tan>},
    {FFunc::Trim, "TRIM", nullptr, 1, R::Text, Body<&C::Trim>},
    {FFunc::Ucase, "UCASE", "UPPER", 1, R::Text, Body<&C::Case>},
    {FFunc::Val, "VAL", "VALUE", 1, R::Number, Body<&C::Val>},
};

namespace {
// A compiled formula stores a function by its row's position.
constexpr bool RowsInCodeOrder() {
    for (int i = 0; i < kFunctionCount; ++i)
        if (int(kFunctionRows[i].code) != i) return false;
    return true;
}
// The array has a fixed size, so a forgotten row would still compile and leave a zeroed one at the
// end; this check stops the build instead.
static_assert(RowsInCodeOrder(), "kFunctionRows must hold one row per FFunc code, in code order");
}  // namespace

// Compares exactly, so the caller must pass the name in upper case. An alias returns the same row
// as the main name: LOWER and LCASE compile to the same code.
const FunctionRow* FindFunctionRow(std::string_view name) {
    for (const FunctionRow& row : kFunctionRows)
        if (name == row.name || (row.alias && name == row.alias)) return &row;
    return nullptr;
}

// When Prepare returns false the result entry is already filled in. The behaviours read their
// arguments by position without looking at n, so a must hold as many entries as the row's
// operands.
void Evaluator::Call(int k, FFunc fn, const int* a, int n) {
    FunctionCall call(*this, fn, k, a, n);
    if (call.Prepare()) FunctionRowOf(fn).run(call);
}

}  // namespace kx::formula
