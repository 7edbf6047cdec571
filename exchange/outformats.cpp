/*
 * Turns records into the bytes of the chosen export target, appending them to a string the caller
 * owns. The calls go Begin once, Record for each record, End once; Record picks a formatter by
 * target, which walks the layout's slots and reads values at the same index. The marks around DIF
 * tuples are split over all three calls, so the output is well formed only in that order. Flipped
 * values live in one scratch string shared by the formatters, so a view of one lasts only until
 * the next flip.
 */
#include "exchange/outformats.h"

#include <cmath>
#include <cstdio>

#include "common/ui/allsubs.h"
#include "common/db/csv.h"
#include "common/db/dates.h"

namespace kx::exch {

namespace {

constexpr char kCrLf[] = "\r\n";
constexpr char kFieldEnd = 18;   // WordPerfect secondary merge codes
constexpr char kRecordEnd = 5;

void Line(std::string& out, std::string_view text) {
    out.append(text);
    out.append(kCrLf);
}

// A value between quotes: a quote inside it is written twice, so that the
// reader takes it as part of the value and not as the end of the quoting.
void AppendQuoted(std::string& out, std::string_view v) {
    out += '"';
    // Each turn copies up to and including a quote, adds the second one and drops that part from
    // v, so a"b comes out as "a""b". What follows the last quote is appended after the loop.
    for (size_t q; (q = v.find('"')) != std::string_view::npos; v.remove_prefix(q + 1)) out.append(v.substr(0, q + 1)) += '"';
    out.append(v);
    out += '"';
}

}  // namespace

std::string FlipValue(std::string_view v) {
    std::string out;
    // FlipInto may return a view of the local string, so the characters are copied before it goes
    // away.
    return std::string(FlipInto(v, out));
}

// The result views either v or out, so both must stay unchanged while it is used. v must not point
// into out, which is overwritten while v is still being read.
std::string_view FlipInto(std::string_view v, std::string& out) {
    const size_t p = v.find('~');
    if (p == std::string_view::npos || p == 0) return v;
    out.assign(TrimBlanks(v.substr(p + 1)));
    out += ' ';
    out.append(TrimBlanks(v.substr(0, p)));
    return out;
}

std::string WholeText(double v) {
    char buf[48];
    // The format gives neither a decimal point nor an exponent, however large the count.
    std::snprintf(buf, sizeof buf, "%.0f", std::nearbyint(v));
    return buf;
}

// The layout is held by reference and must outlive the writer. The answers are copied, so the
// settings forced below do not reach the caller's own set.
ExportWriter::ExportWriter(Target target, const NewLayout& layout, const ExportAnswers& answers, int typeNumeric,
                           int typeDate)
    : target_(target), layout_(layout), answers_(answers), typeNumeric_(typeNumeric), typeDate_(typeDate) {
    if (target_ == Target::Regular) {
        answers_.quotes = true;
        answers_.oneLine = true;
    }
}

void ExportWriter::Begin(double recordCount, const DbLayout& source, std::string& out) const {
    if (target_ == Target::Csv) {
        if (answers_.byteOrderMark) out.append("\xEF\xBB\xBF");
        std::string name;
        // New slots get a heading too; Csv writes an empty field for them, which keeps headings
        // and values in the same columns.
        for (int i = 0; i < layout_.Count(); ++i) {
            if (i > 0) out += ',';
            name.clear();
            AppendScreenTextAsUtf8(name, TrimBlanks(layout_.slots[size_t(i)].name));
            AppendCsvField(out, name);
        }
        out.append(kCrLf);
        return;
    }
    if (target_ != Target::Dif) return;
    const int n = layout_.Count();
    Line(out, "TABLE");
    Line(out, "0,1");
    Line(out, "\"\"");
    Line(out, "VECTORS");
    Line(out, "0," + std::to_string(n));
    Line(out, "\"\"");
    Line(out, "TUPLES");
    Line(out, "0," + WholeText(recordCount + 2));
    Line(out, "\"\"");
    Line(out, "DATA");
    Line(out, "0,0");
    Line(out, "\"\"");
    // Opens the first tuple. Without headings it is the first record's; with them each heading
    // tuple is followed by the opening of the next, and the last BOT below belongs to the first
    // record.
    Line(out, "-1,0");
    Line(out, "BOT");
    if (!answers_.headings) return;
    // Source numbers count from 1. A slot whose number lies outside the source's fields falls back
    // on its own name and length, and fields is not indexed for it.
    auto known = [&](const Slot& s) { return s.source >= 1 && s.source <= source.FieldCount(); };
    auto sourceName = [&](const Slot& s) { return known(s) ? FieldName12(source.fields[s.source].name) : s.name; };
    auto sourceLength = [&](const Slot& s) { return known(s) ? source.fields[s.source].length : s.length; };
    for (const Slot& s : layout_.slots) {
        Line(out, "1,0");
        Line(out, "\"" + sourceName(s) + "\"");
    }
    Line(out, "-1,0");
    Line(out, "BOT");
    for (const Slot& s : layout_.slots) {
        Line(out, "1,0");
        Line(out, "\"" + std::string(size_t(sourceLength(s)), '=') + "\"");
    }
    Line(out, "-1,0");
    Line(out, "BOT");
}

// Dif opens tuples but does not close them, so the last one is still open here, and EOD stands
// where BOT would start another.
void ExportWriter::End(std::string& out) const {
    if (target_ != Target::Dif) return;
    Line(out, "-1,0");
    Line(out, "EOD");
}

// values needs at least one entry for each slot, because the formatters index it without checking
// its size.
void ExportWriter::Record(const std::vector<std::string_view>& values, int64_t written, std::string& out) {
    switch (target_) {
    case Target::Regular:
    case Target::Special: MailMerge(values, out); break;
    case Target::WordPerfect: WordPerfect(values, out); break;
    case Target::Dif: Dif(values, written, out); break;
    case Target::Fixed:
    case Target::TextEditor:
    case Target::Clone: FixedRecord(values, out); break;
    case Target::Csv: Csv(values, out); break;
    }
}

void ExportWriter::MailMerge(const std::vector<std::string_view>& values, std::string& out) {
    const bool regular = target_ == Target::Regular;
    auto value = [&](std::string_view v) {
        if (answers_.quotes)
            AppendQuoted(out, v);
        else
            out.append(v);
    };
    for (int i = 0; i < layout_.Count(); ++i) {
        std::string_view v = values[i];
        // v may view scratch_ from here on, so it has to be written out before the next slot is
        // flipped.
        if (answers_.flip) v = FlipInto(v, scratch_);
        if (!answers_.keepBlanks) v = TrimBlanks(v);
        if (!answers_.oneLine) {
            value(v);
            out.append(kCrLf);
            continue;
        }
        if (i > 0) out.append(answers_.separator);
        // In the regular form an empty value gets no quotes: a, nothing and b give "a",,"b". The
        // separator is already out, so the field still counts. The special form with quotes writes
        // "" instead.
        if (regular && v.empty()) continue;
        value(v);
    }
    if (answers_.oneLine) out.append(kCrLf);
}

void ExportWriter::WordPerfect(const std::vector<std::string_view>& values, std::string& out) {
    for (int i = 0; i < layout_.Count(); ++i) {
        std::string_view v = TrimBlanks(values[i]);
        if (answers_.flip) v = FlipInto(v, scratch_);
        out.append(v);
        out += kFieldEnd;
        // The line feed is the one byte that WordPerfectReader skips after a code, so it does not
        // become part of the next value.
        out += '\n';
    }
    out += kRecordEnd;
    out += '\n';
}

void ExportWriter::Dif(const std::vector<std::string_view>& values, int64_t written, std::string& out) {
    // For the first record Begin has already opened the tuple; a second opening would put an empty
    // tuple before it.
    if (written > 0) {
        Line(out, "-1,0");
        Line(out, "BOT");
    }
    for (int i = 0; i < layout_.Count(); ++i) {
        std::string_view v = TrimBlanks(values[i]);
        if (answers_.flip) v = FlipInto(v, scratch_);
        // A number stands on the item's first line, after "0,", with V on the second. Text has its
        // value on the second line. An empty number becomes 0, as that place needs a numeral.
        if (layout_.slots[i].type >= typeNumeric_) {
            out.append("0,").append(v.empty() ? std::string_view("0") : v).append(kCrLf);
            Line(out, "V");
        } else {
            Line(out, "1,0");
            out.append("\"").append(v).append("\"").append(kCrLf);
        }
    }
}

void ExportWriter::FixedRecord(const std::vector<std::string_view>& values, std::string& out) {
    for (int i = 0; i < layout_.Count(); ++i) {
        const Slot& s = layout_.slots[i];
        const size_t len = size_t(s.length);
        if (s.IsNew()) {
            out.append(len, ' ');
            continue;
        }
        std::string_view v = values[i];
        if (answers_.flip) v = FlipInto(v, scratch_);
        // Numbers keep their last characters and are padded on the left, text keeps its first and
        // is padded on the right. With length 5, 1234567 becomes 34567 and 12 gets three leading
        // blanks. The slot thus fills exactly len bytes, on which the place of the later fields
        // depends.
        if (s.type >= typeNumeric_) {
            if (v.size() > len) v = v.substr(v.size() - len);
            out.append(len - v.size(), ' ').append(v);
        } else {
            if (v.size() > len) v = v.substr(0, len);
            out.append(v).append(len - v.size(), ' ');
        }
    }
    // Fixed records get no end mark, so their length alone separates them.
    if (target_ == Target::Clone) out += '\r';
    if (target_ == Target::TextEditor) out.append(kCrLf);
}

// scratch and out must be different strings, since v may view scratch while out is being filled.
PortableKind PortableValue(const Slot& s, std::string_view v, bool flip, int typeNumeric, int typeDate,
                           std::string& scratch, std::string& out) {
    out.clear();
    const size_t len = size_t(s.length);
    const bool numeric = s.type >= typeNumeric;
    // Here the cut comes before the flip, unlike in FixedRecord: with length 7, Smith~John is cut
    // to Smith~J and then gives J Smith.
    if (v.size() > len) v = numeric ? v.substr(v.size() - len) : v.substr(0, len);
    if (flip) v = FlipInto(v, scratch);
    if (numeric) {
        out.append(TrimBlanks(v));
        return PortableKind::Number;
    }
    if (s.type == typeDate) {
        if (v.find_first_of("0123456789") == std::string_view::npos) return PortableKind::Date;  // a blank date
        CalendarDate d;
        // A date with digits that cannot be read falls through to the text branch, so its content
        // is kept and the caller sees Text as its kind.
        if (ReadDate(v, d)) {
            out.append(IsoDate(d));
            return PortableKind::Date;
        }
    }
    // Trailing blanks are the field's padding; leading ones are kept.
    const size_t last = v.find_last_not_of(' ');
    v = last == std::string_view::npos ? std::string_view() : v.substr(0, last + 1);
    AppendScreenTextAsUtf8(out, v);
    return PortableKind::Text;
}

void ExportWriter::Csv(const std::vector<std::string_view>& values, std::string& out) {
    for (int i = 0; i < layout_.Count(); ++i) {
        if (i > 0) out += ',';
        const Slot& s = layout_.slots[size_t(i)];
        // The comma is already written, so the new field remains as an empty column.
        if (s.IsNew()) continue;
        PortableValue(s, values[size_t(i)], answers_.flip, typeNumeric_, typeDate_, scratch_, text_);
        AppendCsvField(out, text_);
    }
    out.append(kCrLf);
}

}  // namespace kx::exch
