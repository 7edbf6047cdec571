// Formula compiler: quoted texts, normalisation, literals and fields,
// phrases and keywords, postfix conversion.
#include <cstdint>
#include <new>
#include <optional>

#include "common/suite/transfer.h"
#include "formula/formula_internal.h"
#include "platform/errors.h"

namespace kx {

using namespace formula;

namespace formula {

// Number of the compiler pass now running, 1 to 5, or 0 before the first. Run sets it ahead of
// each pass so that InternalErrorText can tell where an unexpected exception arose.
int statement = 0;

// Refills one static object and returns a reference to it, so the next call overwrites what an
// earlier caller still refers to; Run therefore takes a copy. Each configured table is used as a
// whole: a single nonzero entry selects it, zero entries included, and only an all-zero table
// gives way to the defaults.
const Codes& CurrentCodes() {
    static Codes c;
    bool any = false;
    for (int v : ca.formulaTypeCodes) any = any || v != 0;
    const int* t = any ? ca.formulaTypeCodes.data() : kFormulaTypeDefaults;
    c.logical = t[ftLogical];
    c.text = t[ftText];
    c.number = t[ftNumber];
    c.error = t[ftError];
    c.date = t[ftDate];
    c.selectField = t[ftSelectField];
    any = false;
    for (int v : ca.formulaConstants) any = any || v != 0;
    const int* k = any ? ca.formulaConstants.data() : kFormulaConstantDefaults;
    c.remainderChar = k[fcRemainderChar];
    c.andChar = k[fcAndChar];
    c.notChar = k[fcNotChar];
    c.throughChar = k[fcThroughChar];
    for (int i = 0; i < 12; ++i) c.removed[i] = k[fcFirstRemovedChar + i];
    // The power character has its own setting outside the two tables, and so its own fallback.
    c.powerChar = ca.ctrlPrefixChar != 0 ? ca.ctrlPrefixChar : kPowerCharDefault;
    return c;
}

// Maps an exception that is not a CompileError to a number for the message: out of memory, the
// suite's own code, or 5 for anything else.
int InternalErrorCode(const std::exception& e) {
    if (dynamic_cast<const std::bad_alloc*>(&e)) return errOutOfMemory;
    if (auto* s = dynamic_cast<const SuiteError*>(&e)) return s->code();
    return 5;  // illegal function call
}

std::string InternalErrorText(int code) {
    return "Formula error" + NumberText(code) + " at" + NumberText(statement) + ".";
}

// Brings a stored field name into the form pass 2 gives the formula text, trimmed and in upper
// case, so that FieldName can compare character by character.
std::string MatchName(const std::string& stored) {
    std::string s(TrimBlanks(stored));
    for (char& c : s) c = UpperAscii(c);
    return s;
}

// A configured initial wins over the first letter of the name. A blank name yields '~', which is
// no upper-case letter, so FieldName, called only at a letter, passes such a field by.
int FieldInitialOf(int f) {
    if (ca.fieldInitial[f] != 0) return ca.fieldInitial[f];
    std::string_view n = TrimBlanks(ca.fieldName[f]);
    return n.empty() ? '~' : static_cast<unsigned char>(UpperAscii(n[0]));
}

}  // namespace formula

bool IsSelectionContext(FormulaContext c) {
    return c == FormulaContext::IndexSelection || c == FormulaContext::RecordSelection ||
           c == FormulaContext::ExportSelection;
}

namespace {

// Carries a message meant for the user. It does not derive from std::exception, so
// CompileFormulaWith can catch it apart from internal errors and show its text unchanged.
struct CompileError {
    std::string message;
};
// Being noreturn, this may end a function that has to return a value, as in Word.
[[noreturn]] void Fail(std::string m) { throw CompileError{std::move(m)}; }

// An operand found by the passes.
struct Ref {
    // The kind decides which other members count: lit for Literal, field and suffix for Field,
    // keyword for Keyword, and none of them for RecordNumber.
    enum Kind { Literal, Field, RecordNumber, Keyword } kind = Literal;
    FormulaLiteral lit;
    bool isNumber = false;   // number literal (not a text or date)
    bool unquoted = false;   // unquoted text literal (joins the next word)
    int field = 0;
    FSuffix suffix = FSuffix::None;
    FKeyword keyword = FKeyword::Blank;
};

// The working text: characters and operands that replaced parts of it.
struct Item {
    // When operand is set, c means nothing and ref is an index into refs_. Otherwise the item is
    // exactly one character, which lets the passes use character counts as item counts.
    bool operand = false;
    char c = ' ';
    int ref = 0;
};

// The output of pass 4 and input of pass 5. Only the member that belongs to the kind is filled: op
// for Op, func for Func, ref for Operand. A Func token is followed by an LParen, which Operand
// relies on.
struct Tok {
    enum Kind { Operand, Op, LParen, RParen, Comma, Func } kind;
    FOp op = FOp::Add;
    FFunc func = FFunc::Abs;
    int ref = 0;
};

struct NamedKeyword {
    const char* name;
    FKeyword keyword;
};
// Compared with a whole word, so the order of DAY and DAYNAME does not matter here, unlike in the
// phrase tables. Several words may stand for one keyword.
const NamedKeyword kKeywords[] = {
    {"BLANK", FKeyword::Blank},         {"EMPTY", FKeyword::Blank},         {"SPACE", FKeyword::Blank},
    {"SPACES", FKeyword::Blank},        {"BLANKLINE", FKeyword::BlankLine}, {"NEWPAGE", FKeyword::NewPage},
    {"NOLINEFEED", FKeyword::NoLineFeed}, {"NOPRINT", FKeyword::NoPrint},  {"DAY", FKeyword::Day},
    {"DAYABBV", FKeyword::DayAbbv},     {"DAYNAME", FKeyword::DayName},     {"GENDATE", FKeyword::GenDate},
    {"MILTIME", FKeyword::MilTime},     {"MONTH", FKeyword::Month},         {"MONTHABBV", FKeyword::MonthAbbv},
    {"MONTHNAME", FKeyword::MonthName}, {"RANDOM", FKeyword::Random},       {"TIME", FKeyword::Time},
    {"TODAY", FKeyword::Today},         {"YEAR", FKeyword::Year},           {"YYMMDD", FKeyword::YyMmDd},
    {"PAGE", FKeyword::Page},           {"LINE", FKeyword::Line},           {"FIRSTLINE", FKeyword::FirstLine},
};

// A phrase ending in a blank needs that blank in the text. The one Normalise appends lets such a
// phrase match at the very end of a formula too.
struct NamedOp {
    const char* phrase;
    FOp op;
};
// Longer phrases first where one begins another.
const NamedOp kOperatorWords[] = {
    {"MULTIPLIED BY ", FOp::Mul}, {"TO THE POWER OF ", FOp::Pow}, {"GREATER THAN ", FOp::Gt},
    {"LESS THAN ", FOp::Lt},      {"SOUNDS LIKE ", FOp::SoundsLike}, {"DIVIDED BY ", FOp::Div},
    {"EQUAL TO ", FOp::Eq},       {"EQUALS ", FOp::Eq},           {"EQUAL ", FOp::Eq},
    {"DOESN'T ", FOp::Ne},        {"DO NOT ", FOp::Ne},           {"DON'T ", FOp::Ne},
    {"ISN'T ", FOp::Ne},          {"NE ", FOp::Ne},               {"GT ", FOp::Gt},
    {"LT ", FOp::Lt},             {"GE ", FOp::Ge},               {"LE ", FOp::Le},
    {"EQ ", FOp::Eq},             {"IS ", FOp::Eq},               {"ARE ", FOp::Eq},
    {"CONTAINS ", FOp::Contains}, {"CONTAIN ", FOp::Contains},    {"SL ", FOp::SoundsLike},
    {"BEFORE", FOp::Before},      {"AFTER", FOp::After},          {"PLUS ", FOp::Add},
    {"WITH ", FOp::Add},          {"MINUS ", FOp::Sub},           {"TIMES ", FOp::Mul},
    {"MOD ", FOp::Mod},           {"REMAINDER ", FOp::Mod},       {"AND ", FOp::And},
    {"BUT ", FOp::And},           {"OR ", FOp::Or},               {"NOT ", FOp::Not},
    {"THROUGH", FOp::Through},
};

// Skipped without leaving a token, so the tokens on either side become neighbours. The last entry
// is a full stop followed by a blank, as at the end of a sentence.
const char* const kNoiseWords[] = {"DOES ", "PRINT ", "THE ", "THOSE ", "USE ", "USING ", ". "};

// Layout instructions written among the operands. They change the formula's switches and leave no
// token; None is for a phrase that is accepted but has no effect.
enum class Directive { DollarOn, DollarOff, CommasOn, CommasOff, ParensOn, ParensOff, NoZerosOn, NoZerosOff,
                       Left, Right, Centered, Floating, None };
struct NamedDirective {
    const char* phrase;
    Directive d;
};
// The first match wins, so FLOATING DECIMALS has to stand before FLOATING; otherwise DECIMALS
// would be left over and read as a word.
const NamedDirective kDirectives[] = {
    {"$ ", Directive::DollarOn},          {"$.", Directive::DollarOn},
    {"DOLLAR SIGN", Directive::DollarOn}, {"NO DOLLAR SIGN", Directive::DollarOff},
    {"NO $", Directive::DollarOff},       {"NO COMMAS", Directive::CommasOff},
    {"COMMAS", Directive::CommasOn},      {"NO PARENTHESES", Directive::ParensOff},
    {"NO PARENS", Directive::ParensOff},  {"PARENTHESES", Directive::ParensOn},
    {"PARENS", Directive::ParensOn},      {"NO ZEROES", Directive::NoZerosOn},
    {"NO ZEROS", Directive::NoZerosOn},   {"ZEROES", Directive::NoZerosOff},
    {"ZEROS", Directive::NoZerosOff},     {"LEFT JUSTIFIED ", Directive::Left},
    {"LJ ", Directive::Left},             {"LJ.", Directive::Left},
    {"RIGHT JUSTIFIED", Directive::Right}, {"RJ ", Directive::Right},
    {"RJ.", Directive::Right},            {"CENTERED", Directive::Centered},
    {"FLOATING DECIMALS", Directive::Floating}, {"FLOATING", Directive::Floating},
    {"ADD ONLY", Directive::None},
};

// DECIMAL PLACES must come before DECIMAL, which would also match there and leave PLACES behind.
const char* const kDecimalWords[] = {"DECIMAL PLACES", "DECIMALS", "DECIMAL", "PLACES", "PLACE", "DEC "};

// Runs parallel to kSuffixes: the index found here picks the suffix there. Suffix loops over
// exactly six entries, so a new one means changing both arrays and that bound.
const char* const kSuffixWords[] = {"PREV", "TOTAL", "COUNT", "AVERAGE", "SUBTOTAL", "SUBCOUNT"};
const FSuffix kSuffixes[] = {FSuffix::Prev, FSuffix::Total, FSuffix::Count,
                             FSuffix::Average, FSuffix::Subtotal, FSuffix::Subcount};

// Folds two operators that stand side by side into one, or gives nothing when the pair has no
// meaning. EmitOp applies it repeatedly, so IS NOT GREATER THAN goes from Eq with Not to Ne, then
// from Ne with Gt to Le. In the same way "=" followed by ">" gives Ge, and "<" followed by ">"
// gives Ne.
std::optional<FOp> Merge(FOp first, FOp second) {
    using O = FOp;
    switch (first) {
    case O::Eq:
        switch (second) {
        case O::Eq: return O::Eq;
        case O::Ne: return O::Ne;
        case O::Gt: return O::Ge;
        case O::Lt: return O::Le;
        case O::Ge: return O::Ge;
        case O::Le: return O::Le;
        case O::Not: return O::Ne;
        case O::Before: return O::Before;
        case O::After: return O::After;
        default: return std::nullopt;
        }
    case O::Gt:
        switch (second) {
        case O::Eq: return O::Ge;
        case O::Ne: return O::Le;
        case O::Lt: return O::Ne;
        case O::Not: return O::Le;
        default: return std::nullopt;
        }
    case O::Lt:
        switch (second) {
        case O::Eq: return O::Le;
        case O::Ne: return O::Ge;
        case O::Gt: return O::Ne;
        case O::Not: return O::Ge;
        default: return std::nullopt;
        }
    case O::Not:
    case O::Ne:
        switch (second) {
        case O::Eq: return O::Ne;
        case O::Ne: return O::Eq;
        case O::Gt: return O::Le;
        case O::Lt: return O::Ge;
        case O::Ge: return O::Lt;
        case O::Le: return O::Gt;
        case O::Not: return O::Eq;
        case O::Contains: return O::NotContains;
        case O::After: return O::Before;
        case O::Before: return O::After;
        default: return std::nullopt;
        }
    default:
        return std::nullopt;
    }
}

// Binding levels; THROUGH is bound by nothing and binds nothing.
int Level(FOp op) {
    // A higher level is applied earlier. Mod lies between addition and multiplication, so 7 MOD 4
    // * 2 is 7 MOD 8.
    switch (op) {
    case FOp::Or: return 0;
    case FOp::And: return 1;
    case FOp::Not: return 2;
    case FOp::Add:
    case FOp::Sub: return 4;
    case FOp::Mod: return 5;
    case FOp::Mul:
    case FOp::Div: return 6;
    case FOp::Pow: return 7;
    case FOp::Through: return -1;
    default: return 3;  // comparisons
    }
}

// True when the arriving operator is applied before the pending one.
bool BindsBefore(FOp arriving, FOp pending) {
    // Operators of one level run left to right, so 10 - 3 - 2 is 5, except powers, which run right
    // to left: 2 to the 3 to the 2 is 2 to the 9th. With THROUGH on either side the answer is
    // false, so whatever is pending is applied at once; A + B THROUGH C becomes A B + C THROUGH.
    if (pending == FOp::Through || arriving == FOp::Through) return false;
    return Level(pending) < Level(arriving) || (arriving == FOp::Pow && pending == FOp::Pow);
}

bool IsWordChar(char c) { return IsUpperLetter(c) || IsDigit(c) || c == '$'; }

// Turns one formula text into postfix code in five passes. Characters and operands travel as
// items_, become tokens in toks_, and end as instructions in f_.code; operands stay in refs_
// throughout and are passed on by index. The counters and lists are never reset, so an object
// serves for a single Run. Errors in the formula leave by way of Fail.
class Compiler {
public:
    // Keeps references to the text and the formula, so both must outlive the object. The caller
    // has already filled in the field count and the default switches.
    Compiler(const std::string& text, FormulaContext ctx, Formula& f) : src_(text), ctx_(ctx), f_(f) {}

    // The order matters. Quoted texts are lifted out first, so that upper-casing and the search
    // for names and phrases cannot touch them; names are matched only after upper-casing; and
    // phrases come after fields, so a field name containing an operator word is already an operand
    // by then.
    void Run() {
        codes_ = CurrentCodes();
        statement = 1;
        QuotedTexts();
        statement = 2;
        Normalise();
        statement = 3;
        LiteralsAndFields();
        statement = 4;
        Phrases();
        statement = 5;
        Postfix();
    }

private:
    // --- helpers over the working text ---
    bool ChAt(const std::vector<Item>& v, size_t i, char c) const {
        // False past the end and on an operand, so callers can look ahead without testing bounds,
        // and no phrase or name can run across an operand.
        return i < v.size() && !v[i].operand && v[i].c == c;
    }
    bool WordCharAt(const std::vector<Item>& v, size_t i) const {
        return i < v.size() && !v[i].operand && (IsUpperLetter(v[i].c) || IsDigit(v[i].c));
    }
    // Items consumed when phrase stands at i; a phrase ending in a letter
    // must end a word.
    size_t Match(const std::vector<Item>& v, size_t i, std::string_view phrase) const {
        // The phrase must not be empty, because its last character is examined. COMMAS does not
        // match in COMMASX, since a letter or digit follows; a phrase ending in a blank or a full
        // stop needs no such test.
        for (size_t k = 0; k < phrase.size(); ++k)
            if (!ChAt(v, i + k, phrase[k])) return 0;
        if (IsUpperLetter(phrase.back()) && WordCharAt(v, i + phrase.size())) return 0;
        return phrase.size();
    }
    // Callers keep the returned index rather than a reference, since growing the vector may move
    // its elements.
    int AddRef(Ref r) {
        refs_.push_back(std::move(r));
        return int(refs_.size()) - 1;
    }
    bool ReportContext() const { return ctx_ == FormulaContext::ReportField; }
    bool SuffixAllowed() const { return ReportContext() || ctx_ == FormulaContext::IndexSelection ||
                                        ctx_ == FormulaContext::RecordSelection; }

    // --- pass 1 ---
    void QuotedTexts() {
        // A quote inside a quoted text cannot be written: two quotes in a row end one text and
        // begin the next. An empty pair gives an empty text of width 0.
        int quoted = 0;
        for (size_t i = 0; i < src_.size(); ++i) {
            if (src_[i] != '"') {
                items_.push_back(Item{false, src_[i], 0});
                continue;
            }
            size_t end = src_.find('"', i + 1);
            if (end == std::string::npos) end = src_.size();  // the closing quote is implied
            Ref r;
            r.lit.text = src_.substr(i + 1, end - i - 1);
            r.lit.type = codes_.text;
            r.lit.width = int(r.lit.text.size());
            // The same limit that Count applies in pass 5, tested here already for the quoted
            // texts alone.
            if (kReservedEntries + ++quoted > kMaxEntries) Fail("Formula is too complex.");
            items_.push_back(Item{true, 0, AddRef(std::move(r))});
            // Leaves i on the closing quote, and the loop's increment steps past it. With the
            // quote implied, i is the text's length and the loop ends.
            i = end;
        }
    }

    // --- pass 2 ---
    void Normalise() {
        // Quoted texts are operands by now and keep their case; everything else, unquoted words
        // included, is upper case from here on.
        for (Item& it : items_)
            if (!it.operand) it.c = UpperAscii(it.c);
        // Gives phrases that end in a blank something to match at the end of the text, as LJ in a
        // formula that closes with it.
        items_.push_back(Item{false, ' ', 0});
    }

    // --- pass 3 ---
    static bool DateForm(std::string_view s) {
        // Tests the pattern only, not whether month and day exist. The short form takes just a
        // slash, so 12/31 is a date while 12-31 is a subtraction; the longer forms take either
        // sign at each place.
        auto dd = [&](size_t k) { return IsDigit(s[k]) && IsDigit(s[k + 1]); };
        auto sep = [&](size_t k) { return s[k] == '/' || s[k] == '-'; };
        if (s.size() == 5) return dd(0) && s[2] == '/' && dd(3);
        if (s.size() == 8) return dd(0) && sep(2) && dd(3) && sep(5) && dd(6);
        if (s.size() == 10) return dd(0) && sep(2) && dd(3) && sep(5) && dd(6) && dd(8);  // four-digit year
        return false;
    }

    // Collects digits, points, slashes and dashes as one run, then decides. A run shaped like a
    // date is taken whole as a text literal. Otherwise only the leading number is kept: 10-5 is
    // cut to 10, and the returned position is that of the dash, which the main loop copies as an
    // ordinary character. A second decimal point ends the number as well.
    size_t Number(size_t i, std::vector<Item>& out) {
        size_t j = i;
        std::string run;
        while (j < items_.size() && !items_[j].operand &&
               (IsDigit(items_[j].c) || items_[j].c == '.' || items_[j].c == '/' || items_[j].c == '-'))
            run += items_[j++].c;
        Ref r;
        if (DateForm(run)) {
            r.lit.text = run;
            r.lit.type = codes_.text;
        } else {
            // A "/" or "-" that does not make a date is an operator: 10/2 divides.
            size_t k = 0;
            bool point = false;
            while (k < run.size() && (IsDigit(run[k]) || (run[k] == '.' && !point))) {
                if (run[k] == '.') point = true;
                ++k;
            }
            run.resize(k);
            r.isNumber = true;
            r.lit.text = run;
            r.lit.number = FormulaNumber(run);
            r.lit.type = codes_.number;
        }
        r.lit.width = int(run.size());
        out.push_back(Item{true, 0, AddRef(std::move(r))});
        return i + run.size();
    }

    // The suffix after a field reference ending at j; returns the new end.
    size_t Suffix(size_t j, Ref& r) {
        // After the field in AMOUNT.TOTAL, j is at the point, TOTAL matches five items and the
        // result is j + 6. When no known suffix follows, j comes back unchanged and the point
        // stays in the text.
        if (!ChAt(items_, j, '.')) return j;
        for (int s = 0; s < 6; ++s) {
            size_t n = Match(items_, j + 1, kSuffixWords[s]);
            if (n == 0) continue;
            if (!SuffixAllowed()) Fail(std::string(".") + kSuffixWords[s] + " is only valid in reports.");
            r.suffix = kSuffixes[s];
            return j + 1 + n;
        }
        return j;
    }

    // A field name at i: the field and the end of the reference, or 0.
    int FieldName(size_t i, size_t& end) {
        // Fields are tried in number order and the first that fits wins. The name must end where a
        // word ends, though one added S is accepted, so AMOUNTS finds AMOUNT.
        const char c = items_[i].c;
        for (int f = 1; f <= f_.fieldCount && f < kFieldSlots; ++f) {
            if (FieldInitialOf(f) != static_cast<unsigned char>(c)) continue;
            const std::string& name = names_[f];
            if (name.empty()) continue;
            size_t n = 0;
            while (n < name.size() && ChAt(items_, i + n, name[n])) ++n;
            if (n < name.size()) continue;
            size_t j = i + n;
            if (ChAt(items_, j, 'S') && !WordCharAt(items_, j + 1)) ++j;  // plural
            // A name directly followed by "(" is left for Word to read as a function, even if a
            // field has the same name.
            if (WordCharAt(items_, j) || ChAt(items_, j, '(')) continue;
            end = j;
            return f;
        }
        return 0;
    }

    // The written form, "#" or RECORD NUMBER, serves only for the error message; both make the
    // same operand.
    void RecordNumberRef(const std::string& written, std::vector<Item>& out) {
        if (ctx_ == FormulaContext::Replacement) Fail(written + " is not permitted here.");
        Ref r;
        r.kind = Ref::RecordNumber;
        out.push_back(Item{true, 0, AddRef(std::move(r))});
    }

    // Rewrites items_ by way of out, replacing numbers, dates and field references with operands.
    // It then settles the single-field flag and drops surplus blanks and punctuation. The names
    // are prepared once here, indexed by field number with entry 0 left empty.
    void LiteralsAndFields() {
        names_.assign(kFieldSlots, std::string());
        for (int f = 1; f <= f_.fieldCount && f < kFieldSlots; ++f) names_[f] = MatchName(ca.fieldName[f]);
        std::vector<Item> out;
        size_t i = 0;
        while (i < items_.size()) {
            const Item it = items_[i];
            if (it.operand) {
                out.push_back(it);
                ++i;
                continue;
            }
            const char c = it.c;
            // True when the last character put out belongs to a word, for example after a lone
            // "$". A digit or letter that follows is then copied as part of that word instead of
            // starting a number or a field name.
            const bool afterWord = !out.empty() && !out.back().operand && IsWordChar(out.back().c);
            if (!afterWord && (IsDigit(c) || (c == '.' && i + 1 < items_.size() && !items_[i + 1].operand &&
                                              IsDigit(items_[i + 1].c)))) {
                i = Number(i, out);
                continue;
            }
            if (c == '#') {
                RecordNumberRef("#", out);
                ++i;
                continue;
            }
            if (!IsUpperLetter(c) || afterWord) {
                out.push_back(it);
                ++i;
                continue;
            }
            size_t end = 0;
            // Real field names are tried before the F form and before RECORD NUMBER, so a field
            // that is itself called F2 wins over the reference to field 2.
            if (int f = FieldName(i, end)) {
                Ref r;
                r.kind = Ref::Field;
                r.field = f;
                end = Suffix(end, r);
                out.push_back(Item{true, 0, AddRef(std::move(r))});
                i = end;
                continue;
            }
            // F and a number names a field by position, F12 being field 12. If a letter or "("
            // follows the digits, this is some other word and falls through to the code below.
            if (c == 'F' && i + 1 < items_.size() && !items_[i + 1].operand && IsDigit(items_[i + 1].c)) {
                size_t j = i + 1;
                std::string digits;
                while (j < items_.size() && !items_[j].operand && IsDigit(items_[j].c)) digits += items_[j++].c;
                if (!WordCharAt(items_, j) && !ChAt(items_, j, '(')) {
                    // Checked as a double before the cast, so a long string of digits is refused
                    // instead of overflowing an int. F0 is refused too.
                    const double n = TextToNumber(digits);
                    if (!(n >= 1 && n <= f_.fieldCount)) Fail("F" + digits + " is not a valid field name.");
                    Ref r;
                    r.kind = Ref::Field;
                    r.field = int(n);
                    j = Suffix(j, r);
                    out.push_back(Item{true, 0, AddRef(std::move(r))});
                    i = j;
                    continue;
                }
            }
            if (size_t n = Match(items_, i, "RECORD NUMBER")) {
                RecordNumberRef("RECORD NUMBER", out);
                i += n;
                continue;
            }
            // Any other word is copied whole, so that digits in it stay letters of the word.
            while (i < items_.size() && !items_[i].operand && IsWordChar(items_[i].c)) out.push_back(items_[i++]);
        }

        // The single-field flag.
        int operands = 0, field = 0;
        bool other = false;
        for (const Item& x : out) {
            if (x.operand) {
                ++operands;
                const Ref& r = refs_[x.ref];
                if (r.kind == Ref::Field && r.suffix == FSuffix::None) field = r.field;
            } else if (x.c != ' ') {
                other = true;
            }
        }
        // Set only when the whole formula is one field without a suffix. Blanks around it do not
        // matter, but a parenthesis, or punctuation about to be removed below, already makes this
        // 0.
        f_.singleField = (operands == 1 && !other) ? field : 0;

        // Double blanks and the configured punctuation go.
        items_.clear();
        // Comparing with the last item kept, not the last one read, also joins the blanks on both
        // sides of a removed character. The phrase tables hold single blanks and depend on this. A
        // zero in the removal list stands for no character.
        for (const Item& x : out) {
            if (!x.operand) {
                if (x.c == ' ' && !items_.empty() && !items_.back().operand && items_.back().c == ' ') continue;
                bool removed = false;
                for (int r : codes_.removed)
                    if (r != 0 && static_cast<unsigned char>(x.c) == r) removed = true;
                if (removed) continue;
            }
            items_.push_back(x);
        }
    }

    // --- pass 4 ---
    struct OpenIf {
        // The value of depth_ just after the parenthesis implied by the IF was opened. An IF can
        // be continued or closed only while depth_ equals it, so a THEN inside a later parenthesis
        // does not reach it.
        int depth;
        // The part being read: the condition, the text after THEN, or the text after ELSE.
        enum State { Cond, Then, Else } state;
    };

    // An operator right after another is merged into the same token, so pass 5 never meets two in
    // a row. This also refuses a sign directly after an operator: A * -B fails, while A * (-B)
    // passes.
    void EmitOp(FOp op) {
        if (!toks_.empty() && toks_.back().kind == Tok::Op) {
            std::optional<FOp> m = Merge(toks_.back().op, op);
            if (!m) Fail("Two operators without an operand between.");
            toks_.back().op = *m;
            return;
        }
        Tok t{Tok::Op};
        t.op = op;
        toks_.push_back(t);
    }
    // EXACTLY applies to the next operand alone. A text or date literal takes it; a number, field
    // or keyword does not, but still uses up the flag.
    void EmitOperand(int ref) {
        Ref& r = refs_[ref];
        if (pendingExact_ && r.kind == Ref::Literal && !r.isNumber) r.lit.exact = true;
        pendingExact_ = false;
        Tok t{Tok::Operand};
        t.ref = ref;
        toks_.push_back(t);
    }
    // The total in groups_ only grows and is limited, while depth_ falls again when the group
    // closes. Parentheses implied by IF count like written ones.
    void EmitParen() {
        if (++groups_ > kMaxSubExpressions) Fail("Formula is too complex.");
        ++depth_;
        toks_.push_back(Tok{Tok::LParen});
    }
    void EmitKeyword(FKeyword k) {
        Ref r;
        r.kind = Ref::Keyword;
        r.keyword = k;
        EmitOperand(AddRef(std::move(r)));
    }
    // Finishes the call that stands for an IF. IF A THEN B has become IF ( A , B and now receives
    // a comma, a blank operand and the closing parenthesis. An IF without THEN gets no filling,
    // and its operand count is left to pass 5.
    void CloseIf() {
        if (ifs_.back().state == OpenIf::Then) {  // the missing else-part is empty
            toks_.push_back(Tok{Tok::Comma});
            EmitKeyword(FKeyword::Blank);
        }
        toks_.push_back(Tok{Tok::RParen});
        --depth_;
        ifs_.pop_back();
    }
    // Each CloseIf lowers depth_ by one, which may bring the enclosing IF to the current depth, so
    // nested IFs close one after another. The loop stops at a written parenthesis, whose depth
    // belongs to no IF.
    void CloseIfsHere() {
        while (!ifs_.empty() && ifs_.back().depth == depth_) CloseIf();
    }
    // Used before a THEN or ELSE is assigned. In IF A THEN IF B THEN C ELSE D ELSE E, the second
    // ELSE finds the inner IF complete and closes it, so E goes to the outer one; the first ELSE
    // belongs to the innermost IF.
    void CloseFinishedIfs() {
        while (!ifs_.empty() && ifs_.back().depth == depth_ && ifs_.back().state == OpenIf::Else) CloseIf();
    }
    bool IfHere() const { return !ifs_.empty() && ifs_.back().depth == depth_; }
    // A comma counts as well, so a function argument or the part after THEN may begin with an
    // unquoted text.
    bool AfterOperator() const {
        return !toks_.empty() && (toks_.back().kind == Tok::Op || toks_.back().kind == Tok::Comma);
    }

    // Directives act where they are met, over the defaults set by CompileFormulaWith, so the last
    // of two contradicting ones holds. Floating is stored as 14 places, a value DecimalPlaces does
    // not accept from the text.
    void ApplyDirective(Directive d) {
        FormulaSwitches& s = f_.switches;
        switch (d) {
        case Directive::DollarOn: s.dollar = ca.trueValue; break;
        case Directive::DollarOff: s.dollar = ca.falseValue; break;
        case Directive::CommasOn: s.commas = ca.trueValue; break;
        case Directive::CommasOff: s.commas = ca.falseValue; break;
        case Directive::ParensOn: s.parens = ca.trueValue; break;
        case Directive::ParensOff: s.parens = ca.falseValue; break;
        case Directive::NoZerosOn: s.noZeros = ca.trueValue; break;
        case Directive::NoZerosOff: s.noZeros = ca.falseValue; break;
        case Directive::Left: s.justify = 1; break;
        case Directive::Right: s.justify = 2; break;
        case Directive::Centered: s.justify = 3; break;
        case Directive::Floating:
            s.decimals = 14;
            s.decimalsGiven = true;
            break;
        case Directive::None: break;
        }
    }

    // Decimal places after a number operand at i; returns the items consumed.
    size_t DecimalPlaces(size_t i) {
        // For "2 DECIMALS" the number is at i, the blank at i + 1 and the word takes 8 items, so
        // 10 are consumed and the number never becomes an operand token. Zero means that the
        // number is an ordinary operand.
        const Ref& r = refs_[items_[i].ref];
        if (r.kind != Ref::Literal || !r.isNumber) return 0;
        const double n = r.lit.number;
        // Accepts whole numbers from 0 to 13; the negated form also turns away a value that is not
        // a number.
        if (!(n >= 0 && n <= 13) || n != double(int(n))) return 0;
        size_t j = i + 1;
        if (ChAt(items_, j, ' ')) ++j;
        for (const char* w : kDecimalWords) {
            size_t m = Match(items_, j, w);
            if (m == 0) continue;
            if (!ReportContext()) Fail(std::string(TrimBlanks(w)) + " is not permitted here.");
            f_.switches.decimals = int(n);
            f_.switches.decimalsGiven = true;
            return j + m - i;
        }
        return 0;
    }

    const NamedKeyword* FindKeyword(std::string_view name) const {
        for (const NamedKeyword& k : kKeywords)
            if (name == k.name) return &k;
        return nullptr;
    }

    // A word at i (letters, digits, "$"; a text literal may carry ".." at
    // either end). Returns the items consumed.
    size_t Word(size_t i) {
        // The cases are tried in order: function, keyword, the parts of an IF, the continuation of
        // an unquoted text, and last the start of one. A word with dots at either end skips
        // straight to the text cases.
        size_t j = i;
        std::string word;
        const bool leadingDots = ChAt(items_, j, '.') && ChAt(items_, j + 1, '.');
        if (leadingDots) {
            word = "..";
            j += 2;
        }
        while (j < items_.size() && !items_[j].operand && IsWordChar(items_[j].c)) word += items_[j++].c;
        bool trailingDots = false;
        if (ChAt(items_, j, '.') && ChAt(items_, j + 1, '.')) {
            trailingDots = true;
            word += "..";
            j += 2;
        }
        std::string core = word;
        // A closing "$" is dropped before the lookups, so TIME$ means TIME. A word with nothing
        // left, or only dots, is refused.
        if (!leadingDots && !trailingDots && !core.empty() && core.back() == '$') core.pop_back();
        if (core.empty() || core == "..") Fail("The formula is not valid.");

        if (!leadingDots && !trailingDots) {
            // The "(" is only looked at, not consumed; Phrases meets it next and opens the group.
            // That is how a Func token comes to be followed by its parenthesis.
            if (ChAt(items_, j, '(')) {
                const FunctionRow* fn = FindFunctionRow(core);
                if (!fn) Fail(core + " is not a valid function.");
                Tok t{Tok::Func};
                t.func = fn->code;
                toks_.push_back(t);
                return j - i;
            }
            if (const NamedKeyword* k = FindKeyword(core)) {
                const bool reportOnly =
                    k->keyword == FKeyword::Page || k->keyword == FKeyword::Line || k->keyword == FKeyword::FirstLine;
                if (reportOnly && !ReportContext()) Fail(core + " is only valid in reports.");
                EmitKeyword(k->keyword);
                return j - i;
            }
            // An IF is written as a call whose parenthesis and commas are implied. IF A > 1 THEN B
            // ELSE C gives the tokens IF ( A > 1 , B , C ), so pass 5 needs no rule of its own for
            // it.
            if (core == "IF") {
                Tok t{Tok::Func};
                t.func = FFunc::If;
                toks_.push_back(t);
                EmitParen();
                ifs_.push_back(OpenIf{depth_, OpenIf::Cond});
                return j - i;
            }
            // Stands for the comma between condition and result, and is accepted once per IF.
            if (core == "THEN") {
                CloseFinishedIfs();
                if (!IfHere()) Fail("THEN without an IF.");
                if (ifs_.back().state != OpenIf::Cond) Fail("IF has too many THENs or ELSEs.");
                ifs_.back().state = OpenIf::Then;
                toks_.push_back(Tok{Tok::Comma});
                return j - i;
            }
            // Also just a comma, allowed only after the THEN of the same IF.
            if (core == "ELSE" || core == "OTHERWISE") {
                CloseFinishedIfs();
                if (!IfHere() || ifs_.back().state != OpenIf::Then) Fail("IF has too many THENs or ELSEs.");
                ifs_.back().state = OpenIf::Else;
                toks_.push_back(Tok{Tok::Comma});
                return j - i;
            }
        }
        // In CITY = NEW YORK the word NEW follows an operator and becomes a text literal; YORK
        // then extends it to NEW YORK, width 8. A quoted text or any other token in between stops
        // the joining.
        if (!toks_.empty() && toks_.back().kind == Tok::Operand && refs_[toks_.back().ref].unquoted) {
            FormulaLiteral& lit = refs_[toks_.back().ref].lit;
            lit.text += " " + core;
            lit.width = int(lit.text.size());
            return j - i;
        }
        // Unknown words are taken as text only here. At the start of a formula, or after a
        // complete operand, they are reported, so a misspelt field name there does not pass as
        // text.
        if (AfterOperator()) {
            Ref r;
            r.unquoted = true;
            r.lit.text = core;
            r.lit.type = codes_.text;
            r.lit.width = int(core.size());
            EmitOperand(AddRef(std::move(r)));
            return j - i;
        }
        Fail(word + " is not a valid field name or keyword.");
    }

    // The operator character at c, if any.
    std::optional<FOp> OperatorChar(char ch) const {
        // Made unsigned so that characters above 127 compare equal to the configured codes. The
        // fixed signs are tested first, so a configured character cannot take one of them over.
        const int c = static_cast<unsigned char>(ch);
        switch (ch) {
        case '+': return FOp::Add;
        case '-': return FOp::Sub;
        case '*': return FOp::Mul;
        case '/': return FOp::Div;
        case '=': return FOp::Eq;
        case '>': return FOp::Gt;
        case '<': return FOp::Lt;
        default: break;
        }
        if (c == codes_.powerChar) return FOp::Pow;
        if (c == codes_.remainderChar) return FOp::Mod;
        if (c == codes_.andChar) return FOp::And;
        if (c == codes_.notChar) return FOp::Not;
        if (c == codes_.throughChar) return FOp::Through;
        return std::nullopt;
    }

    // Turns items into tokens. Phrases are looked for before words, since an operator such as AND
    // would otherwise be read as part of an unquoted text. Each branch moves i forward by what it
    // consumed or fails, so the loop ends.
    void Phrases() {
        size_t i = 0;
        while (i < items_.size()) {
            const Item& it = items_[i];
            if (it.operand) {
                // Must come before EmitOperand, or the 2 of "2 DECIMALS" would become a second
                // operand.
                if (size_t n = DecimalPlaces(i)) {
                    i += n;
                    continue;
                }
                EmitOperand(it.ref);
                ++i;
                continue;
            }
            const char c = it.c;
            if (c == ' ') {
                ++i;
                continue;
            }
            if (c == '(') {
                EmitParen();
                ++i;
                continue;
            }
            if (c == ')') {
                // IFs begun inside this group end with it. Their implied parentheses have to be
                // closed first, or the written one would be matched against them.
                CloseIfsHere();
                if (depth_ == 0) Fail(") with no prior (.");
                --depth_;
                toks_.push_back(Tok{Tok::RParen});
                ++i;
                continue;
            }
            if (c == ',') {
                // A comma ends the IFs open at this depth, so an IF may stand as one argument of a
                // function and be followed by the next argument.
                CloseIfsHere();
                toks_.push_back(Tok{Tok::Comma});
                ++i;
                continue;
            }
            if (size_t n = PhraseAt(i)) {
                i += n;
                continue;
            }
            if (IsUpperLetter(c) || IsDigit(c) || c == '$' || (c == '.' && ChAt(items_, i + 1, '.'))) {
                i += Word(i);
                continue;
            }
            Fail("The formula is not valid.");
        }
        // The end of the text closes the IFs left open; any depth that remains comes from a "("
        // that was never closed.
        CloseIfsHere();
        if (depth_ != 0) Fail("The formula is not valid.");
    }

    // Noise words, percentages, operators, directives and EXACTLY at i.
    size_t PhraseAt(size_t i) {
        // DOES NOT is an operator, not the noise word DOES followed by NOT.
        if (size_t n = Match(items_, i, "DOES NOT ")) {
            EmitOp(FOp::Ne);
            return n;
        }
        for (const char* w : kNoiseWords)
            if (size_t n = Match(items_, i, w)) return n;
        // Rewritten as times 100 divided by, so 50 AS A PERCENT OF 200 is 50 * 100 / 200, or 25.
        // The usual levels apply: in A + B AS A PERCENT OF C only B is taken as the percentage.
        if (size_t n = Match(items_, i, "AS A PERCENT OF ")) {
            EmitOp(FOp::Mul);
            Ref r;
            r.isNumber = true;
            r.lit.number = 100;
            r.lit.text = "100";
            r.lit.type = codes_.number;
            r.lit.width = 3;
            EmitOperand(AddRef(std::move(r)));
            EmitOp(FOp::Div);
            return n;
        }
        for (const NamedOp& o : kOperatorWords)
            if (size_t n = Match(items_, i, o.phrase)) {
                EmitOp(o.op);
                return n;
            }
        if (std::optional<FOp> op = OperatorChar(items_[i].c)) {
            EmitOp(*op);
            return 1;
        }
        for (const NamedDirective& d : kDirectives)
            if (size_t n = Match(items_, i, d.phrase)) {
                ApplyDirective(d.d);
                return n;
            }
        // Only raises a flag; the operand that follows picks it up in EmitOperand.
        if (size_t n = Match(items_, i, "EXACTLY ")) {
            pendingExact_ = true;
            return n;
        }
        return 0;
    }

    // --- pass 5 ---
    void Count(int entries) {
        // Literals, operators and calls each use one entry of the limit, on top of the reserved
        // ones. Fields, keywords and the record number are not counted.
        entries_ += entries;
        if (kReservedEntries + entries_ > kMaxEntries) Fail("Formula is too complex.");
    }
    // Follows the height of the evaluation stack as the code is emitted and records its peak. A +
    // B * C loads three values before the first operator, so its stackDepth is 3, and stack_ ends
    // at 1.
    void Emit(FormulaInstr in, int stackChange) {
        f_.code.push_back(in);
        stack_ += stackChange;
        if (stack_ > f_.stackDepth) f_.stackDepth = stack_;
    }
    void EmitLiteral(const FormulaLiteral& lit) {
        Count(1);
        f_.literals.push_back(lit);
        // The instruction holds the literal's index. Postfix has filled the front of the table, so
        // the first literal emitted gets index 1 + kReservedEntries.
        Emit(FormulaInstr{FormulaInstr::Literal, 0, short(f_.literals.size() - 1)}, 1);
    }
    void EmitLoad(const Ref& r) {
        switch (r.kind) {
        case Ref::Literal: EmitLiteral(r.lit); break;
        case Ref::Field: Emit(FormulaInstr{FormulaInstr::Field, (unsigned char)r.suffix, short(r.field)}, 1); break;
        case Ref::RecordNumber: Emit(FormulaInstr{FormulaInstr::RecordNumber, 0, 0}, 1); break;
        case Ref::Keyword: Emit(FormulaInstr{FormulaInstr::Keyword, (unsigned char)r.keyword, 0}, 1); break;
        }
    }
    void EmitOperator(FOp op) {
        Count(1);
        // Each operator takes two values and leaves one, including signs and NOT, for which
        // Expression supplies a left operand.
        Emit(FormulaInstr{FormulaInstr::Operator, (unsigned char)op, 0}, -1);
    }

    // A comma or ")" ends an expression but is not consumed; the caller checks which of them it
    // is.
    bool AtEndOfExpression() const {
        return p_ >= toks_.size() || toks_[p_].kind == Tok::RParen || toks_[p_].kind == Tok::Comma;
    }

    // Parses one expression by operator precedence. Operands are emitted at once, while operators
    // wait in pending until one arrives that does not bind before them. For A + B * C, the "*"
    // binds before the "+", both wait, and the output is A B C * +. Nested groups and arguments
    // recurse through Operand, each with a list of its own.
    void Expression() {
        std::vector<FOp> pending;
        bool first = true;
        for (;;) {
            // An operand is expected.
            if (AtEndOfExpression()) Fail("Formula ended unexpectedly.");
            const Tok& t = toks_[p_];
            if (t.kind == Tok::Op) {
                // Only a sign or NOT may open an expression, and only once. A literal 0 is loaded
                // before it, so -A is computed as 0 - A and every operator instruction has two
                // operands.
                if (!first || (t.op != FOp::Add && t.op != FOp::Sub && t.op != FOp::Not))
                    Fail(first ? "The formula is not valid." : "Two operators without an operand between.");
                FormulaLiteral zero;
                zero.text = "0";
                zero.type = codes_.number;
                zero.width = 1;
                EmitLiteral(zero);
                pending.push_back(t.op);
                ++p_;
                first = false;
                continue;
            }
            first = false;
            Operand();
            // An operator or the end is expected.
            if (AtEndOfExpression()) break;
            const Tok& o = toks_[p_];
            if (o.kind != Tok::Op) Fail("Two fields with no operator between.");
            // NOT between two operands has no meaning unless pass 4 merged it into a comparison.
            if (o.op == FOp::Not) Fail("The formula is not valid.");
            while (!pending.empty() && !BindsBefore(o.op, pending.back())) {
                EmitOperator(pending.back());
                pending.pop_back();
            }
            pending.push_back(o.op);
            ++p_;
        }
        // The waiting operators are taken from the back, so those that bind more closely are
        // applied first.
        while (!pending.empty()) {
            EmitOperator(pending.back());
            pending.pop_back();
        }
    }

    // Emits one operand: a loaded value, a group, or a call with its arguments. On return p_ is
    // past it, where Expression expects an operator or the end.
    void Operand() {
        const Tok& t = toks_[p_];
        if (t.kind == Tok::Operand) {
            EmitLoad(refs_[t.ref]);
            ++p_;
            return;
        }
        if (t.kind == Tok::LParen) {
            ++p_;
            Expression();
            // Expression also stops at a comma, and a comma is not allowed inside a plain group.
            if (p_ >= toks_.size() || toks_[p_].kind != Tok::RParen) Fail("The formula is not valid.");
            ++p_;
            return;
        }
        // A function and its arguments.
        const FunctionRow* fn = &FunctionRowOf(t.func);
        ++p_;  // the "(" follows
        ++p_;
        int n = 0;
        // Empty parentheses must be told apart here, because Expression fails when it finds no
        // operand; only a function without operands may have them.
        if (p_ < toks_.size() && toks_[p_].kind == Tok::RParen) {
            if (fn->operands > 0) Fail(std::string(fn->name) + " function does not have enough operands.");
        } else {
            for (;;) {
                Expression();
                ++n;
                if (p_ < toks_.size() && toks_[p_].kind == Tok::Comma) {
                    ++p_;
                    continue;
                }
                break;
            }
        }
        if (p_ >= toks_.size() || toks_[p_].kind != Tok::RParen) Fail("The formula is not valid.");
        ++p_;
        if (n < fn->operands) Fail(std::string(fn->name) + " function does not have enough operands.");
        if (n > fn->operands) Fail("The formula is not valid.");
        Count(1);
        // The call replaces its n arguments by one result: three arguments change the stack by -2,
        // and none changes it by +1.
        Emit(FormulaInstr{FormulaInstr::Call, (unsigned char)fn->code, short(n)}, 1 - n);
    }

    void Postfix() {
        // Blank entries fill index 0 and the reserved places, so literals from the formula come
        // after them.
        f_.literals.assign(1 + kReservedEntries, FormulaLiteral{});
        p_ = 0;
        Expression();
        // Whatever remains was not part of the expression, such as a comma outside a function.
        if (p_ < toks_.size()) Fail("The formula is not valid.");
        f_.subExpressions = groups_;
    }

    const std::string& src_;
    FormulaContext ctx_;
    Formula& f_;
    Codes codes_{};
    std::vector<Item> items_;
    // Every operand found, addressed by index from both items_ and toks_.
    std::vector<Ref> refs_;
    std::vector<std::string> names_;
    std::vector<Tok> toks_;
    std::vector<OpenIf> ifs_;
    bool pendingExact_ = false;
    int depth_ = 0;
    // Groups opened in total, for the limit and for subExpressions; depth_ counts those open now.
    int groups_ = 0;
    size_t p_ = 0;
    int entries_ = 0;
    int stack_ = 0;
};

// The kept compiled text.
struct Kept {
    std::string text;
    FormulaContext ctx = FormulaContext::RecordSelection;
    // Value of TableSum when the formula was compiled; a different one makes the kept form
    // useless.
    uint64_t tableSum = 0;
    FormulaPtr formula;
};
// Holds the last successful compilation only, so compiling the same text repeatedly is cheap while
// alternating between two texts compiles each time.
Kept kept;

// What a compiled form depends on besides its text: the field names and the
// default switches.
uint64_t TableSum(int fieldCount) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(uint64_t(fieldCount));
    for (int f = 1; f <= fieldCount && f < kFieldSlots; ++f) {
        for (char c : ca.fieldName[f]) mix(static_cast<unsigned char>(c));
        // Adding 256 moves the initial out of the range of a character, so it also marks where a
        // name ends: the names AB and C do not feed the same sequence as A and BC.
        mix(uint64_t(ca.fieldInitial[f]) + 256);
    }
    mix(uint64_t(ca.defaultCommas) * 3 + uint64_t(ca.defaultNoZeros) * 5 + uint64_t(ca.defaultParens) * 7);
    mix(uint64_t(ca.trueValue));
    return h;
}

}  // namespace

// Returns the field numbers in ascending order without repeats. Sum and Through may cover fields
// that the code does not name one by one, so either of them makes the answer all fields.
std::vector<int> FieldsRead(const Formula& f) {
    std::vector<bool> used(kFieldSlots, false);
    bool all = false;
    for (const FormulaInstr& in : f.code) {
        if (in.kind == FormulaInstr::Field && in.arg > 0 && in.arg < kFieldSlots) used[in.arg] = true;
        if ((in.kind == FormulaInstr::Call && FFunc(in.code) == FFunc::Sum) ||
            (in.kind == FormulaInstr::Operator && FOp(in.code) == FOp::Through))
            all = true;
    }
    std::vector<int> fields;
    for (int i = 1; i <= f.fieldCount && i < kFieldSlots; ++i)
        if (all || used[i]) fields.push_back(i);
    return fields;
}

// Releases only the kept reference; callers that still hold the formula keep it alive.
void ForgetCompiledFormula() { kept = Kept{}; }

int CompileFormula(const std::string& text, FormulaContext ctx, FormulaPtr& out, std::string& message) {
    // Uses the field count of the open database; the other overload takes it from the caller.
    return CompileFormula(text, ctx, ca.fieldCount, out, message);
}

int CompileFormula(const std::string& text, FormulaContext ctx, int fieldCount, FormulaPtr& out,
                   std::string& message) {
    // Supplies the translation step alone. The kept form, the defaults and the conversion of
    // exceptions to messages are handled in CompileFormulaWith.
    return formula::CompileFormulaWith(text, ctx, fieldCount, out, message,
                                       [](const std::string& t, FormulaContext c, Formula& f) {
                                           Compiler(t, c, f).Run();
                                       });
}

namespace formula {

int CompileFormulaWith(const std::string& text, FormulaContext ctx, int fieldCount, FormulaPtr& out,
                       std::string& message, const Translate& translate) {
    const uint64_t sum = TableSum(fieldCount);
    // Text, context and tables must all agree, since the context decides what is permitted. A hit
    // hands out the same formula object as before, not a copy.
    if (kept.formula && kept.text == text && kept.ctx == ctx && kept.tableSum == sum) {
        out = kept.formula;
        message.clear();
        return 0;
    }
    // Cleared before the attempt, so after a failure out is null and no earlier formula remains
    // kept.
    ForgetCompiledFormula();
    out.reset();
    auto f = std::make_shared<Formula>();
    f->text = text;
    f->context = ctx;
    f->fieldCount = fieldCount;
    // Read at once into the formula's own type codes, because Run calls CurrentCodes again and
    // refills the object referred to.
    const Codes& codes = CurrentCodes();
    f->types = FormulaCodes{codes.logical, codes.text, codes.number, codes.error, codes.date, codes.selectField,
                            ca.typeNumeric};
    // Must be set before translate runs, since directives in the text override these values. The
    // dollar sign has no configured default and starts off.
    FormulaSwitches& s = f->switches;
    s.dollar = ca.falseValue;
    s.commas = IsTrue(ca.defaultCommas) ? ca.trueValue : ca.falseValue;
    s.noZeros = IsTrue(ca.defaultNoZeros) ? ca.trueValue : ca.falseValue;
    s.parens = IsTrue(ca.defaultParens) ? ca.trueValue : ca.falseValue;
    try {
        statement = 0;
        translate(text, ctx, *f);
    } catch (const CompileError& e) {
        // Errors in the formula itself: the text thrown by Fail is passed on, and the result is 1.
        message = e.message.empty() ? "The formula is not valid." : e.message;
        return 1;
    } catch (const std::exception& e) {
        // Anything else that was thrown is reported by its code and the number of the pass it came
        // from.
        message = InternalErrorText(InternalErrorCode(e));
        return 1;
    }
    message.clear();
    out = f;
    // Stored only once translation has succeeded, so a formula that failed is never handed out
    // later.
    kept.text = text;
    kept.ctx = ctx;
    kept.tableSum = sum;
    kept.formula = f;
    return 0;
}

}  // namespace formula

}  // namespace kx
