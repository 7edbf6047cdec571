// The layout of a database and its header file (.HDR); the names of its files.
#include "common/db/dbfiles.h"
#include "common/db/dbfiles_detail.h"

#include "common/suite/common_area.h"

namespace kx {

using namespace dbdetail;

namespace {

constexpr const char* kSignature = "KESTRIX 4.0";
constexpr const char* kNotInFormat = "not in correct format";

// The separators ParseIntegerLine skips. A run of them counts as one, so "3,,4" and "3 , 4" both
// give two numbers and an empty place between commas is not read as a zero.
bool IsBlankOrComma(char c) { return c == ' ' || c == ',' || c == '\t'; }

// Only s is folded to upper case, so ext must be given in capitals. A name no longer than the
// extension is refused: ".DTA" alone does not match, and DatabaseBaseOf thus cannot return an
// empty base for it.
bool EndsWithNoCase(const std::string& s, const char* ext) {
    const size_t n = std::char_traits<char>::length(ext);
    if (s.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
        char a = s[s.size() - n + i];
        if (a >= 'a' && a <= 'z') a = char(a - 32);
        if (a != ext[i]) return false;
    }
    return true;
}

}  // namespace

// --- layout ------------------------------------------------------------------

void DbLayout::Compute() {
    // Fields count from 1; element 0 is a filler that must exist even in an empty layout.
    if (fields.empty()) fields.resize(1);
    const int n = FieldCount();
    fieldOffset.assign(n + 1, 0);
    keyOffset.assign(n + 1, 0);
    int off = 0, key = 0;
    for (int i = 1; i <= n; ++i) {
        fieldOffset[i] = off;
        keyOffset[i] = key;
        off += fields[i].length;
        key += fields[i].keyWidth;
    }
    // Fields of lengths 10 and 5 with key widths 4 and 0 get field offsets 0 and 10 and key
    // offsets 0 and 4. The data record is then 16 bytes, one more than its fields, and with
    // pointers of 2 bytes the index record is 6.
    dataRecordLength = off + 1;
    indexRecordLength = key + pointerWidth;
    PageCounts(n, pageCounts);
}

namespace dbdetail {

// where: "" or the header line ("line 2: ") the values came from.
void CheckFieldCount(int n, const std::string& where) {
    if (n < 1 || n > kMaxFields) BadFormat(where + "field count " + Num(n) + " is outside 1..120");
}

}  // namespace dbdetail

namespace {

void CheckPointerWidth(int pointerWidth, const std::string& where) {
    if (pointerWidth != 2 && pointerWidth != 4)
        BadFormat(where + "record pointer width " + Num(pointerWidth) + " is not 2 or 4");
}

// The length is checked before the key width and the decimals, since it is the upper bound for
// both. A key width of 0 is allowed and adds nothing to the index record.
void CheckField(const FieldDef& f, int i, const std::string& where) {
    if (f.length < 1 || f.length > 250)
        BadFormat(where + "field " + Num(i) + ": length " + Num(f.length) + " is outside 1..250");
    if (f.keyWidth < 0 || f.keyWidth > f.length)
        BadFormat(where + "field " + Num(i) + ": key width " + Num(f.keyWidth) + " is outside 0.." + Num(f.length));
    // More places than the field holds cannot be shown, fewer than none not
    // at all; either would make the readers of numbers cut or loop.
    if (f.decimals < 0 || f.decimals > f.length)
        BadFormat(where + "field " + Num(i) + ": decimals " + Num(f.decimals) + " is outside 0.." + Num(f.length));
}

}  // namespace

void CheckScreenPosition(const FieldDef& f, int i, const std::string& where) {
    if (f.row < 1 || f.row > 25 || f.column < 1 || f.column > 80)
        BadFormat(where + "field " + Num(i) + ": screen position " + Num(f.row) + ", " + Num(f.column) +
                  " is outside the screen (rows 1..25, columns 1..80)");
}

int PositionLineOf(int i) { return 4 * i + 1; }

void CheckLayout(const DbLayout& layout) {
    const int n = layout.FieldCount();
    CheckFieldCount(n, "");
    CheckPointerWidth(layout.pointerWidth, "");
    for (int i = 1; i <= n; ++i) CheckField(layout.fields[i], i, "");
}

// Full pages of 20 first, then the remainder, then zeros: 45 fields give 20, 20, 5, 0, 0, 0. With
// 40 the third page takes the remainder 0. Six pages hold the 120 fields that CheckFieldCount lets
// through.
void PageCounts(int n, int out[6]) {
    bool rest = false;
    for (int p = 1; p <= 6; ++p) {
        if (rest) {
            out[p - 1] = 0;
        } else if (20 * p <= n) {
            out[p - 1] = 20;
        } else {
            out[p - 1] = n % 20;
            rest = true;
        }
    }
}

// The rows of a page run from 3 to 22: field 1 is on row 3, field 20 on row 22, and field 21
// starts the next page on row 3 again.
int ScreenRowOf(int i) {
    const int r = i % 20;
    return (r == 0 ? 20 : r) + 2;
}

std::string FieldName12(std::string_view name) {
    std::string s(12, ' ');
    CopyPadded(name, s.data(), 12);
    return s;
}

// --- header file ---------------------------------------------------------------

std::string IntegerLine(const std::vector<int>& values) {
    std::string s;
    for (int v : values) {
        s += v < 0 ? '-' : ' ';
        // Widened before the sign is turned, because the smallest int has no positive counterpart.
        // The values 12 and -3 give " 12 -3 ".
        s += std::to_string(v < 0 ? -int64_t(v) : int64_t(v));
        s += ' ';
    }
    return s;
}

// A blank line succeeds with no values, so callers must check the count as well. On failure values
// may hold the numbers read so far.
bool ParseIntegerLine(std::string_view line, std::vector<int>& values) {
    values.clear();
    size_t i = 0;
    while (true) {
        while (i < line.size() && IsBlankOrComma(line[i])) ++i;
        if (i == line.size()) return true;
        bool neg = false;
        if (line[i] == '-' || line[i] == '+') neg = line[i++] == '-';
        if (i == line.size() || line[i] < '0' || line[i] > '9') return false;
        int64_t v = 0;
        while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
            v = v * 10 + (line[i++] - '0');
            // Tested after each digit, so v cannot overflow however long the number is. The limit
            // is the same for both signs, which refuses -2147483648.
            if (v > 2147483647) return false;
        }
        // A number must end at a separator or at the end of the line; "12x" is an error, not 12.
        if (i < line.size() && !IsBlankOrComma(line[i])) return false;
        values.push_back(int(neg ? -v : v));
    }
}

DbLayout ReadHeader(const std::string& headerPath) {
    plat::TextReader in;
    in.Open(headerPath);
    std::string line;
    int lineNo = 0;
    auto next = [&]() {
        if (!in.ReadLine(line)) BadFormat(kNotInFormat);
        ++lineNo;
    };
    std::vector<int> v;
    // Leaves its result in v, which the next call overwrites; values needed later, such as n, are
    // copied out first.
    auto integers = [&](size_t count, const char* what) {
        next();
        if (!ParseIntegerLine(line, v) || v.size() != count)
            BadFormat("line " + Num(lineNo) + ": expected " + Num(int64_t(count)) + " integers (" + what + ")");
    };

    next();
    std::string_view first(line);
    first = first.substr(0, first.find(','));
    while (!first.empty() && first.front() == ' ') first.remove_prefix(1);
    while (!first.empty() && first.back() == ' ') first.remove_suffix(1);
    if (first != kSignature) BadFormat(kNotInFormat);

    DbLayout layout;
    integers(2, "field count, pointer width");
    const int n = v[0];
    layout.pointerWidth = v[1];
    // The count must be checked before it sizes the field list and drives the loop below.
    CheckFieldCount(n, "line 2: ");
    CheckPointerWidth(layout.pointerWidth, "line 2: ");
    integers(6, "page counts");  // the entry screen's business; not checked

    layout.fields.resize(n + 1);
    for (int i = 1; i <= n; ++i) {
        FieldDef& f = layout.fields[i];
        next();
        f.name = FieldName12(line);
        integers(2, "screen row, column");
        f.row = v[0];
        f.column = v[1];
        integers(4, "length, key width, type, decimals");
        f.length = v[0];
        f.keyWidth = v[1];
        f.type = v[2];
        f.decimals = v[3];
        // lineNo is at the line of the four integers here, so the message names that line: 6 for
        // field 1. Screen positions are not checked in this function.
        CheckField(f, i, "line " + Num(lineNo) + ": ");
        next();
        f.formula = line;
    }
    in.Close();
    layout.Compute();
    return layout;
}

void WriteHeader(const std::string& headerPath, const std::vector<FieldDef>& fields1, int pointerWidth) {
    DbLayout layout;
    layout.fields = fields1;
    layout.pointerWidth = pointerWidth;
    layout.Compute();
    WriteHeader(headerPath, layout);
}

void WriteHeader(const std::string& headerPath, const DbLayout& layout) {
    // Checked before the file is opened, so that a refused layout leaves an existing header as it
    // was.
    CheckLayout(layout);
    const int n = layout.FieldCount();
    int pages[6];
    PageCounts(n, pages);
    plat::TextWriter out;
    out.Open(headerPath);
    out.WriteLine(kSignature);
    out.WriteLine(IntegerLine({n, layout.pointerWidth}));
    out.WriteLine(IntegerLine(std::vector<int>(pages, pages + 6)));
    for (int i = 1; i <= n; ++i) {
        const FieldDef& f = layout.fields[i];
        out.WriteLine(FieldName12(f.name));
        out.WriteLine(IntegerLine({ScreenRowOf(i), 1}));
        out.WriteLine(IntegerLine({f.length, f.keyWidth, f.type, f.decimals}));
        out.WriteLine(f.formula);
    }
    out.Close();
}

std::string HeaderPathOf(const std::string& base) { return base + ".HDR"; }
std::string DataPathOf(const std::string& base) { return base + ".DTA"; }
std::string IndexPathOf(const std::string& base) { return base + ".IDX"; }

// Takes off one extension at most, in either case of letters: "STOCK.dta" gives "STOCK", and a
// name with another ending comes back whole.
std::string DatabaseBaseOf(const std::string& name) {
    for (const char* ext : {".HDR", ".DTA", ".IDX"})
        if (EndsWithNoCase(name, ext)) return name.substr(0, name.size() - 4);
    return name;
}

namespace {
// A name on an unmapped drive names no file at all.
bool SameAsAny(const std::string& name, std::initializer_list<std::string> files) {
    try {
        for (const std::string& f : files)
            if (plat::SameFile(name, f)) return true;
    } catch (const SuiteError&) {
    }
    return false;
}
}  // namespace

bool IsFileOfDatabase(const std::string& name, const std::string& base) {
    return SameAsAny(name, {HeaderPathOf(base), DataPathOf(base), IndexPathOf(base)});
}

// The data and index files are compared by the names held in ca; only the header's name is
// derived, from that of the data file.
bool IsFileOfCurrentDatabase(const std::string& name) {
    return SameAsAny(name, {ca.dataFileName, ca.indexFileName, HeaderPathOf(DatabaseBaseOf(ca.dataFileName))});
}

}  // namespace kx
