/*
 * Builds the field list of a new file and derives its record length and field definitions. Reset
 * starts an empty list; AddField then copies a field of a given layout and AddNewField adds one
 * without a source, both refusing once the list is full. ParseFieldEntry turns typed text into the
 * numbers AddField takes. NewRecordLength and CloneFields read the result without changing it.
 */
#include "exchange/slots.h"

#include <algorithm>

#include "common/suite/common_area.h"

namespace kx::exch {

void NewLayout::Reset(int fieldCount) {
    slots.clear();
    // One element more than the fields, as they are numbered from 1.
    chosen.assign(fieldCount + 1, false);
}

bool NewLayout::AddField(const DbLayout& db, int n) {
    if (Full() || n < 1 || n > db.FieldCount()) return false;
    const FieldDef& f = db.fields[n];
    Slot s;
    s.source = n;
    s.name = FieldName12(f.name);
    s.length = f.length;
    s.keyWidth = f.keyWidth;
    s.type = f.type;
    s.decimals = f.decimals;
    s.formula = f.formula;
    slots.push_back(std::move(s));
    if (int(chosen.size()) <= n) chosen.resize(n + 1, false);
    chosen[n] = true;
    return true;
}

std::string NewLayout::NameCharacters() { return ca.letterChars + ca.digitChars + " "; }

bool NewLayout::AddNewField(const std::string& name, int length, int typeText) {
    if (Full()) return false;
    Slot s;
    // Numbered by its place in the list: a new field in the third slot gets kNewFieldBase + 3.
    s.source = kNewFieldBase + Count() + 1;
    s.name = FieldName12(name);
    s.length = length;
    s.keyWidth = 2;
    s.type = typeText;
    s.decimals = 0;
    slots.push_back(std::move(s));
    return true;
}

namespace {

// Digits only, at most 32000; an empty text is "no bound".
bool Bound(const std::string& s, bool& given, int& value) {
    given = !s.empty();
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // Tested at each digit, so a long number cannot overflow the int.
        if (value > 32000) return false;
    }
    return true;
}

}  // namespace

bool ParseFieldEntry(const std::string& text, int fieldCount, std::vector<int>& fields) {
    fields.clear();
    if (fieldCount < 1) return false;
    const size_t dash = text.find('-');
    if (dash == std::string::npos) {
        bool given;
        int n;
        if (!Bound(text, given, n) || !given || n < 1 || n > fieldCount) return false;
        fields.push_back(n);
        return true;
    }
    if (text.find('-', dash + 1) != std::string::npos) return false;
    bool ga, gb;
    int a, b;
    if (!Bound(text.substr(0, dash), ga, a) || !Bound(text.substr(dash + 1), gb, b)) return false;
    // A missing bound means the first or last field: -5 is 1 to 5.
    if (!ga) a = 1;
    if (!gb) b = fieldCount;
    // Ranges are cut to fit, unlike single numbers: with 20 fields, 15-99 gives 15 to 20.
    a = std::clamp(a, 1, fieldCount);
    b = std::clamp(b, 1, fieldCount);
    const int step = a <= b ? 1 : -1;
    for (int i = a;; i += step) {
        fields.push_back(i);
        if (i == b) break;
    }
    return true;
}

int MaxSlotLength(const Slot& s, int typeNumeric) {
    return s.type >= typeNumeric ? kMaxNumericLength : kMaxFieldLength;
}

int NewRecordLength(const NewLayout& l, Target t) {
    int n = 0;
    for (const Slot& s : l.slots) n += s.length;
    if (t == Target::Clone) n += 1;
    if (t == Target::TextEditor) n += 2;
    return n;
}

std::vector<FieldDef> CloneFields(const NewLayout& l) {
    // Element 0 stays blank because fields are numbered from 1.
    std::vector<FieldDef> out(1);
    for (const Slot& s : l.slots) {
        FieldDef f;
        f.name = s.name;
        f.length = s.length;
        // A shortened field cannot keep a wider key: width 10 with length 6 gives 6.
        f.keyWidth = std::min(s.keyWidth, s.length);
        f.type = s.type;
        f.decimals = s.decimals;
        f.formula = s.formula;
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace kx::exch
