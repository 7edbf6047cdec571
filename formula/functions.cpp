// The formula functions, the zero-argument keywords and the date rules.
#include <algorithm>
#include <cstdio>
#include <random>

#include "formula/evaluator.h"

namespace kx::formula {

const char* const kDayNames[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};

namespace {

// 0 = Monday.
int Weekday(const CalendarDate& date) {
    static const long kFriday = DayNumber(CalendarDate{1987, 12, 25});
    const long d = ((DayNumber(date) - kFriday) % 7 + 7) % 7;
    return int((d + 4) % 7);
}

std::minstd_rand& Random() {
    static std::minstd_rand r(20251);
    return r;
}

// Integer argument from a number, kept in a range that cannot overflow.
// A text that reads as no number at all (too large) counts as 0.
int ToInt(double x) { return std::isnan(x) ? 0 : int(std::lround(std::clamp(x, -1e9, 1e9))); }

enum Kind { kNumber, kText };
Kind ResultKind(FFunc fn) {
    switch (fn) {
    case FFunc::Center: case FFunc::Chr: case FFunc::DayAbbv: case FFunc::DayName: case FFunc::GenDate:
    case FFunc::Graph: case FFunc::Lcase: case FFunc::Left: case FFunc::Ljust: case FFunc::Ltrim: case FFunc::Mid:
    case FFunc::MonthAbbv: case FFunc::MonthName: case FFunc::Proper: case FFunc::Repeat: case FFunc::Right:
    case FFunc::Rjust: case FFunc::Rtrim: case FFunc::Space: case FFunc::Trim: case FFunc::Ucase:
        return kText;
    default:
        return kNumber;
    }
}

}  // namespace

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
    if (w <= 0 || (placement_ > 0 && w > placement_)) w = placement_ > 0 ? placement_ : textLength;
    CheckTextLength(size_t(w));
    return w;
}

bool Evaluator::DateArg(int k, CalendarDate& d) { return ReadDate(TextOf(k), d); }

void Evaluator::DateName(int k, FFunc fn, const CalendarDate& d) {
    std::string& s = scratch_[k];
    int width = 9;
    switch (fn) {
    case FFunc::DayName:
    case FFunc::DayAbbv:
        s = kDayNames[Weekday(d)];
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
        std::snprintf(buf, sizeof buf, "%02d%c%c%c%04d", d.day % 100, m[0], UpperAscii(m[1]), UpperAscii(m[2]),
                      d.year % 10000);
        s = buf;
        break;
    }
    }
    SetScratchText(k, width);
}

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
        v.type = types_.date;
        return;
    case FKeyword::Time: {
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
    lastWidth_ = vals_[k].width;
}

void Evaluator::Call(int k, FFunc fn, const int* a, int n) {
    Value& v = NewEntry(k);
    if (fn == FFunc::If) {
        const Value& c = vals_[a[0]];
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
            t = TruthOf(a[0]);
        else
            t = NumberOf(a[0]) != 0 ? kYes : kNo;
        if (t == kMaybe) {
            v.known = kUnknown;
            v.flags = vKindUnknown;
            v.requests = condRequests;
            return;
        }
        v = vals_[a[t == kYes ? 1 : 2]];
        v.requests |= condRequests;
        return;
    }

    Knowledge known = kKnown;
    for (int i = 0; i < n; ++i) {
        if (vals_[a[i]].Is(vError)) {
            v.flags = vError;
            return;
        }
        known = std::max(known, vals_[a[i]].known);
    }
    const Kind kind = ResultKind(fn);
    if (known == kUnknown) {
        v.known = kUnknown;
        v.type = kind == kText ? types_.text : types_.number;
        return;
    }
    auto number = [&](double x) {
        v.num = x;
        v.type = types_.number;
        v.flags = vNeedText;
        v.width = vals_[a[0]].width;
        NumericError(k);
    };
    auto error = [&] {
        v.flags = vError;
        v.type = types_.number;
    };
    // A view of the argument's text keeps its knowledge.
    auto view = [&](std::string_view t, int width) {
        v.p = t.data();
        v.len = unsigned(t.size());
        v.type = types_.text;
        v.flags = vNeedNumber;
        v.width = width;
        v.known = vals_[a[0]].known;
    };
    std::string& s = scratch_[k];
    const double x = kind == kNumber || fn == FFunc::Chr || fn == FFunc::Space ? NumberOf(a[0]) : 0;

    switch (fn) {
    case FFunc::Abs: number(std::fabs(x)); return;
    case FFunc::Atn: number(std::atan(x)); return;
    case FFunc::Cos: number(std::cos(x)); return;
    case FFunc::Sin: number(std::sin(x)); return;
    case FFunc::Tan: number(std::tan(x)); return;
    case FFunc::Sgn: number(x > 0 ? 1 : (x < 0 ? -1 : 0)); return;
    case FFunc::Exp: if (x > 140) return error(); number(std::exp(x)); return;
    case FFunc::Log: if (x <= 0) return error(); number(std::log(x)); return;
    case FFunc::Sqr: if (x < 0) return error(); number(std::sqrt(x)); return;
    case FFunc::Int: number(std::floor(x)); return;
    case FFunc::Fix: number(std::trunc(x)); return;
    case FFunc::Round: {
        const double d = std::round(NumberOf(a[1]));
        if (!(d >= 0 && d <= 14)) return error();
        const double p = std::pow(10.0, d);
        const double y = x * p;
        // Halves away from zero, also for 2.675 held a little below it.
        double r = std::round(y * (1 + 4 * std::numeric_limits<double>::epsilon()));
        if (!std::isfinite(y) || std::fabs(y) >= 4503599627370496.0) r = y;
        number(r / p);
        return;
    }
    case FFunc::Val: number(FormulaNumber(TextOf(a[0]))); return;
    case FFunc::Len: number(double(TextOf(a[0]).size())); return;
    case FFunc::Asc: {
        if (vals_[a[0]].known == kFolded) break;
        const std::string_view t = TextOf(a[0]);
        number(t.empty() ? 0 : double(static_cast<unsigned char>(t[0])));
        return;
    }
    case FFunc::Instr: {
        if (vals_[a[0]].known == kFolded || vals_[a[1]].known == kFolded) break;
        const size_t pos = TextOf(a[0]).find(TextOf(a[1]));
        number(pos == std::string_view::npos ? 0 : double(pos + 1));
        return;
    }
    case FFunc::Sum: {
        if (!vals_[a[0]].Is(vField) || !vals_[a[1]].Is(vField)) {
            number(0);
            return;
        }
        const int lo = std::min(vals_[a[0]].field, vals_[a[1]].field);
        const int hi = std::max(vals_[a[0]].field, vals_[a[1]].field);
        Knowledge sumKnown = kKnown;
        double sum = 0;
        for (int f = lo; f <= hi; ++f) sum += FieldValue(f, sumKnown);
        if (sumKnown == kUnknown) {
            v.known = kUnknown;
            v.type = types_.number;
            return;
        }
        number(sum);
        return;
    }
    case FFunc::Age: {
        CalendarDate from, to;
        if (!DateArg(a[0], from)) return error();
        if (!IsTextLike(vals_[a[1]].type)) {  // a number stands for today
            ClockNow();
            to = CalendarDate{year_, month_, day_};
        } else if (!DateArg(a[1], to)) {
            return error();
        }
        number(double(DayNumber(to) - DayNumber(from)));
        return;
    }
    case FFunc::DayName: case FFunc::DayAbbv: case FFunc::MonthName: case FFunc::MonthAbbv: case FFunc::GenDate: {
        CalendarDate d;
        if (!DateArg(a[0], d)) return error();
        DateName(k, fn, d);
        return;
    }
    case FFunc::Chr: {
        const int c = ToInt(x);
        if (c <= 0 || c > 255) return error();
        s.assign(1, char(c));
        SetScratchText(k, 1);
        return;
    }
    case FFunc::Space: {
        const int c = ToInt(x);
        if (c < 0 || c > 999) return error();
        s.assign(size_t(c), ' ');
        SetScratchText(k, c);
        return;
    }
    case FFunc::Ucase:
    case FFunc::Lcase:
    case FFunc::Proper: {
        s.assign(TextOf(a[0]));
        for (size_t i = 0; i < s.size(); ++i) {
            if (fn == FFunc::Ucase)
                s[i] = UpperAscii(s[i]);
            else
                s[i] = LowerAscii(s[i]);
            if (fn == FFunc::Proper && (i == 0 || s[i - 1] == ' ')) s[i] = UpperAscii(s[i]);
        }
        SetScratchText(k, vals_[a[0]].width);
        return;  // case no longer depends on the key part's folding
    }
    case FFunc::Ltrim:
    case FFunc::Rtrim:
    case FFunc::Trim: {
        std::string_view t = TextOf(a[0]);
        size_t b = 0, e = t.size();
        if (fn != FFunc::Rtrim)
            while (b < e && t[b] == ' ') ++b;
        if (fn != FFunc::Ltrim)
            while (e > b && t[e - 1] == ' ') --e;
        view(t.substr(b, e - b), vals_[a[0]].width);
        return;
    }
    case FFunc::Left:
    case FFunc::Right: {
        const std::string_view t = TextOf(a[0]);
        const size_t c = size_t(std::clamp(IntArg(a[1]), 0, int(t.size())));
        view(fn == FFunc::Left ? t.substr(0, c) : t.substr(t.size() - c), int(c));
        return;
    }
    case FFunc::Mid: {
        const std::string_view t = TextOf(a[0]);
        const int start = std::max(IntArg(a[1]), 1);
        const int len = std::max(IntArg(a[2]), 0);
        if (start > int(t.size())) {
            view(t.substr(0, 0), 0);
            return;
        }
        const std::string_view part = t.substr(size_t(start - 1), size_t(len));
        view(part, int(part.size()));
        return;
    }
    case FFunc::Ljust:
    case FFunc::Rjust:
    case FFunc::Center: {
        std::string_view t = TextOf(a[0]);
        if (fn == FFunc::Center) t = TrimBlanks(t);
        int w = PlacementWidth(IntArg(a[1]), int(t.size()));
        if (fn == FFunc::Center && (w > 999 || w < int(t.size()))) w = int(t.size());
        const size_t tw = std::min(t.size(), size_t(w));
        if (fn == FFunc::Ljust) {
            s.assign(t.substr(0, tw));
            s.append(size_t(w) - tw, ' ');
        } else if (fn == FFunc::Rjust) {
            s.assign(size_t(w) - tw, ' ');
            s.append(t.substr(t.size() - tw));
        } else {
            const size_t pad = (size_t(w) - tw) / 2;
            s.assign(pad, ' ');
            s.append(t.substr(0, tw));
            s.append(size_t(w) - tw - pad, ' ');
        }
        SetScratchText(k, w);
        v.known = vals_[a[0]].known;
        return;
    }
    case FFunc::Repeat: {
        const std::string_view t = TextOf(a[0]);
        const int times = t.empty() ? 0 : std::max(IntArg(a[1]), 0);
        CheckTextLength(size_t(times) * t.size());
        s.clear();
        s.reserve(size_t(times) * t.size());
        for (int i = 0; i < times; ++i) s.append(t);
        SetScratchText(k, int(s.size()));
        v.known = vals_[a[0]].known;
        return;
    }
    case FFunc::Graph: {
        const double value = NumberOf(a[0]), scale = NumberOf(a[1]);
        if (scale == 0 || !std::isfinite(value / scale)) return error();
        const double bars = std::min(std::fabs(value) / std::fabs(scale), 250.0);
        const int style = ToInt(NumberOf(a[2]));
        const char c = style == 2 ? char(178) : style == 3 ? char(177) : style == 4 ? char(176) : char(219);
        s.assign(size_t(bars), c);
        SetScratchText(k, int(s.size()));
        return;
    }
    case FFunc::If:
        break;
    }
    // Case-sensitive functions on a key part that lost its case.
    v.known = kUnknown;
    v.type = kind == kText ? types_.text : types_.number;
}

}  // namespace kx::formula
