// kx-mkdb LAYOUT [CSV] [--out BASE]
//
// Creates the database BASE.HDR, BASE.DTA and BASE.IDX (BASE defaults to the
// layout file's name without its extension), replacing files of those names.
//
// Layout file, one item a line; blank lines and lines starting with "#" are
// ignored:
//   pointer 4                                  record-pointer width, 2 or 4
//                                              (optional, default 2)
//   NAME,LENGTH,KEYWIDTH,TYPE,DECIMALS[,FORMULA]
//                                              one line per field, in order
// NAME is at most 12 characters (blanks around it are dropped), LENGTH 1..250,
// KEYWIDTH 0..LENGTH, TYPE a code (1 text, 2 date, 5 and up numeric) or one
// of the words text, date, numeric; a date field has length 8. FORMULA is the
// rest of the line, commas included.
//
// CSV file (optional): one record a line, one value per field, RFC 4180
// quoting (a quoted value may hold line breaks), read by kx-exp's CSV reader.
// A file that is valid UTF-8 is converted to the screen's character set
// (a character it lacks is an error); any other file is taken as its bytes.
// A first line equal to the field names is skipped. Numeric values are
// stored right-justified with exactly DECIMALS digits after "." (rounded
// half away from zero), empty ones as blanks; other values are stored
// left-justified as given.
// A value that does not fit its field is an error naming the line. Nothing
// is written when the input has an error.
//
// The index gets one entry per record in record order (import rule key
// parts, pointers 1..n), the data file the end-of-data record after the last
// record.
#include <algorithm>
#include <stdexcept>

#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "tools/dbtools/dbtools.h"

namespace kx::tools {

namespace {

constexpr int kTypeNumeric = 5;
constexpr int kTypeDate = 2;

std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

bool ToInt(const std::string& text, int& v) {
    const std::string t = Trim(text);
    std::vector<int> vals;
    if (!ParseIntegerLine(t, vals) || vals.size() != 1 || t.find_first_of(", ") != std::string::npos) return false;
    v = vals[0];
    return true;
}

// Splits at the first `count` - 1 commas; the last part keeps the rest.
std::vector<std::string> SplitFirst(const std::string& line, size_t count) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (parts.size() + 1 < count) {
        const size_t comma = line.find(',', start);
        if (comma == std::string::npos) break;
        parts.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
    parts.push_back(line.substr(start));
    return parts;
}

}  // namespace

DbLayout ReadLayoutFile(const std::string& path) {
    plat::TextReader in;
    in.Open(path);
    DbLayout layout;
    layout.fields.resize(1);
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& what) {
        throw std::runtime_error(path + ":" + std::to_string(lineNo) + ": " + what);
    };
    while (in.ReadLine(line)) {
        ++lineNo;
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#') continue;
        if (LowerAscii(t.substr(0, 8)) == "pointer " || LowerAscii(t) == "pointer") {
            int p = 0;
            if (!ToInt(t.substr(7), p) || (p != 2 && p != 4)) fail("pointer width must be 2 or 4");
            layout.pointerWidth = p;
            continue;
        }
        std::vector<std::string> parts = SplitFirst(line, 6);
        if (parts.size() < 5) fail("expected NAME,LENGTH,KEYWIDTH,TYPE,DECIMALS[,FORMULA]");
        FieldDef f;
        const std::string name = Trim(parts[0]);
        if (name.empty() || name.size() > 12) fail("field name must be 1 to 12 characters");
        f.name = FieldName12(name);
        if (!ToInt(parts[1], f.length) || f.length < 1 || f.length > 250) fail("length must be 1..250");
        if (!ToInt(parts[2], f.keyWidth) || f.keyWidth < 0 || f.keyWidth > f.length)
            fail("key width must be 0..length");
        const std::string type = LowerAscii(Trim(parts[3]));
        if (type == "text")
            f.type = 1;
        else if (type == "date")
            f.type = kTypeDate;
        else if (type == "numeric")
            f.type = kTypeNumeric;
        else if (!ToInt(type, f.type) || f.type < 1)
            fail("type must be a code of 1 or more, or text, date, numeric");
        if (f.type == kTypeDate && f.length != 8) fail("a date field has length 8");
        if (!ToInt(parts[4], f.decimals) || f.decimals < 0 || f.decimals > f.length)
            fail("decimals must be 0..length");
        if (parts.size() > 5) f.formula = parts[5];
        if (layout.FieldCount() == kMaxFields) fail("more than 120 fields");
        layout.fields.push_back(f);
    }
    in.Close();
    if (layout.FieldCount() == 0) throw std::runtime_error(path + ": no fields");
    layout.Compute();
    return layout;
}

bool FormatDecimal(const std::string& text, int decimals, std::string& result) {
    const std::string t = Trim(text);
    size_t i = 0;
    bool neg = false;
    if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    std::string whole, frac;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') whole += t[i++];
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') frac += t[i++];
    }
    if (i != t.size() || (whole.empty() && frac.empty())) return false;

    const bool roundUp = int(frac.size()) > decimals && frac[size_t(decimals)] >= '5';
    frac.resize(size_t(decimals), '0');
    std::string digits = whole + frac;
    if (roundUp) {
        size_t k = digits.size();
        while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
        if (k == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[k - 1];
    }
    // At least one digit before the point, no leading zeros beyond it.
    while (int(digits.size()) < decimals + 1) digits.insert(digits.begin(), '0');
    while (int(digits.size()) > decimals + 1 && digits[0] == '0') digits.erase(digits.begin());
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    result.clear();
    if (neg && !zero) result += '-';
    result += digits.substr(0, digits.size() - size_t(decimals));
    if (decimals > 0) result += "." + digits.substr(digits.size() - size_t(decimals));
    return true;
}

void StoreValue(DataFile& data, int i, const std::string& value, int typeNumeric) {
    const FieldDef& f = data.Layout().fields[i];
    const std::string name = Trim(f.name);
    if (f.type >= typeNumeric) {
        std::string text;
        if (Trim(value).empty()) {
            data.SetField(i, "");
            return;
        }
        if (!FormatDecimal(value, f.decimals, text))
            throw std::runtime_error("field " + name + ": \"" + value + "\" is not a number");
        if (int(text.size()) > f.length)
            throw std::runtime_error("field " + name + ": " + text + " does not fit in " +
                                     std::to_string(f.length) + " characters");
        data.SetFieldRight(i, text);
        return;
    }
    if (int(value.size()) > f.length)
        throw std::runtime_error("field " + name + ": \"" + value + "\" does not fit in " +
                                 std::to_string(f.length) + " characters");
    data.SetField(i, value);
}

int MkdbMain(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string layoutPath, csvPath, base;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size()) {
            base = args[++i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            layoutPath.clear();
            break;
        } else if (layoutPath.empty()) {
            layoutPath = args[i];
        } else if (csvPath.empty()) {
            csvPath = args[i];
        } else {
            layoutPath.clear();
            break;
        }
    }
    if (layoutPath.empty()) {
        err << "usage: kx-mkdb LAYOUT [CSV] [--out BASE]\n";
        return 2;
    }
    try {
        if (!plat::FileExists(layoutPath)) throw std::runtime_error(layoutPath + ": not found");
        if (!csvPath.empty() && !plat::FileExists(csvPath)) throw std::runtime_error(csvPath + ": not found");
        DbLayout layout = ReadLayoutFile(layoutPath);
        const int n = layout.FieldCount();
        if (base.empty()) {
            base = layoutPath;
            const size_t dot = base.find_last_of('.');
            const size_t slash = base.find_last_of("/\\");
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
        }

        // Every record is checked before a file is written.
        std::vector<CsvRecord> rows;
        if (!csvPath.empty()) rows = ReadCsvFile(csvPath);
        if (!rows.empty() && int(rows[0].values.size()) == n) {
            bool names = true;
            for (int i = 1; i <= n && names; ++i)
                names = LowerAscii(Trim(rows[0].values[size_t(i - 1)])) == LowerAscii(Trim(layout.fields[i].name));
            if (names) rows.erase(rows.begin());
        }
        if (layout.pointerWidth == 2 && rows.size() > 32767)
            throw std::runtime_error(csvPath + ": more than 32767 records need \"pointer 4\"");
        std::vector<std::string> records;
        records.reserve(rows.size());
        DataFile scratch;
        scratch.Bind(layout);
        for (const CsvRecord& r : rows) {
            const std::string where = csvPath + ":" + std::to_string(r.line) + ": ";
            if (int(r.values.size()) != n)
                throw std::runtime_error(where + std::to_string(r.values.size()) + " values for " +
                                         std::to_string(n) + " fields");
            scratch.Clear();
            try {
                for (int i = 1; i <= n; ++i) StoreValue(scratch, i, r.values[size_t(i - 1)], kTypeNumeric);
            } catch (const std::runtime_error& e) {
                throw std::runtime_error(where + e.what());
            }
            records.push_back(scratch.Buffer());
        }

        NewDatabase db;
        CreateDatabase(base, layout, db);
        int64_t count = 0;
        for (const std::string& rec : records) {
            db.data.Buffer() = rec;
            AppendRecordTo(db.data, db.index, count, kTypeNumeric);
            ++count;
        }
        FinishDatabase("kx-mkdb", db, count, out);
        return 0;
    } catch (const std::exception& e) {
        err << "kx-mkdb: " << e.what() << "\n";
        return 2;
    }
}

}  // namespace kx::tools
