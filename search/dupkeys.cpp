// Comparison keys, list lines and the index-first rejection.
#include <cstdio>

#include "common/common_area.h"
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

}  // namespace kx::csrch
