#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "common/suite/common_area.h"
#include "common/db/mbf.h"
#include "platform/errors.h"

namespace kx {

OpenDatabase db;

namespace {

constexpr const char* kSignature = "KESTRIX 4.0";
constexpr const char* kNotInFormat = "not in correct format";

[[noreturn]] void BadFormat(const std::string& text) { KX_THROW(errBadFormat, text); }

std::string Num(int64_t v) { return std::to_string(v); }
std::string RealText(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}


// A record count or number held as a real, as an integer (0 when absurd).
int64_t WholeNumber(double v) {
    const double r = std::nearbyint(v);
    return r >= -9.0e18 && r <= 9.0e18 ? int64_t(r) : 0;
}

void CopyPadded(std::string_view value, char* out, int width) {
    int n = 0;
    for (; n < width && n < int(value.size()); ++n) out[n] = value[n];
    for (; n < width; ++n) out[n] = ' ';
}

bool IsBlankOrComma(char c) { return c == ' ' || c == ',' || c == '\t'; }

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

// A file to be read must exist and hold whole records.
void CheckExistingFile(plat::RecordFile& file, int recordLength) {
    const int64_t len = file.ByteLength();
    if (len % recordLength != 0)
        BadFormat(file.Path() + ": length " + Num(len) + " is not a whole number of " + Num(recordLength) +
                  "-byte records");
}

void OpenRecordFile(plat::RecordFile& file, const std::string& path, int recordLength,
                    plat::RecordFile::Mode mode) {
    if (mode != plat::RecordFile::Create && !plat::FileExists(path))
        KX_THROW(errFileNotFound, path + " not found");
    file.Open(path, recordLength, mode);
    if (mode != plat::RecordFile::Create) {
        try {
            CheckExistingFile(file, recordLength);
        } catch (...) {
            file.Close();
            throw;
        }
    }
}

}  // namespace

// --- layout ------------------------------------------------------------------

void DbLayout::Compute() {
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
    dataRecordLength = off + 1;
    indexRecordLength = key + pointerWidth;
    PageCounts(n, pageCounts);
}

namespace {

// where: "" or the header line ("line 2: ") the values came from.
void CheckFieldCount(int n, const std::string& where) {
    if (n < 1 || n > kMaxFields) BadFormat(where + "field count " + Num(n) + " is outside 1..120");
}

void CheckPointerWidth(int pointerWidth, const std::string& where) {
    if (pointerWidth != 2 && pointerWidth != 4)
        BadFormat(where + "record pointer width " + Num(pointerWidth) + " is not 2 or 4");
}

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
        s += std::to_string(v < 0 ? -int64_t(v) : int64_t(v));
        s += ' ';
    }
    return s;
}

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
            if (v > 2147483647) return false;
        }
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

bool IsFileOfCurrentDatabase(const std::string& name) {
    return SameAsAny(name, {ca.dataFileName, ca.indexFileName, HeaderPathOf(DatabaseBaseOf(ca.dataFileName))});
}

// --- pointers and key parts -------------------------------------------------------

double DecodePointer(const char* bytes, int width) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    if (width == 2) return double(int16_t(uint16_t(b[0] | b[1] << 8)));
    return Mbf4ToDouble(b);
}

void EncodePointer(double recordNumber, char* bytes, int width) {
    auto* b = reinterpret_cast<uint8_t*>(bytes);
    if (width == 2) {
        const double r = std::nearbyint(recordNumber);
        if (!(r >= -32768 && r <= 32767))
            BadFormat("record number " + Num(WholeNumber(r)) +
                      " does not fit a 2-byte record pointer (at most 32767 records)");
        const auto u = uint16_t(int16_t(r));
        b[0] = uint8_t(u);
        b[1] = uint8_t(u >> 8);
        return;
    }
    DoubleToMbf4(recordNumber, b);
}

int64_t PointerRecord(double pointer) { return WholeNumber(std::fabs(pointer)); }

void KeyPartInto(std::string_view content, int type, int keyWidth, int typeNumeric, bool sortRule, char* out) {
    const bool numeric = type >= typeNumeric;
    if (numeric) {
        // Leading blanks go to the end; an all-blank value stays as it is.
        size_t lead = content.find_first_not_of(' ');
        if (lead != std::string_view::npos) content.remove_prefix(lead);
    }
    CopyPadded(content, out, keyWidth);
    if (numeric && !sortRule) return;
    for (int i = 0; i < keyWidth; ++i) {
        char& c = out[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
        else if (sortRule && c == kTildeMark)
            c = ' ';
    }
}

std::string KeyPartImport(std::string_view content, int type, int keyWidth, int typeNumeric) {
    std::string s(size_t(keyWidth), ' ');
    KeyPartInto(content, type, keyWidth, typeNumeric, false, s.data());
    return s;
}

std::string KeyPartSort(std::string_view content, int type, int keyWidth, int typeNumeric) {
    std::string s(size_t(keyWidth), ' ');
    KeyPartInto(content, type, keyWidth, typeNumeric, true, s.data());
    return s;
}

// --- data file -------------------------------------------------------------------

void DataFile::Open(const std::string& path, const DbLayout& layout, plat::RecordFile::Mode mode) {
    if (file_.IsOpen()) Close();
    OpenRecordFile(file_, path, layout.dataRecordLength, mode);
    Bind(layout);
}

void DataFile::Bind(const DbLayout& layout) {
    layout_ = &layout;
    buffer_.assign(size_t(layout.dataRecordLength), ' ');
    buffer_.back() = kStatusByte;
    last_ = 0;
}

void DataFile::Close() {
    if (file_.IsOpen()) file_.Close();
}

bool DataFile::Read(int64_t n) {
    last_ = n;
    if (n < 1) {
        std::fill(buffer_.begin(), buffer_.end(), ' ');
        return false;
    }
    return file_.Read(n, buffer_.data());
}

void DataFile::Write(int64_t n) {
    file_.Write(n, buffer_.data());
    last_ = n;
}

void DataFile::WriteNext() { Write(last_ + 1); }

std::string_view DataFile::Field(int i) const {
    return std::string_view(buffer_).substr(size_t(layout_->fieldOffset[i]), size_t(layout_->fields[i].length));
}

void DataFile::SetField(int i, std::string_view value) {
    CopyPadded(value, buffer_.data() + layout_->fieldOffset[i], layout_->fields[i].length);
}

void DataFile::SetFieldRight(int i, std::string_view value) {
    const int len = layout_->fields[i].length;
    if (int(value.size()) > len) value = value.substr(0, size_t(len));
    char* out = buffer_.data() + layout_->fieldOffset[i];
    const int pad = len - int(value.size());
    for (int k = 0; k < pad; ++k) out[k] = ' ';
    for (size_t k = 0; k < value.size(); ++k) out[pad + int(k)] = value[k];
}

bool DataFile::IsDeleted(int deleteMark) const { return IsDeletedMark(buffer_[0], deleteMark); }

bool DataFile::IsEndOfData() const { return buffer_[0] == kEndOfDataMark; }

void DataFile::Clear() {
    std::fill(buffer_.begin(), buffer_.end(), ' ');
    buffer_.back() = kStatusByte;
}

// --- index file --------------------------------------------------------------------

void IndexFile::Open(const std::string& path, const DbLayout& layout, plat::RecordFile::Mode mode) {
    if (file_.IsOpen()) Close();
    layout_ = &layout;
    OpenRecordFile(file_, path, layout.indexRecordLength, mode);
    buffer_.assign(size_t(layout.indexRecordLength), ' ');
    SetPointer(0);
}

void IndexFile::Close() {
    if (file_.IsOpen()) file_.Close();
}

bool IndexFile::Read(int64_t k) {
    if (k >= 1 && file_.Read(k, buffer_.data())) return true;
    // Blanks would decode as a pointer; an entry that is not there names no record.
    std::fill(buffer_.begin(), buffer_.end(), ' ');
    SetPointer(0);
    return false;
}

void IndexFile::Write(int64_t k) { file_.Write(k, buffer_.data()); }

std::string_view IndexFile::KeyPart(int i) const {
    return std::string_view(buffer_).substr(size_t(layout_->keyOffset[i]), size_t(layout_->fields[i].keyWidth));
}

void IndexFile::SetKeyPart(int i, std::string_view value) {
    CopyPadded(value, buffer_.data() + layout_->keyOffset[i], layout_->fields[i].keyWidth);
}

std::string_view IndexFile::Key() const {
    return std::string_view(buffer_).substr(0, size_t(layout_->KeyLength()));
}

std::string_view IndexFile::PointerBytes() const {
    return std::string_view(buffer_).substr(size_t(layout_->KeyLength()));
}

double IndexFile::Pointer() const {
    return DecodePointer(buffer_.data() + layout_->KeyLength(), layout_->pointerWidth);
}

bool IndexFile::PeekPointer(int64_t k, double& pointer) const {
    const char* entry = file_.Peek(k);
    if (!entry) return false;
    pointer = DecodePointer(entry + layout_->KeyLength(), layout_->pointerWidth);
    return true;
}

void IndexFile::SetPointer(double recordNumber) {
    EncodePointer(recordNumber, buffer_.data() + layout_->KeyLength(), layout_->pointerWidth);
}

void BuildIndexEntryImport(const DataFile& data, IndexFile& index, double n, int typeNumeric) {
    const DbLayout& l = data.Layout();
    char* out = index.Buffer().data();
    for (int i = 1; i <= l.FieldCount(); ++i) {
        const FieldDef& f = l.fields[i];
        if (f.keyWidth > 0) KeyPartInto(data.Field(i), f.type, f.keyWidth, typeNumeric, false, out + l.keyOffset[i]);
    }
    index.SetPointer(n);
}

bool BuildIndexKeySort(const DbLayout& l, const char* record, char* key, int deleteMark, int typeNumeric) {
    for (int i = 1; i <= l.FieldCount(); ++i) {
        const FieldDef& f = l.fields[i];
        if (f.keyWidth > 0)
            KeyPartInto(std::string_view(record + l.fieldOffset[i], size_t(f.length)), f.type, f.keyWidth, typeNumeric,
                        true, key + l.keyOffset[i]);
    }
    const bool deleted = IsDeletedMark(record[0], deleteMark);
    if (deleted && l.KeyLength() > 0) key[0] = char(deleteMark);
    return deleted;
}

void BuildIndexKeySort(const DataFile& data, std::string& key, int deleteMark, int typeNumeric) {
    key.resize(size_t(data.Layout().KeyLength()));
    BuildIndexKeySort(data.Layout(), data.Buffer().data(), key.data(), deleteMark, typeNumeric);
}

void AppendRecordTo(DataFile& data, IndexFile& index, int64_t count, int typeNumeric) {
    const int64_t n = count + 1;
    if (data.Layout().pointerWidth == 2 && n > 32767)
        BadFormat(data.File().Path() + ": a database with 2-byte record pointers holds at most 32767 records");
    data.SetStatus(kStatusByte);
    data.Write(n);
    BuildIndexEntryImport(data, index, double(n), typeNumeric);
    index.Write(n);
}

void WriteEndOfDataTo(DataFile& data, int64_t count) {
    std::string& buf = data.Buffer();
    const std::string saved = buf;
    data.Clear();
    buf[0] = kEndOfDataMark;
    data.Write(count + 1);
    buf = saved;
}

// --- walks ---------------------------------------------------------------------------

bool NextInDataFile(DataFile& data, int64_t& n, int deleteMark) {
    while (true) {
        ++n;
        if (!data.Read(n) || data.IsEndOfData()) return false;
        if (!data.IsDeleted(deleteMark)) return true;
    }
}

int64_t CountRecords(const std::string& dataPath, const DbLayout& layout, int64_t indexEntries) {
    DataFile data;
    data.Open(dataPath, layout, plat::RecordFile::ReadOnly);
    const int64_t inFile = data.RecordsInFile();
    int64_t n = -1;
    // Where the end-of-data record is expected: after the last indexed record.
    if (indexEntries >= 0 && indexEntries < inFile && data.Read(indexEntries + 1) && data.IsEndOfData())
        n = indexEntries;
    // Then among the last 512 records of the file.
    for (int64_t r = std::max<int64_t>(1, inFile - 512); n < 0 && r <= inFile; ++r)
        if (data.Read(r) && data.IsEndOfData()) n = r - 1;
    // Otherwise the whole file (no end-of-data record, or records after it).
    if (n < 0) {
        n = 0;
        while (n < inFile && data.Read(n + 1) && !data.IsEndOfData()) ++n;
    }
    data.Close();
    return n;
}

// --- the open database of the common area --------------------------------------------

DbLayout LayoutFromCommonArea() { return LayoutFromCommonArea(ca); }

DbLayout LayoutFromCommonArea(const CommonArea& c) {
    DbLayout l;
    const int n = c.fieldCount;
    CheckFieldCount(n, "");
    l.fields.resize(size_t(n) + 1);
    for (int i = 1; i <= n; ++i) {
        FieldDef& f = l.fields[i];
        f.name = FieldName12(c.fieldName[i]);
        f.row = c.formFieldPos[i][0];
        f.column = c.formFieldPos[i][1];
        f.length = c.fieldLength[i];
        f.keyWidth = c.fieldKeyWidth[i];
        f.type = c.fieldType[i];
        f.decimals = c.fieldDecimals[i];
        f.formula = c.fieldFormula[i];
    }
    l.pointerWidth = c.indexPointerWidth;
    l.Compute();
    return l;
}

void CheckRecordCount(double count, int pointerWidth, const std::string& where) {
    const double most = MostRecords(pointerWidth);
    if (!(count >= 0 && count <= most && count == std::floor(count)))
        BadFormat(where + "record count " + RealText(count) + " is not a whole number from 0 to " +
                  Num(int64_t(most)) + " (the most a " + Num(pointerWidth) + "-byte record pointer names)");
}

DbLayout CheckCommonAreaDatabase(const CommonArea& c) {
    DbLayout l = LayoutFromCommonArea(c);
    CheckLayout(l);
    if (c.dataRecordLength != l.dataRecordLength)
        BadFormat(c.dataFileName + ": record length " + Num(c.dataRecordLength) + " does not match its fields (" +
                  Num(l.dataRecordLength) + ")");
    if (c.indexRecordLength != l.indexRecordLength)
        BadFormat(c.indexFileName + ": entry length " + Num(c.indexRecordLength) +
                  " does not match its key widths and pointer (" + Num(l.indexRecordLength) + ")");
    CheckRecordCount(c.recordCount, l.pointerWidth, "");
    if (c.lastSortField < 0 || c.lastSortField > l.FieldCount())
        BadFormat("last sort field " + Num(c.lastSortField) + " is outside 0.." + Num(l.FieldCount()));
    return l;
}

void LayoutToCommonArea(const DbLayout& layout) {
    const int n = layout.FieldCount();
    static const FieldDef kUnused{"", 0, 0, 0, 0, 0, 0, ""};
    for (int i = 1; i <= kMaxFields; ++i) {
        const FieldDef& f = i <= n ? layout.fields[i] : kUnused;
        ca.fieldName[i] = i <= n ? FieldName12(f.name) : std::string();
        ca.fieldLength[i] = f.length;
        ca.fieldKeyWidth[i] = f.keyWidth;
        ca.fieldType[i] = f.type;
        ca.fieldDecimals[i] = f.decimals;
        ca.fieldFormula[i] = f.formula;
    }
    ca.fieldCount = n;
    ca.indexPointerWidth = layout.pointerWidth;
    ca.dataRecordLength = layout.dataRecordLength;
    ca.indexRecordLength = layout.indexRecordLength;
}

void OpenDatabaseFiles(plat::RecordFile::Mode mode) {
    CloseDatabaseFiles();
    db.layout = CheckCommonAreaDatabase(ca);
    RecoverDatabase(DatabaseBaseOf(ca.dataFileName));
    db.data.Open(ca.dataFileName, db.layout, mode);
    try {
        db.index.Open(ca.indexFileName, db.layout, mode);
    } catch (...) {
        db.data.Close();
        throw;
    }
    RecordToCommonArea();
    EntryToCommonArea();
}

void CloseDatabaseFiles() {
    db.data.Close();
    db.index.Close();
}

void RecordToCommonArea() {
    for (int i = 1; i <= db.layout.FieldCount(); ++i) ca.fieldBuffer[i].assign(db.data.Field(i));
    ca.recordStatusBuffer.assign(1, db.data.Status());
}

void RecordFromCommonArea() {
    for (int i = 1; i <= db.layout.FieldCount(); ++i) db.data.SetField(i, ca.fieldBuffer[i]);
    db.data.SetStatus(ca.recordStatusBuffer.empty() ? kStatusByte : ca.recordStatusBuffer[0]);
}

bool ReadRecord(int64_t n) {
    const bool ok = db.data.Read(n);
    RecordToCommonArea();
    return ok;
}

void WriteRecord(int64_t n) {
    RecordFromCommonArea();
    db.data.Write(n);
}

double ReadEntry(int64_t k) {
    db.index.Read(k);
    return EntryToCommonArea();
}

double EntryToCommonArea() {
    for (int i = 1; i <= db.layout.FieldCount(); ++i) ca.indexKeyBuffer[i].assign(db.index.KeyPart(i));
    ca.indexPointerBuffer.assign(db.index.PointerBytes());
    return db.index.Pointer();
}

void WriteEntry(int64_t k) {
    for (int i = 1; i <= db.layout.FieldCount(); ++i) db.index.SetKeyPart(i, ca.indexKeyBuffer[i]);
    const int p = db.layout.pointerWidth;
    if (int(ca.indexPointerBuffer.size()) != p)
        BadFormat("index pointer buffer holds " + Num(int64_t(ca.indexPointerBuffer.size())) + " bytes, not " + Num(p));
    std::copy(ca.indexPointerBuffer.begin(), ca.indexPointerBuffer.end(),
              db.index.Buffer().begin() + db.layout.KeyLength());
    db.index.Write(k);
}

void SetEntryPointer(double recordNumber) {
    char bytes[4];
    EncodePointer(recordNumber, bytes, db.layout.pointerWidth);
    ca.indexPointerBuffer.assign(bytes, size_t(db.layout.pointerWidth));
}

void AppendRecord() {
    RecordFromCommonArea();
    const int64_t count = WholeNumber(ca.recordCount);
    AppendRecordTo(db.data, db.index, count, ca.typeNumeric);
    ca.recordCount = double(count + 1);
}

void WriteEndOfData() { WriteEndOfDataTo(db.data, WholeNumber(ca.recordCount)); }

}  // namespace kx
