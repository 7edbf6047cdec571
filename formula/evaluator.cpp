// Formula evaluation: operands, operators, the final result and the two
// stages of a record selection.
#include "formula/evaluator.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include "common/ui/console.h"
#include "common/ui/format.h"
#include "common/db/textnumber.h"
#include "platform/errors.h"
#include "platform/system.h"

namespace kx {

using namespace formula;

namespace {

// The built-in values serve until SetReportValues installs others and again after it is given
// null, so reportValues is never null and Report() can dereference it unchecked.
FixedReportValues builtInReport;
ReportValues* reportValues = &builtInReport;
void (*afterEvaluation)() = nullptr;

// While set is true, ClockNow copies these numbers instead of asking the platform for the time.
struct FixedClock {
    bool set = false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
} fixedClock;

// Texts compared with or without case folding (a-z only).
inline char Fold(char c, bool fold) { return fold ? UpperAscii(c) : c; }

// The size check comes first so that the loop can index b with a's positions.
bool EqualText(std::string_view a, std::string_view b, bool fold) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i], fold) != Fold(b[i], fold)) return false;
    return true;
}
// Goes by the first differing byte, else by length, so "AB" sorts before "ABC". The bytes are
// compared as unsigned, which puts those above 127 after the ASCII characters whatever the sign of
// char.
int CompareText(std::string_view a, std::string_view b, bool fold) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(a[i], fold), y = Fold(b[i], fold);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
// An empty needle is found at position 0, even in an empty hay.
bool ContainsText(std::string_view hay, std::string_view needle, bool fold) {
    if (needle.size() > hay.size()) return false;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (EqualText(hay.substr(i, needle.size()), needle, fold)) return true;
    return false;
}
bool StartsText(std::string_view s, std::string_view p, bool fold) {
    return s.size() >= p.size() && EqualText(s.substr(0, p.size()), p, fold);
}
bool EndsText(std::string_view s, std::string_view p, bool fold) {
    return s.size() >= p.size() && EqualText(s.substr(s.size() - p.size()), p, fold);
}
bool HasDots(std::string_view s) {
    return (s.size() >= 2 && s[0] == '.' && s[1] == '.') ||
           (s.size() >= 2 && s[s.size() - 1] == '.' && s[s.size() - 2] == '.');
}

// A ".." pattern x matched against the other text y; false when x is no pattern.
bool Wildcard(std::string_view x, std::string_view y, bool fold, bool& result) {
    // A lone ".." or "..." sets both flags but is too short to lose two dots at each end, so it is
    // taken as a front pattern. ".." then leaves an empty ending, which matches every text.
    // "..SON" matches texts ending in SON, "SON.." those starting with it, "..SON.." those holding
    // it. For an x without dots, result stays untouched.
    const bool front = x.size() >= 2 && x[0] == '.' && x[1] == '.';
    const bool back = x.size() >= 2 && x[x.size() - 1] == '.' && x[x.size() - 2] == '.';
    if (front && back && x.size() >= 4)
        result = ContainsText(y, x.substr(2, x.size() - 4), fold);
    else if (front)
        result = EndsText(y, x.substr(2), fold);
    else if (back)
        result = StartsText(y, x.substr(0, x.size() - 2), fold);
    else
        return false;
    return true;
}

// One kNo settles the AND even when the other side is kMaybe. This is what lets the index stage
// turn a record down on partial knowledge.
Tri And3(Tri a, Tri b) {
    if (a == kNo || b == kNo) return kNo;
    return (a == kYes && b == kYes) ? kYes : kMaybe;
}
// The mirror of And3: one kYes settles the OR, and kNo needs both sides to be kNo.
Tri Or3(Tri a, Tri b) {
    if (a == kYes || b == kYes) return kYes;
    return (a == kNo && b == kNo) ? kNo : kMaybe;
}

// What the index stage knows of field f from its key part.
Knowledge KeyKnowledge(int f, std::string_view key, bool numeric) {
    // The key part must hold the whole field to be of use. A field of length 5 with a key width of
    // 3 stays unknown, since the cut-off end could change any comparison.
    const int width = ca.fieldKeyWidth[f];
    if (width <= 0 || width < ca.fieldLength[f] || int(key.size()) < ca.fieldLength[f]) return kUnknown;
    // The sort marks a deleted record in the first byte of its entry.
    if (f == 1 && !key.empty() && static_cast<unsigned char>(key[0]) == ca.deleteMark) return kUnknown;
    if (numeric) return kKnown;
    // A text without blanks or capitals, such as "1234", stays kKnown. A capital may have been a
    // small letter in the record, so it lowers the text to kFolded, which is enough for
    // comparisons that ignore case but not for exact ones.
    Knowledge k = kKnown;
    for (char c : key) {
        if (c == ' ') return kUnknown;  // the sort's key parts turn "~" into a blank
        if (IsUpperLetter(c)) k = kFolded;
    }
    return k;
}

}  // namespace

namespace formula {

// One evaluator serves all callers, and its entries last only until the next Run. Results must be
// taken out before another formula is evaluated.
Evaluator& TheEvaluator() {
    static Evaluator e;
    return e;
}
ReportValues& Report() { return *reportValues; }

}  // namespace formula

// --- report values -------------------------------------------------------

FixedReportValues::FixedReportValues()
    : previous(kFieldSlots), grandTotal(kFieldSlots, 0.0), subtotal(kFieldSlots, 0.0) {}

// A field number out of range gives an empty text. Otherwise the view points into previous and
// holds only while that string is unchanged.
std::string_view FixedReportValues::PreviousText(int f) {
    return f >= 0 && f < int(previous.size()) ? std::string_view(previous[f]) : std::string_view();
}
double FixedReportValues::GrandTotal(int f) { return f >= 0 && f < int(grandTotal.size()) ? grandTotal[f] : 0; }
double FixedReportValues::Subtotal(int f) { return f >= 0 && f < int(subtotal.size()) ? subtotal[f] : 0; }

// Only the pointer is kept, so the object must live until another one, or null, is set.
void SetReportValues(ReportValues* values) { reportValues = values ? values : &builtInReport; }

// Holds for all later evaluations until ClearFormulaClock, which makes date and time results
// repeatable.
void SetFormulaClock(int year, int month, int day, int hour, int minute) {
    fixedClock = FixedClock{true, year, month, day, hour, minute};
}
void ClearFormulaClock() { fixedClock = FixedClock{}; }
// The function runs at the end of EvaluateFormula and TestSelection, also when the evaluation
// threw. A null pointer turns it off.
void SetAfterEvaluation(void (*fn)()) { afterEvaluation = fn; }

// The slot is the index into v, so the order of the list must follow the enumerators of
// FormulaTypeSlot.
int FormulaTypeCode(FormulaTypeSlot slot) {
    const Codes& c = CurrentCodes();
    const int v[6] = {c.logical, c.text, c.number, c.error, c.date, c.selectField};
    return v[slot];
}

// --- number texts ----------------------------------------------------------

double FormulaNumber(std::string_view text) {
    // NaN is the marker for a number too large to hold. SetFieldContent and NumericError look for
    // it and turn the value into an error.
    bool tooLarge = false;
    const double v = TextToNumber(text, &tooLarge);
    return tooLarge ? std::numeric_limits<double>::quiet_NaN() : v;
}

void NumberToText(double v, std::string& out) {
    // Negative zero compares equal to 0, so the assignment replaces it with the positive one.
    if (v == 0) v = 0;  // no "-0"
    // A value of at most 15 digits and 6 places, not below 1E-4, prints in
    // fixed notation as its decimal digits: those come without the general
    // printer, which is most of the time of a formula's result otherwise.
    int64_t k = 0;
    int d = 0;
    // The value is k divided by 10 to the power d, and the limits 100, 10 and 1 all stand for 1E-4
    // at 6, 5 and 4 places. 0.00005 with k = 5 and d = 5 falls below 10 and goes to the general
    // printer, which writes it with an exponent.
    if (ScaledInteger(v, 6, k, d) && (k == 0 || std::llabs(k) >= (d == 6 ? 100 : d == 5 ? 10 : 1))) {
        out.clear();
        if (k < 0) out += '-';
        AppendScaled(uint64_t(std::llabs(k)), d, out);
        // Trailing zeros go first, then a point left bare: "2.50" becomes "2.5" and "3.00" becomes
        // "3". Without places nothing may be cut, or 100 would turn into 1.
        if (d > 0) {
            out.erase(out.find_last_not_of('0') + 1);
            if (out.back() == '.') out.pop_back();
        }
        return;
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    out.assign(buf, r.ptr);
}

namespace formula {

// --- the evaluator ---------------------------------------------------------

Value& Evaluator::NewEntry(int k) {
    // Clears what an earlier run left in the entry. Run sizes vals_ before its loop, so the
    // reference stays valid while the instruction works.
    vals_[k] = Value{};
    return vals_[k];
}

// Points the entry at its scratch string. Call it after the last change to that string, since
// growing it may move the characters.
void Evaluator::UseScratch(int k) {
    const std::string& s = scratch_[k];
    vals_[k].p = s.data();
    vals_[k].len = unsigned(s.size());
}

// Catches both infinity and NaN. The assignment to flags drops all the others, so no text or
// number is derived from the entry afterwards.
bool Evaluator::NumericError(int k) {
    Value& v = vals_[k];
    if (!std::isfinite(v.num)) {
        v.flags = vError;
        v.type = types_.number;
        return true;
    }
    return false;
}

std::string_view Evaluator::TextOf(int k) {
    Value& v = vals_[k];
    // The text of a number is made on first demand and the flag cleared, so purely numeric
    // formulas never pay for printing. With the noZeros switch a zero becomes an empty text, which
    // then also counts in joins and text comparisons.
    if (v.Is(vNeedText)) {
        std::string& s = scratch_[k];
        if (v.num == 0 && IsTrue(f_->switches.noZeros))
            s.clear();
        else
            NumberToText(v.num, s);
        v.flags &= ~vNeedText;
        UseScratch(k);
    }
    return v.Raw();
}

double Evaluator::NumberOf(int k) {
    Value& v = vals_[k];
    // The counterpart of TextOf: a text is read as a number once, when an operator first asks for
    // it.
    if (v.Is(vNeedNumber)) {
        v.num = FormulaNumber(v.Raw());
        v.flags &= ~vNeedNumber;
    }
    return v.num;
}

// The unknown state is tested first because an undecided truth carries vTruth too, with no valid
// num. A known value that is no truth counts as kNo, so NOT 5 is true.
Tri Evaluator::TruthOf(int k) {
    const Value& v = vals_[k];
    if (v.known == kUnknown) return kMaybe;
    if (!v.Is(vTruth)) return kNo;
    return v.num == kTrue ? kYes : kNo;
}

// Expects an entry fresh from NewEntry: known is raised to kUnknown for kMaybe but never set back.
// The empty text is what a truth value contributes when AND joins it to a text.
void Evaluator::SetTruth(int k, Tri t) {
    Value& v = vals_[k];
    v.flags |= vTruth;
    v.type = types_.logical;
    v.p = "";
    v.len = 0;
    if (t == kMaybe)
        v.known = kUnknown;
    else
        v.num = t == kYes ? kTrue : kFalse;
}

void Evaluator::ClockNow() {
    // The clock is read at most once per run, so all parts of a formula see the same moment even
    // if the minute changes meanwhile.
    if (clockRead_) return;
    clockRead_ = true;
    if (fixedClock.set) {
        year_ = fixedClock.year, month_ = fixedClock.month, day_ = fixedClock.day;
        hour_ = fixedClock.hour, minute_ = fixedClock.minute;
        return;
    }
    const plat::DateTime t = plat::Now();
    year_ = t.year, month_ = t.month, day_ = t.day, hour_ = t.hour, minute_ = t.minute;
}

// A field's stored text as the value: a number read now, a text trimmed.
static void SetFieldContent(Value& v, std::string_view raw, bool numeric) {
    // The text of a numeric field is later printed from the number, not taken from storage, so a
    // stored 2.50 reads as "2.5". A text value is only a view into raw, which must outlive the
    // entry. The caller sets the type.
    if (numeric) {
        v.num = FormulaNumber(raw);
        v.flags |= std::isnan(v.num) ? vError : vNeedText;
    } else {
        raw = TrimBlanks(raw);
        v.p = raw.data();
        v.len = unsigned(raw.size());
        v.flags |= vNeedNumber;
    }
}

const std::string& Evaluator::FieldText(int f, Knowledge& known) const {
    // The record stage has the full field, so it is known without further checks. The index stage
    // has only the key part, and KeyKnowledge says how far it can be relied on. known is
    // overwritten here, so callers that combine several fields merge it themselves.
    if (src_ == FieldSource::Record) {
        known = kKnown;
        return ca.fieldBuffer[f];
    }
    const std::string& key = ca.indexKeyBuffer[f];
    known = KeyKnowledge(f, key, ca.fieldType[f] >= typeNumeric_);
    return key;
}

void Evaluator::LoadField(int k, int f, FSuffix suffix) {
    Value& v = NewEntry(k);
    const int type = ca.fieldType[f];
    const bool numeric = type >= typeNumeric_;
    // The width is noted even for a field whose content is unknown. Finish falls back on
    // lastWidth_ when a text result has no width of its own.
    v.width = ca.fieldLength[f];
    lastWidth_ = v.width;
    Knowledge known;
    const std::string& raw = FieldText(f, known);

    switch (suffix) {
    case FSuffix::None:
        v.flags = vField;
        v.field = short(f);
        v.type = type;
        v.known = known;
        // An unknown field keeps its type but gets no content, so operators must look at known
        // before they use its text or number.
        if (known != kUnknown) SetFieldContent(v, raw, numeric);
        return;
    // The previous value comes from the report and not from the field source, so it does not take
    // over the doubt about the key part. vPrev tells TextCompare to compare the full length.
    case FSuffix::Prev:
        v.type = type;
        SetFieldContent(v, Report().PreviousText(f), numeric);
        if (!numeric) v.flags |= vPrev;
        return;
    case FSuffix::Count:
    case FSuffix::Subcount:
        v.num = suffix == FSuffix::Count ? Report().RecordCounter() : Report().LevelCounter();
        break;
    // The report's sums must not yet include the current record, as it is added here. With a grand
    // total of 90, a current value of 10 and a record counter of 4, the total is 100 and the
    // average 25.
    default: {
        // A text field's total counts records.
        if (numeric && known == kUnknown) {
            v.known = kUnknown;
            v.type = types_.number;
            return;
        }
        // A text field adds 1 whatever its key part shows, which is why only numeric fields were
        // stopped above when unknown.
        const double current = numeric ? FormulaNumber(raw) : 1.0;
        if (suffix == FSuffix::Subtotal)
            v.num = Report().Subtotal(f) + current;
        else if (suffix == FSuffix::Total)
            v.num = Report().GrandTotal(f) + current;
        else
            v.num = (Report().GrandTotal(f) + current) / Report().RecordCounter();
        break;
    }
    }
    v.type = types_.number;
    v.flags = vNeedText;
    // Turns a field too large to hold, or an average over a zero counter, into an error value.
    NumericError(k);
}

bool Evaluator::TextOperation(int l, int r) {
    const Value& L = vals_[l];
    const Value& R = vals_[r];
    // The left operand decides: 5 = "7" compares numbers, while "7" = 5 compares texts. A text on
    // the right matters only as a ".." pattern, so 12 = "1.." is matched as text and is true.
    if (IsTextLike(L.type)) return true;
    auto dots = [&](int k) { return IsTextLike(vals_[k].type) && vals_[k].known != kUnknown && HasDots(TextOf(k)); };
    return dots(l) || (R.known != kUnknown && dots(r));
}

// Entry k must differ from l and r, since its scratch string is overwritten while the views of the
// two operands are in use. The length is checked before anything is built.
void Evaluator::Join(int k, int l, int r, std::string_view between) {
    std::string& s = scratch_[k];
    const std::string_view a = TextOf(l), b = TextOf(r);
    CheckTextLength(a.size() + between.size() + b.size());
    s.assign(a);
    s.append(between);
    s.append(b);
    Value& v = vals_[k];
    v.type = types_.text;
    v.flags |= vNeedNumber;
    // The result is only as certain as its weaker part. Taking the maximum relies on the Knowledge
    // values rising from kKnown through kFolded to kUnknown.
    v.known = std::max(vals_[l].known, vals_[r].known);
    UseScratch(k);
}

Tri Evaluator::TextCompare(FOp op, int l, int r) {
    const Value& L = vals_[l];
    const Value& R = vals_[r];
    const bool contains = op == FOp::Contains || op == FOp::NotContains;
    const bool exact = R.Is(vExact) || contains;  // CONTAINS compares the texts as they are
    // The case of a folded key part is lost, so a comparison that depends on case has to wait for
    // the record.
    if (exact && (L.known == kFolded || R.known == kFolded) && op != FOp::SoundsLike) return kMaybe;
    std::string_view a = TextOf(l), b = TextOf(r);
    if (!exact) {
        a = TrimBlanks(a);
        b = TrimBlanks(b);
    }
    const bool fold = !exact;
    switch (op) {
    case FOp::Eq:
    case FOp::Ne: {
        bool eq;
        // Either side may hold the pattern, but the right one is tried first.
        if (!Wildcard(b, a, fold, eq) && !Wildcard(a, b, fold, eq)) {
            // Equality needs only as many characters as the right text has: "NEWARK" = "NEW" is
            // true, "NEW" = "NEWARK" is not. An empty right text is exempt, or it would equal
            // everything, and so are previous values, where a mere common start must not count as
            // equal.
            if (!L.Is(vPrev) && !R.Is(vPrev) && !b.empty() && b.size() < a.size()) a = a.substr(0, b.size());
            eq = EqualText(a, b, fold);
        }
        return eq == (op == FOp::Eq) ? kYes : kNo;
    }
    // The order operators use the full texts, without the shortening done for equality. "NEWARK"
    // is therefore both equal to and greater than "NEW".
    case FOp::Gt: return CompareText(a, b, fold) > 0 ? kYes : kNo;
    case FOp::Lt: return CompareText(a, b, fold) < 0 ? kYes : kNo;
    case FOp::Ge: return CompareText(a, b, fold) >= 0 ? kYes : kNo;
    case FOp::Le: return CompareText(a, b, fold) <= 0 ? kYes : kNo;
    case FOp::Contains: return ContainsText(a, b, fold) ? kYes : kNo;
    case FOp::NotContains: return ContainsText(a, b, fold) ? kNo : kYes;
    default: {  // SOUNDS LIKE
        // Static strings keep their storage from one record to the next, which ties this branch to
        // one thread at a time.
        static std::string sa, sb, ca5, cb5;
        sa.assign(a);
        sb.assign(b);
        ca5.assign(5, ' ');
        cb5.assign(5, ' ');
        SoundAlikeCode(sa, ca5);
        SoundAlikeCode(sb, cb5);
        // The codes end with a zero byte.
        const std::string_view x(ca5.c_str()), y(cb5.c_str());
        // The codes need not be equal: the first characters must agree and one code must lie
        // within the other, so a short code can match a longer one.
        const bool first = ca5[0] == cb5[0];
        const bool within = x.find(y) != std::string_view::npos || y.find(x) != std::string_view::npos;
        return first && within ? kYes : kNo;
    }
    }
}

Tri Evaluator::Compare(FOp op, int l, int r) {
    const Value& L = vals_[l];
    const Value& R = vals_[r];
    // Must come before any use of the texts, because an unknown operand has none.
    if (L.known == kUnknown || R.known == kUnknown) return kMaybe;
    if (op == FOp::Before || op == FOp::After) {
        const std::string_view a = TextOf(l), b = TextOf(r);
        // Eight characters are needed since the fallback below reads positions 0 to 7. The test
        // precedes the one for folded texts because folding does not change a length, so the index
        // stage can already abort here.
        if (a.size() < 8 || b.size() < 8) {
            aborted_ = true;  // ends the formula with the result 0
            return kNo;
        }
        if (L.known == kFolded || R.known == kFolded) return kMaybe;
        CalendarDate da, db;
        int c;
        if (ReadDate(a, da) && ReadDate(b, db)) {
            const long x = DayNumber(da), y = DayNumber(db);
            c = x < y ? -1 : x > y ? 1 : 0;
        } else {  // not dates: year, month and day characters as they stand
            // Puts the year first so that a plain byte comparison sorts by time: "12/31/99"
            // becomes "991231". Positions 2 and 5, the separators, are left out.
            const char ka[6] = {a[6], a[7], a[0], a[1], a[3], a[4]};
            const char kb[6] = {b[6], b[7], b[0], b[1], b[3], b[4]};
            c = std::memcmp(ka, kb, 6);
        }
        return (op == FOp::Before ? c < 0 : c > 0) ? kYes : kNo;
    }
    if (L.type == types_.date && op != FOp::Contains && op != FOp::NotContains && op != FOp::SoundsLike) {
        // A date compared with a whole date goes by the calendar, so that
        // 01/05/03 comes after 12/31/99 and 01-01-1950 equals 01/01/50.
        CalendarDate da, db;
        // If either side is not a whole date, for instance a ".." pattern, control goes on to the
        // ordinary text or number comparison.
        if (ReadDate(TrimBlanks(TextOf(l)), da) && ReadDate(TrimBlanks(TextOf(r)), db))
            return NumberCompare(op, double(DayNumber(da)), double(DayNumber(db)));
    }
    // These three operators work on texts even between two numbers, so 1234 CONTAINS 23 is true.
    if (op == FOp::Contains || op == FOp::NotContains || op == FOp::SoundsLike || TextOperation(l, r))
        return TextCompare(op, l, r);
    return NumberCompare(op, NumberOf(l), NumberOf(r));
}

// The default branch serves Le alone. Compare has dealt with the text operators and BEFORE and
// AFTER by the time it calls this.
Tri Evaluator::NumberCompare(FOp op, double a, double b) {
    switch (op) {
    case FOp::Eq: return a == b ? kYes : kNo;
    case FOp::Ne: return a != b ? kYes : kNo;
    case FOp::Gt: return a > b ? kYes : kNo;
    case FOp::Lt: return a < b ? kYes : kNo;
    case FOp::Ge: return a >= b ? kYes : kNo;
    default: return a <= b ? kYes : kNo;
    }
}

void Evaluator::Binary(int k, FOp op, int l, int r) {
    Value& v = NewEntry(k);
    const Value& L = vals_[l];
    const Value& R = vals_[r];
    // An error in either operand passes to the result before the operator is looked at, so not
    // even an OR with a true side hides it.
    if (L.Is(vError) || R.Is(vError)) {
        v.flags = vError;
        v.type = types_.number;
        return;
    }
    switch (op) {
    // Only the right operand is used, but Run pops two entries for every operator, so the code
    // must supply a left one for NOT as well.
    case FOp::Not: {
        const Tri t = TruthOf(r);
        SetTruth(k, t == kMaybe ? kMaybe : (t == kYes ? kNo : kYes));
        return;
    }
    case FOp::And: {
        // Without knowing whether an operand is a truth or a text, AND cannot tell whether to
        // combine or to join. It hands the open question on to the next operator.
        if (L.Is(vKindUnknown) || R.Is(vKindUnknown)) {
            v.known = kUnknown;
            v.flags = vKindUnknown;
            return;
        }
        const bool lt = L.Is(vTruth), rt = R.Is(vTruth);
        if (lt && rt) {
            SetTruth(k, And3(TruthOf(l), TruthOf(r)));
            return;
        }
        // A truth value adds an empty text whether it is known or not, so
        // STATE = CA OR NY AND AMOUNT > 100 compares STATE with "NY " and the
        // index stage can decide it from STATE alone.
        const Knowledge known = std::max(lt ? kKnown : L.known, rt ? kKnown : R.known);
        if (known == kUnknown) {
            v.known = kUnknown;
            v.type = types_.text;
            return;
        }
        Join(k, l, r, " ");
        // Join has also merged in the doubt about a truth operand, whose text is empty in any
        // case, so the value worked out above replaces it.
        v.known = known;
        return;
    }
    case FOp::Or: {
        Tri rt;
        if (R.Is(vTruth)) {
            rt = TruthOf(r);
        } else if (R.Is(vKindUnknown)) {
            rt = kMaybe;
        } else if (L.Is(vCompared)) {
            // STATE = CA OR NY means STATE = CA OR STATE = NY.
            rt = Compare(L.cmpOp, L.cmpLeft, r);
            // The implied comparison can be a BEFORE or AFTER that aborts the run, and then there
            // is no truth to store.
            if (aborted_) return;
        } else {
            rt = kNo;
        }
        const Tri res = Or3(TruthOf(l), rt);
        const bool compared = L.Is(vCompared);
        const FOp cmpOp = L.cmpOp;
        const short cmpLeft = L.cmpLeft;
        SetTruth(k, res);
        // Hands the comparison on so that a chain works: in STATE = CA OR NY OR TX the second OR
        // again finds STATE as the left operand for TX.
        if (compared) {
            v.flags |= vCompared;
            v.cmpOp = cmpOp;
            v.cmpLeft = cmpLeft;
        }
        return;
    }
    case FOp::Eq: case FOp::Ne: case FOp::Gt: case FOp::Lt: case FOp::Ge: case FOp::Le:
    case FOp::Contains: case FOp::NotContains: case FOp::SoundsLike: case FOp::Before: case FOp::After: {
        const Tri t = Compare(op, l, r);
        SetTruth(k, t);
        // Remembers the operator and the left entry for a following OR. That entry is still intact
        // then, as each instruction writes only to an entry of its own.
        v.flags |= vCompared;
        v.cmpOp = op;
        v.cmpLeft = short(l);
        return;
    }
    case FOp::Through:
        Through(k, l, r);
        return;
    default:
        break;
    }

    // Arithmetic.
    const bool text = op == FOp::Add && IsTextLike(L.type);
    // The type is set even though the value is unknown, because later operators choose between
    // text and number by it.
    if (L.known == kUnknown || R.known == kUnknown) {
        v.known = kUnknown;
        v.type = text ? types_.text : types_.number;
        return;
    }
    // With a text on the left, + joins: "A" + 5 gives "A5". With a number on the left and no
    // pattern on the right it adds, so 5 + "7" is 12.
    if (op == FOp::Add && TextOperation(l, r)) {
        Join(k, l, r, "");
        return;
    }
    const double a = NumberOf(l), b = NumberOf(r);
    double x = 0;
    switch (op) {
    case FOp::Add: x = a + b; break;
    case FOp::Sub: x = a - b; break;
    case FOp::Mul: x = a * b; break;
    case FOp::Div:
        // Division by zero gives the number kTrue and no error. The remainder below keeps the same
        // rule.
        x = b == 0 ? kTrue : a / b;
        break;
    case FOp::Pow: x = std::pow(a, b); break;
    default:  // remainder
        // Small operands are rounded to whole numbers first, larger ones are not: the remainder of
        // 7.5 by 2 is that of 8 by 2, which is 0, but 40000.5 by 2 leaves 0.5. A divisor of 0.4
        // rounds to 0 and gives kTrue.
        if (std::fabs(a) <= 32767 && std::fabs(b) <= 32767) {
            const long ia = std::lrint(a), ib = std::lrint(b);
            x = ib == 0 ? kTrue : double(ia % ib);
        } else {
            x = b == 0 ? kTrue : std::fmod(a, b);
        }
        break;
    }
    v.num = x;
    v.type = types_.number;
    v.width = std::max(L.width, R.width);
    v.flags = vNeedText;
    NumericError(k);
}

void Evaluator::Through(int k, int l, int r) {
    Value& v = vals_[k];
    const Value& L = vals_[l];
    const Value& R = vals_[r];
    v.type = types_.text;
    // A range needs a field at both ends. Anything else is joined as two texts with nothing in
    // between.
    if (!(L.Is(vField) && R.Is(vField))) {
        if (L.known == kUnknown || R.known == kUnknown)
            v.known = kUnknown;
        else
            Join(k, l, r, "");
        return;
    }
    // The ends may be given in either order.
    const int lo = std::min(L.field, R.field), hi = std::max(L.field, R.field);
    Knowledge known = kKnown;
    std::string& s = scratch_[k];
    s.clear();
    for (int f = lo; f <= hi; ++f) {
        Knowledge fieldKnown;
        const std::string_view t = TrimBlanks(FieldText(f, fieldKnown));
        known = std::max(known, fieldKnown);
        // Each field takes at least its defined length, and more if its text is longer, so nothing
        // is cut. Type 1 is padded on the right, other types on the left, and a blank follows each
        // field. "AB" in a type 1 field of length 4 and "7" in a numeric one of length 3 make 9
        // characters.
        const size_t w = std::max<size_t>(size_t(std::max(ca.fieldLength[f], 0)), t.size());
        if (ca.fieldType[f] == 1) {
            s.append(t);
            s.append(w - t.size(), ' ');
        } else {
            s.append(w - t.size(), ' ');
            s.append(t);
        }
        s += ' ';
    }
    // One uncertain field makes the whole range uncertain, because its text cannot be taken apart
    // again.
    v.known = known;
    v.width = int(s.size());
    v.flags |= vNeedNumber;
    UseScratch(k);
}

// Merges the field's certainty into known, so a caller can go through several fields and end up
// with the weakest. known must be initialised beforehand.
double Evaluator::FieldValue(int f, Knowledge& known) {
    Knowledge fieldKnown;
    const double x = FormulaNumber(FieldText(f, fieldKnown));
    known = std::max(known, fieldKnown);
    return x;
}

void Evaluator::Run(const Formula& f, FieldSource src, int placementWidth) {
    // The formula is kept by pointer and literal entries point into its texts, so it must stay
    // alive and unchanged until the result has been read.
    f_ = &f;
    src_ = src;
    placement_ = placementWidth;
    types_ = f.types;
    typeNumeric_ = f.types.typeNumeric;
    const size_t n = f.code.size();
    // The arrays only grow, which spares allocations when the same formula runs for each record.
    // Instruction k writes entry k, and the stack holds just these indexes.
    if (vals_.size() < n) {
        vals_.resize(n);
        scratch_.resize(n);
    }
    stack_.clear();
    aborted_ = false;
    clockRead_ = false;
    lastWidth_ = 0;
    // The code is in postfix order: operands push their index, and operators and calls replace the
    // indexes they use with their own. An aborting instruction still gets pushed before the loop
    // ends.
    for (size_t k = 0; k < n && !aborted_; ++k) {
        statement = 100 + int(k);
        const FormulaInstr& in = f.code[k];
        const int ki = int(k);
        switch (in.kind) {
        case FormulaInstr::Literal: {
            const FormulaLiteral& lit = f.literals[in.arg];
            Value& v = NewEntry(ki);
            v.num = lit.number;
            v.p = lit.text.data();
            v.len = unsigned(lit.text.size());
            v.type = lit.type;
            v.width = lit.width;
            if (lit.exact) v.flags |= vExact;
            if (IsTextLike(lit.type))
                v.flags |= vNeedNumber;  // "7" - 2 is 5
            else
                NumericError(ki);  // a number literal too large to hold
            lastWidth_ = lit.width;
            break;
        }
        case FormulaInstr::Field:
            LoadField(ki, in.arg, FSuffix(in.code));
            break;
        case FormulaInstr::RecordNumber: {
            Value& v = NewEntry(ki);
            v.num = ca.recordNumber;
            v.type = types_.number;
            v.flags = vNeedText;
            break;
        }
        case FormulaInstr::Keyword:
            LoadKeyword(ki, FKeyword(in.code));
            break;
        case FormulaInstr::Operator: {
            // The right operand was pushed last, so it comes off first.
            const int r = stack_.back();
            stack_.pop_back();
            const int l = stack_.back();
            stack_.pop_back();
            Binary(ki, FOp(in.code), l, r);
            // Requests travel up with the values, so the top entry ends up with those of every
            // part that went into it.
            vals_[ki].requests |= vals_[l].requests | vals_[r].requests;
            break;
        }
        case FormulaInstr::Call: {
            int args[3] = {0, 0, 0};
            const int na = std::min<int>(in.arg, 3);
            // Arguments come off in reverse, so filling from the end puts the first one in
            // args[0]. At most three are taken.
            for (int i = na - 1; i >= 0; --i) {
                args[i] = stack_.back();
                stack_.pop_back();
            }
            Call(ki, FFunc(in.code), args, na);
            if (FFunc(in.code) != FFunc::If)  // IF keeps the requests of the part it takes
                for (int i = 0; i < na; ++i) vals_[ki].requests |= vals_[args[i]].requests;
            break;
        }
        }
        stack_.push_back(ki);
    }
}

unsigned Evaluator::RequestsMade() const {
    if (stack_.empty()) return 0;
    if (!aborted_) return vals_[stack_.back()].requests;
    unsigned made = 0;
    // After an abort the operands have not been brought together in one entry, so the requests are
    // collected from everything still on the stack.
    for (int k : stack_) made |= vals_[k].requests;
    return made;
}

}  // namespace formula

// --- results -----------------------------------------------------------------

namespace {

const char kUnclear[] = "Search criteria are unclear. Must be a comparison or number.";

void Finish(Evaluator& e, const Formula& f, FormulaResult& out) {
    const FormulaCodes& codes = f.types;
    out.error = 0;
    out.message.clear();
    out.truth = false;
    out.known = true;
    // The order of these tests matters: an aborted run has no proper top value, and an unknown
    // value has no content that could be judged as error, truth or text. An aborted formula yields
    // False with number 0.
    if (e.Aborted()) {
        out.number = 0;
        out.text = "False";
        out.type = codes.logical;
        out.truth = true;
        out.width = 5;
        return;
    }
    const int k = e.Top();
    Value& v = e.Result();
    if (v.known == kUnknown) {
        out.known = false;
        out.number = 0;
        out.text.clear();
        out.type = codes.text;
        out.width = 0;
        return;
    }
    if (v.Is(vError)) {
        out.error = 2;
        out.number = 0;
        out.text = "ERROR";
        out.type = codes.error;
        out.width = 5;
        return;
    }
    if (v.Is(vTruth)) {
        const bool yes = v.num == kTrue;
        out.truth = true;
        out.number = yes ? 1 : 0;
        out.text = yes ? "True" : "False";
        out.type = codes.logical;
        out.width = int(out.text.size());
        return;
    }
    out.number = e.NumberOf(k);
    out.text.assign(e.TextOf(k));
    out.type = v.type;
    out.width = v.width;
    // A text without a width of its own takes that of the last operand loaded, and failing that
    // its actual length.
    if (out.width == 0 && e.IsTextLike(v.type)) out.width = e.LastOperandWidth();
    if (out.width == 0) out.width = int(out.text.size());
    // A selection must end in a truth or a select-field value. The number and text stay filled in
    // beside the error.
    if (IsSelectionContext(f.context) && v.type != codes.selectField) {
        out.error = 1;
        out.message = kUnclear;
    }
}

// The report-control keywords act once the formula has chosen its parts.
void MakeRequests(const Evaluator& e) {
    // Bit r of the mask stands for ReportControl(r), so a mask of 5 requests controls 0 and 2.
    const unsigned made = e.RequestsMade();
    for (int r = 0; r < 4; ++r)
        if (made & (1u << r)) Report().Request(ReportControl(r));
}

}  // namespace

void EvaluateFormula(const Formula& f, FieldSource src, FormulaResult& out, int placementWidth) {
    Evaluator& e = TheEvaluator();
    try {
        e.Run(f, src, placementWidth);
        Finish(e, f, out);
        MakeRequests(e);
    } catch (const std::exception& x) {
        // Drops whatever Finish had filled in before the exception, so the caller sees only the
        // error and its message.
        out = FormulaResult{};
        out.error = 1;
        out.message = InternalErrorText(InternalErrorCode(x));
    }
    if (afterEvaluation) afterEvaluation();
}

Verdict TestSelection(const Formula& f, FieldSource src, std::string* message) {
    Evaluator& e = TheEvaluator();
    Verdict verdict;
    try {
        e.Run(f, src, 0);
        // Requests go out before the verdict is formed, so they are made even for a record that is
        // rejected or undecided.
        MakeRequests(e);
        const int k = e.Top();
        Value& v = e.Result();
        // An error value rejects the record rather than reporting Verdict::Error, so one bad field
        // does not stop a selection. Verdict::Error is left for a result of the wrong kind and for
        // exceptions.
        if (e.Aborted() || v.Is(vError)) {
            verdict = Verdict::Reject;
        } else if (v.known == kUnknown) {
            // The data at hand cannot settle the question, so the record itself has to be tested
            // with FieldSource::Record.
            verdict = Verdict::Undecided;
        } else if (v.Is(vTruth)) {
            verdict = v.num == kTrue ? Verdict::Accept : Verdict::Reject;
        } else if (v.type == f.types.selectField) {
            verdict = e.NumberOf(k) != 0 ? Verdict::Accept : Verdict::Reject;
        } else {
            verdict = Verdict::Error;
            if (message) *message = kUnclear;
        }
    } catch (const std::exception& x) {
        verdict = Verdict::Error;
        if (message) *message = InternalErrorText(InternalErrorCode(x));
    }
    if (afterEvaluation) afterEvaluation();
    return verdict;
}

// Inspects the code without running it. A single instruction that may need more than the key parts
// is enough for false.
bool IndexStageReadsOnlyKeyParts(const Formula& f) {
    for (const FormulaInstr& in : f.code) {
        switch (in.kind) {
        case FormulaInstr::Literal:
            break;
        case FormulaInstr::Field:
            // A suffix draws on previous values, counters or totals, which come from the report.
            if (FSuffix(in.code) != FSuffix::None) return false;
            break;
        case FormulaInstr::Operator:
            // A range also reads the fields between its ends, which the code does not name.
            if (FOp(in.code) == FOp::Through) return false;
            break;
        case FormulaInstr::Call:
            if (FFunc(in.code) == FFunc::Sum || FFunc(in.code) == FFunc::Age) return false;
            break;
        default:  // the record number, keywords
            return false;
        }
    }
    return true;
}

// Runs the hook on its own, and does nothing when none is set.
void AfterEvaluation() {
    if (afterEvaluation) afterEvaluation();
}

void FormatFormulaResult(const Formula& f, const FormulaResult& r, int width, int decimals, FormatResult& out) {
    const FormulaSwitches& s = f.switches;
    FormatRequest q;
    q.type = r.type;
    q.typeNumeric = ca.typeNumeric;
    q.number = r.number;
    q.text = r.text;
    // A negative decimals argument means the formula's own setting applies.
    q.decimals = decimals >= 0 ? decimals : s.decimals;
    q.width = width;
    q.dollar = IsTrue(s.dollar);
    q.commas = IsTrue(s.commas);
    q.parens = IsTrue(s.parens);
    q.noZeros = IsTrue(s.noZeros);
    q.justify = s.justify;
    // The resize afterwards makes the text exactly width characters: a shorter one is padded with
    // blanks, a longer one is cut, and a negative width gives an empty text.
    FormatNumber(q, out);
    // A text left as it is goes into the placement left-aligned.
    out.text.resize(size_t(std::max(width, 0)), ' ');
}

std::string FormatFormulaResult(const Formula& f, const FormulaResult& r, int width, int decimals) {
    FormatResult out;
    FormatFormulaResult(f, r, width, decimals, out);
    // A member of a local object is not moved on return by itself, so std::move saves a copy of
    // the text.
    return std::move(out.text);
}

}  // namespace kx
