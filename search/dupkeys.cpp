// Comparison keys, list lines and the index-first rejection.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/common_area.h"
#include "common/textnumber.h"
#include "search/csrch.h"

namespace kx::csrch {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// What a key part can still tell of the content it was built from: both the
// import and the sort rule upper-case, and the sort rule also writes "~" as
// a blank.
char KeyNorm(char c) {
    c = Upper(c);
    return c == kTildeMark ? ' ' : c;
}

int FieldOf(const CompareField& c, bool second) { return second ? c.field2 : c.field1; }

// How a compared field takes part in the order: by its characters, by its
// value (a whole numeric field) or as a date (a whole date field).
enum class OrderBy { Text, Number, Date };

OrderBy OrderOf(const FieldDef& f, const CompareField& c) {
    if (c.length >= f.length && f.type >= ca.typeNumeric) return OrderBy::Number;
    if (c.length >= 8 && f.length == 8 && f.type == ca.typeDate) return OrderBy::Date;
    return OrderBy::Text;
}

void AppendText(std::string& key, const char* p, int n) {
    for (int i = 0; i < n; ++i) key += KeyNorm(p[i]);
}

// A value as 8 bytes whose byte order is the order of the values.
void AppendNumber(std::string& key, std::string_view text) {
    double v = TextToNumber(text);
    if (v == 0) v = 0;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
    for (int shift = 56; shift >= 0; shift -= 8) key += char(uint8_t(bits >> shift));
}

// MM-DD-YY as the sort orders it: YY MM DD.
void AppendDate(std::string& key, const char* p) {
    for (int i : {6, 7, 0, 1, 3, 4}) key += p[i];
}

}  // namespace

void BuildCompareKey(const char* record, const DbLayout& layout, const std::vector<CompareField>& cf, bool second,
                     std::string& key) {
    key.clear();
    for (const CompareField& c : cf) {
        const int f = FieldOf(c, second);
        const char* p = record + layout.fieldOffset[f];
        const int n = std::min(c.length, layout.fields[f].length);
        for (int i = 0; i < n; ++i) key += Upper(p[i]);
    }
}

std::string ListLine(const char* record, const DbLayout& layout, const std::vector<CompareField>& cf, bool second,
                     bool allFields) {
    std::string line;
    if (allFields) {
        for (int f = 1; f <= layout.FieldCount() && int(line.size()) < kListLineMax; ++f)
            line.append(record + layout.fieldOffset[f], size_t(layout.fields[f].length));
        return line;
    }
    for (size_t k = 0; k < cf.size() && int(line.size()) < kListLineMax; ++k) {
        const int f = FieldOf(cf[k], second);
        const char* p = record + layout.fieldOffset[f];
        for (int i = 0; i < layout.fields[f].length; ++i) line += Upper(p[i]);
    }
    return line;
}

std::string ListedRecord(int64_t record, int pointerWidth, const std::string& line) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%*lld ", pointerWidth == 4 ? 8 : 5, static_cast<long long>(record));
    return buf + line;
}

bool KeyPartsMayMatch(std::string_view a, std::string_view b, const DbLayout& layout, const CompareField& first) {
    const FieldDef& f = layout.fields[first.field1];
    if (f.keyWidth <= 0) return true;
    int n;
    if (f.type >= ca.typeNumeric) {
        // A number's key part is left-justified: only the whole field's
        // content fixes it.
        if (first.length < f.length) return true;
        n = f.keyWidth;
    } else {
        n = std::min(f.keyWidth, first.length);
    }
    const size_t off = size_t(layout.keyOffset[first.field1]);
    if (a.size() < off + size_t(n) || b.size() < off + size_t(n)) return true;
    for (size_t i = off; i < off + size_t(n); ++i)
        if (KeyNorm(a[i]) != KeyNorm(b[i])) return false;
    return true;
}

void OrderWatch::Next(const std::string& key) {
    if (have_) {
        const int c = key.compare(last_);
        if (c > 0) ++up_;
        if (c < 0) ++down_;
    }
    have_ = true;
    last_ = key;
}

int64_t OrderWatch::OutOfOrder() const {
    // Within, the direction most steps take is the index's order.
    return eitherWay_ ? std::min(up_, down_) : down_;
}

void RecordOrderKey(const char* record, const DbLayout& layout, const std::vector<CompareField>& cf,
                    std::string& key) {
    key.clear();
    for (const CompareField& c : cf) {
        const FieldDef& f = layout.fields[c.field1];
        const char* p = record + layout.fieldOffset[c.field1];
        switch (OrderOf(f, c)) {
            case OrderBy::Number: AppendNumber(key, std::string_view(p, size_t(f.length))); break;
            case OrderBy::Date: AppendDate(key, p); break;
            case OrderBy::Text: AppendText(key, p, std::min(c.length, f.length)); break;
        }
    }
}

bool KeyPartsOrder(const DbLayout& layout, const CompareField& first) {
    const FieldDef& f = layout.fields[first.field1];
    if (f.keyWidth <= 0) return false;
    switch (OrderOf(f, first)) {
        case OrderBy::Number: return f.keyWidth >= f.length;
        case OrderBy::Date: return f.keyWidth >= 8;
        case OrderBy::Text: return f.type < ca.typeNumeric;
    }
    return false;
}

void EntryOrderKey(std::string_view entry, const DbLayout& layout, const std::vector<CompareField>& cf,
                   std::string& key) {
    key.clear();
    for (const CompareField& c : cf) {
        const FieldDef& f = layout.fields[c.field1];
        const size_t off = size_t(layout.keyOffset[c.field1]);
        const int width = f.keyWidth;
        if (width <= 0 || entry.size() < off + size_t(width)) return;
        const char* p = entry.data() + off;
        // A key part cut short of what is compared orders only as far as it goes.
        switch (OrderOf(f, c)) {
            case OrderBy::Number:
                if (width < f.length) return;
                AppendNumber(key, std::string_view(p, size_t(width)));
                break;
            case OrderBy::Date:
                if (width < 8) return;
                AppendDate(key, p);
                break;
            case OrderBy::Text: {
                // A number's key part is left-justified: not the characters compared.
                if (f.type >= ca.typeNumeric) return;
                const int n = std::min(c.length, f.length);
                AppendText(key, p, std::min(width, n));
                if (width < n) return;
                break;
            }
        }
    }
}

}  // namespace kx::csrch
