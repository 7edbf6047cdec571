// The record files: data (.DTA) and index (.IDX) with their buffers, pointers,
// key parts, appends, walks and the record count.
#include "common/db/dbfiles.h"
#include "common/db/dbfiles_detail.h"

#include <algorithm>
#include <cmath>

#include "common/db/mbf.h"

namespace kx {

using namespace dbdetail;

namespace dbdetail {

// A record count or number held as a real, as an integer (0 when absurd).
int64_t WholeNumber(double v) {
    // Halves round to even. NaN fails both comparisons and gives 0, and the bound stays below the
    // int64_t maximum so that the cast is defined.
    const double r = std::nearbyint(v);
    return r >= -9.0e18 && r <= 9.0e18 ? int64_t(r) : 0;
}

}  // namespace dbdetail

namespace {

// A file to be read must exist and hold whole records.
void CheckExistingFile(plat::RecordFile& file, int recordLength) {
    // An empty file passes, as zero records. The record length must not be 0, since it divides.
    const int64_t len = file.ByteLength();
    if (len % recordLength != 0)
        BadFormat(file.Path() + ": length " + Num(len) + " is not a whole number of " + Num(recordLength) +
                  "-byte records");
}

void OpenRecordFile(plat::RecordFile& file, const std::string& path, int recordLength,
                    plat::RecordFile::Mode mode, bool wholeRecords) {
    // Tested before opening, so that a missing file is reported as errFileNotFound whatever the
    // platform's open would do.
    if (mode != plat::RecordFile::Create && !plat::FileExists(path))
        KX_THROW(errFileNotFound, path + " not found");
    file.Open(path, recordLength, mode);
    if (mode != plat::RecordFile::Create && wholeRecords) {
        try {
            CheckExistingFile(file, recordLength);
        } catch (...) {
            // Closed before the error goes on, so the caller's file object is not left open on a
            // file that was refused.
            file.Close();
            throw;
        }
    }
}

}  // namespace

// --- pointers and key parts -------------------------------------------------------

double DecodePointer(const char* bytes, int width) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes);
    // The step through int16_t restores the sign: bytes FF FF give -1, not 65535. Deleted entries
    // depend on it, as their pointers are negative.
    if (width == 2) return double(int16_t(uint16_t(b[0] | b[1] << 8)));
    return Mbf4ToDouble(b);
}

void EncodePointer(double recordNumber, char* bytes, int width) {
    auto* b = reinterpret_cast<uint8_t*>(bytes);
    if (width == 2) {
        const double r = std::nearbyint(recordNumber);
        // Written as a negated range test so that NaN is refused as well; the cast below needs a
        // value within 16 bits.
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

// The sign only marks deletion, so -7 and 7 both name record 7.
int64_t PointerRecord(double pointer) { return WholeNumber(std::fabs(pointer)); }

// Blanks are stripped before the cut, so the digits get the room: numeric "   42" with key width 4
// becomes "42  ", not "   4". out must have room for keyWidth characters and gets no terminating
// zero.
void KeyPartInto(std::string_view content, int type, int keyWidth, int typeNumeric, bool sortRule, char* out) {
    const bool numeric = type >= typeNumeric;
    if (numeric) {
        // Leading blanks go to the end; an all-blank value stays as it is.
        size_t lead = content.find_first_not_of(' ');
        if (lead != std::string_view::npos) content.remove_prefix(lead);
    }
    CopyPadded(content, out, keyWidth);
    // Numeric parts under the import rule are finished here and keep their letters as they are.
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

void DataFile::Open(const std::string& path, const DbLayout& layout, plat::RecordFile::Mode mode,
                    bool wholeRecords) {
    // Bind comes after the open, so a failed open leaves the old layout and buffer in place.
    if (file_.IsOpen()) Close();
    OpenRecordFile(file_, path, layout.dataRecordLength, mode, wholeRecords);
    Bind(layout);
}

void DataFile::Bind(const DbLayout& layout) {
    // Only the address is kept: the layout must outlive this object, and its offsets must go on
    // matching the buffer. The record length must be at least 1 for the status byte.
    layout_ = &layout;
    buffer_.assign(size_t(layout.dataRecordLength), ' ');
    buffer_.back() = kStatusByte;
    // With nothing read yet, WriteNext starts at record 1.
    last_ = 0;
}

void DataFile::Close() {
    if (file_.IsOpen()) file_.Close();
}

bool DataFile::Read(int64_t n) {
    // Set even when the read fails, so WriteNext after a failed Read(5) writes record 6.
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

// The view points into the buffer, so the next Read, SetField or Clear can change what it shows.
// Copy it to keep the value.
std::string_view DataFile::Field(int i) const {
    return std::string_view(buffer_).substr(size_t(layout_->fieldOffset[i]), size_t(layout_->fields[i].length));
}

void DataFile::SetField(int i, std::string_view value) {
    CopyPadded(value, buffer_.data() + layout_->fieldOffset[i], layout_->fields[i].length);
}

void DataFile::SetFieldRight(int i, std::string_view value) {
    const int len = layout_->fields[i].length;
    // Too long a value loses its right end: "12345" in a field of 3 becomes "123".
    if (int(value.size()) > len) value = value.substr(0, size_t(len));
    char* out = buffer_.data() + layout_->fieldOffset[i];
    // "42" in a field of 5 gets three blanks in front.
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

void IndexFile::Open(const std::string& path, const DbLayout& layout, plat::RecordFile::Mode mode,
                     bool wholeRecords) {
    if (file_.IsOpen()) Close();
    // The layout and the buffer must both be set before SetPointer, which uses them to find the
    // pointer's place.
    layout_ = &layout;
    OpenRecordFile(file_, path, layout.indexRecordLength, mode, wholeRecords);
    buffer_.assign(size_t(layout.indexRecordLength), ' ');
    // Two blanks would read as 0x2020, record 8224, so a fresh buffer gets pointer 0.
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

// Runs to the end of the entry, since KeyLength is the entry length less the pointer width.
std::string_view IndexFile::PointerBytes() const {
    return std::string_view(buffer_).substr(size_t(layout_->KeyLength()));
}

double IndexFile::Pointer() const {
    return DecodePointer(buffer_.data() + layout_->KeyLength(), layout_->pointerWidth);
}

// Decodes straight from the bytes Peek shows, leaving the buffer and the entry in it alone.
// pointer is unchanged on false.
bool IndexFile::PeekPointer(int64_t k, double& pointer) const {
    const char* entry = file_.Peek(k);
    if (!entry) return false;
    pointer = DecodePointer(entry + layout_->KeyLength(), layout_->pointerWidth);
    return true;
}

void IndexFile::SetPointer(double recordNumber) {
    EncodePointer(recordNumber, buffer_.data() + layout_->KeyLength(), layout_->pointerWidth);
}

// Fills only the buffer; the caller writes the entry. Offsets come from the data file's layout but
// SetPointer uses the index's own, so the two must agree. Fields with key width 0 have no part.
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
    // Judged from the record, since the sort rule has turned a leading "~" in the key into a
    // blank. The mark goes in last because the key parts would overwrite it, and both kinds of
    // deleted record get the same deleteMark byte. A layout without keys has no byte to mark.
    const bool deleted = IsDeletedMark(record[0], deleteMark);
    if (deleted && l.KeyLength() > 0) key[0] = char(deleteMark);
    return deleted;
}

void BuildIndexKeySort(const DataFile& data, std::string& key, int deleteMark, int typeNumeric) {
    // Sized first, because the other overload writes through a bare pointer. Its deleted result is
    // dropped here; key[0] carries it.
    key.resize(size_t(data.Layout().KeyLength()));
    BuildIndexKeySort(data.Layout(), data.Buffer().data(), key.data(), deleteMark, typeNumeric);
}

void AppendRecordTo(DataFile& data, IndexFile& index, int64_t count, int typeNumeric) {
    // Record count + 1 is also where WriteEndOfDataTo puts its mark, so an append overwrites that
    // mark and it has to be written again after the last one.
    const int64_t n = count + 1;
    // Checked before either write, so a full database (count 32767) throws with both files
    // unchanged.
    if (data.Layout().pointerWidth == 2 && n > 32767)
        BadFormat(data.File().Path() + ": a database with 2-byte record pointers holds at most 32767 records");
    data.SetStatus(kStatusByte);
    data.Write(n);
    BuildIndexEntryImport(data, index, double(n), typeNumeric);
    index.Write(n);
}

void WriteEndOfDataTo(DataFile& data, int64_t count) {
    std::string& buf = data.Buffer();
    // The mark is built in the shared buffer, so the caller's record is put aside and restored.
    // The last record number still moves to count + 1.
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

int64_t CountRecords(DataFile& data, int64_t indexEntries, CountReach reach) {
    // With 100 index entries and 101 records, one read of record 101 settles the count at 100. An
    // unknown (-1) or too large entry count skips that test, and max keeps the tail search from
    // starting before record 1 in a short file.
    const int64_t inFile = data.RecordsInFile();
    // Where the end-of-data record is expected: after the last indexed record.
    if (indexEntries >= 0 && indexEntries < inFile && data.Read(indexEntries + 1) && data.IsEndOfData())
        return indexEntries;
    // Then among the last 512 records of the file.
    for (int64_t r = std::max<int64_t>(1, inFile - 512); r <= inFile; ++r)
        if (data.Read(r) && data.IsEndOfData()) return r - 1;
    // No mark was found near the end. The full scan below stops at the first mark, so records
    // behind it are not counted.
    if (reach == CountReach::LastRecords) return inFile;
    // Otherwise the whole file (no end-of-data record, or records after it).
    int64_t n = 0;
    while (n < inFile && data.Read(n + 1) && !data.IsEndOfData()) ++n;
    return n;
}

int64_t CountRecords(const std::string& dataPath, const DbLayout& layout, int64_t indexEntries, bool wholeRecords) {
    DataFile data;
    data.Open(dataPath, layout, plat::RecordFile::ReadOnly, wholeRecords);
    const int64_t n = CountRecords(data, indexEntries);
    data.Close();
    return n;
}

int64_t CountDatabaseRecords(const std::string& dataPath, const std::string& indexPath, const DbLayout& layout,
                             bool wholeRecords) {
    // A negative length is passed on as -1, entry count unknown. The division drops a partial last
    // entry: 1005 bytes of 10-byte entries count as 100.
    const int64_t length = plat::FileLength(indexPath);
    return CountRecords(dataPath, layout, length < 0 ? -1 : length / layout.indexRecordLength, wholeRecords);
}

}  // namespace kx
