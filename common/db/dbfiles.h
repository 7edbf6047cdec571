// Database files: header (.HDR), data (.DTA) and index (.IDX).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kx {
struct CommonArea;
}

namespace kx {

constexpr char kEndOfDataMark = '\\';
constexpr char kTildeMark = '~';
constexpr char kStatusByte = '\r';

struct FieldDef {
    std::string name;  // exactly 12 characters, blank-padded
    int row = 0, column = 0;
    int length = 1;
    int keyWidth = 0;
    int type = 1;
    int decimals = 0;
    std::string formula;
};

// Field table of one database with the derived offsets. Fields are numbered
// from 1; fields[0] is unused.
struct DbLayout {
    std::vector<FieldDef> fields;          // size fieldCount + 1
    std::vector<int> fieldOffset;          // in the data record
    std::vector<int> keyOffset;            // in the index entry
    int pointerWidth = 2;
    int pageCounts[6] = {0, 0, 0, 0, 0, 0};
    int dataRecordLength = 0;   // sum of lengths + 1
    int indexRecordLength = 0;  // sum of key widths + pointer width

    int FieldCount() const { return int(fields.size()) - 1; }
    // Recomputes offsets, page counts and lengths from fields and pointerWidth.
    void Compute();
    // Sum of the key widths (the entry without its pointer).
    int KeyLength() const { return indexRecordLength - pointerWidth; }
};

// Throws SuiteError(errBadFormat) naming the first fault: N outside 1..120,
// P not 2 or 4, a length outside 1..250, a key width or decimals outside
// 0..length.
void CheckLayout(const DbLayout& layout);
// The entry screen's place of field i: rows 1..25, columns 1..80; throws
// SuiteError(errBadFormat, where + ...) otherwise. ReadHeader leaves the
// places to the entry screen and does not check them.
void CheckScreenPosition(const FieldDef& f, int i, const std::string& where);
// The header line that holds field i's screen row and column.
int PositionLineOf(int i);

// Header file. ReadHeader throws SuiteError(errBadFormat, "not in correct
// format") for a wrong signature or a file that ends early, and a clear
// SuiteError(errBadFormat) for other malformed contents (the texts do not
// name the file; callers add it). A missing file gives the platform's error.
DbLayout ReadHeader(const std::string& headerPath);
// fields1 is numbered from 1 like DbLayout::fields (element 0 unused). Names
// are written blank-padded or cut to 12; screen rows and columns are written
// as the entry screen places them, whatever the definitions hold.
void WriteHeader(const std::string& headerPath, const std::vector<FieldDef>& fields1, int pointerWidth);
void WriteHeader(const std::string& headerPath, const DbLayout& layout);
// Page counts of the entry screen for n fields (20 per page).
void PageCounts(int n, int out[6]);
// Entry screen row of field i: rows 3..22 on each page.
int ScreenRowOf(int i);
// Integer line of header and sort information files: each value as a sign
// position (blank or "-"), the digits and one blank.
std::string IntegerLine(const std::vector<int>& values);
// Reads the integers of a line separated by any blanks or commas; false when
// the line holds anything else.
bool ParseIntegerLine(std::string_view line, std::vector<int>& values);
// name blank-padded or cut to 12 characters.
std::string FieldName12(std::string_view name);

// Names of the three files from a base name (with or without a path).
std::string HeaderPathOf(const std::string& base);
std::string DataPathOf(const std::string& base);
std::string IndexPathOf(const std::string& base);
// A name given with one of the three extensions (any case) without it.
std::string DatabaseBaseOf(const std::string& name);
// Whether name is one of the three files of the database base: the same file
// on disk (device and inode), however it is spelt, cased or linked.
bool IsFileOfDatabase(const std::string& name, const std::string& base);
// The same for the open database of the common area (its data and index
// file names and the header beside the data file).
bool IsFileOfCurrentDatabase(const std::string& name);

// Index record pointer, both widths. P = 2: signed 16-bit, low byte first,
// the record number rounded (half to even); a value outside -32768..32767
// throws SuiteError(errBadFormat) rather than wrap. Otherwise a 4-byte MBF
// single.
double DecodePointer(const char* bytes, int width);
void EncodePointer(double recordNumber, char* bytes, int width);
// The record number a pointer names: |pointer| rounded.
int64_t PointerRecord(double pointer);

// Key parts, exactly keyWidth characters (cut or blank-padded). Numeric types
// (type >= typeNumeric) are left-justified unless all blank. The import rule
// upper-cases a-z of the other types and keeps "~"; the sort rule upper-cases
// a-z and turns "~" into a blank in every type.
std::string KeyPartImport(std::string_view content, int type, int keyWidth, int typeNumeric = 5);
std::string KeyPartSort(std::string_view content, int type, int keyWidth, int typeNumeric = 5);
// The same into out[0..keyWidth).
void KeyPartInto(std::string_view content, int type, int keyWidth, int typeNumeric, bool sortRule, char* out);

// True when a record starting with c counts as deleted.
inline bool IsDeletedMark(char c, int deleteMark = 254) {
    return c == kTildeMark || static_cast<unsigned char>(c) == deleteMark;
}

// A data file of fixed-length records with its buffer.
class DataFile {
public:
    // wholeRecords false: a file ending in part of a record is taken (the
    // part is not read), for a database another program is writing.
    void Open(const std::string& path, const DbLayout& layout, plat::RecordFile::Mode mode,
              bool wholeRecords = true);
    // The buffer alone (blank, status carriage return), for building records
    // in memory; Open does this too.
    void Bind(const DbLayout& layout);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    // false when record n lies beyond the end of the file.
    bool Read(int64_t n);
    void Write(int64_t n);
    void WriteNext();  // the record after the last one read or written
    std::string& Buffer() { return buffer_; }
    const std::string& Buffer() const { return buffer_; }
    std::string_view Field(int i) const;
    void SetField(int i, std::string_view value);  // cut or blank-padded
    // Right-justified: blank-padded on the left, cut to the length.
    void SetFieldRight(int i, std::string_view value);
    char Status() const { return buffer_.back(); }
    void SetStatus(char c) { buffer_.back() = c; }
    bool IsDeleted(int deleteMark = 254) const;
    bool IsEndOfData() const;
    // Blanks the buffer with the status byte carriage return.
    void Clear();
    int64_t RecordsInFile() { return file_.RecordCount(); }
    // A hint that record n is read soon (see RecordFile::Prefetch).
    void Prefetch(int64_t n) const { file_.Prefetch(n); }
    bool ReadsScattered() const { return file_.ReadsScattered(); }
    plat::RecordFile& File() { return file_; }
    const DbLayout& Layout() const { return *layout_; }

private:
    plat::RecordFile file_;
    const DbLayout* layout_ = nullptr;
    std::string buffer_;
    int64_t last_ = 0;
};

// An index file of fixed-length entries with its buffer.
class IndexFile {
public:
    // wholeRecords false: a file ending in part of a record is taken (the
    // part is not read), for a database another program is writing.
    void Open(const std::string& path, const DbLayout& layout, plat::RecordFile::Mode mode,
              bool wholeRecords = true);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    // false when entry k lies beyond the end of the file (the buffer then
    // holds blanks and pointer 0).
    bool Read(int64_t k);
    void Write(int64_t k);
    std::string& Buffer() { return buffer_; }
    const std::string& Buffer() const { return buffer_; }
    std::string_view KeyPart(int i) const;
    void SetKeyPart(int i, std::string_view value);  // cut or blank-padded
    // The key parts of all fields together (the entry without its pointer).
    std::string_view Key() const;
    std::string_view PointerBytes() const;
    double Pointer() const;
    void SetPointer(double recordNumber);
    bool IsDeleted() const { return Pointer() < 0; }
    // The pointer of entry k without reading it, for looking ahead; false
    // when the file cannot show it that way (a hint only: see RecordFile::Peek).
    bool PeekPointer(int64_t k, double& pointer) const;
    int64_t EntriesInFile() { return file_.RecordCount(); }
    plat::RecordFile& File() { return file_; }

private:
    plat::RecordFile file_;
    const DbLayout* layout_ = nullptr;
    std::string buffer_;
};

// Builds index entry key parts (import rule) for the record in data and
// stores pointer n.
void BuildIndexEntryImport(const DataFile& data, IndexFile& index, double n, int typeNumeric = 5);
// The key parts of the record in data by the sort rule, KeyLength() bytes;
// when the record is deleted the first byte becomes the deletion mark.
void BuildIndexKeySort(const DataFile& data, std::string& key, int deleteMark = 254, int typeNumeric = 5);
// The same from a record's bytes into key[0..KeyLength()); true when the
// record is deleted.
bool BuildIndexKeySort(const DbLayout& layout, const char* record, char* key, int deleteMark = 254,
                       int typeNumeric = 5);

// Appends without counting: the status byte becomes carriage return, the
// record in data is written as record count + 1 and its entry (import rule,
// pointer count + 1) as entry count + 1. The caller then raises its count.
void AppendRecordTo(DataFile& data, IndexFile& index, int64_t count, int typeNumeric = 5);
// The end-of-data record ("\", blanks, carriage return) as record count + 1.
void WriteEndOfDataTo(DataFile& data, int64_t count);

// Walk of another database's data file without its index (the walk in
// index order is RecordWalk, common/db/records.h): advances n to the next record
// that is not deleted and reads it into data; false at the end of the file
// or at the end-of-data record. Start with n = 0.
bool NextInDataFile(DataFile& data, int64_t& n, int deleteMark = 254);

// --- the open database of the common area ---
// Layout from the common area's field table (the running one, or c).
DbLayout LayoutFromCommonArea();
DbLayout LayoutFromCommonArea(const CommonArea& c);
// The most records a database with this pointer width holds: 32767 with
// 2-byte pointers; 2^24 with 4-byte ones (the whole numbers a single names
// exactly).
constexpr double MostRecords(int pointerWidth) { return pointerWidth == 2 ? 32767.0 : 16777216.0; }
// Throws SuiteError(errBadFormat, where + ...) unless count is a whole number
// from 0 to MostRecords(pointerWidth).
void CheckRecordCount(double count, int pointerWidth, const std::string& where);
// The checks a program makes on a common area it takes over: the header
// checks on its field table (CheckLayout), record and entry lengths that
// match the fields, the record count (CheckRecordCount) and a last sort
// field within the fields. (The entry-screen places are kx-main's own.) Throws SuiteError(errBadFormat) naming the first
// fault; returns the layout.
DbLayout CheckCommonAreaDatabase(const CommonArea& c);
// Fills the common area's field table, fieldCount, dataRecordLength,
// indexRecordLength and indexPointerWidth from a layout.
void LayoutToCommonArea(const DbLayout& layout);

// The current database's files, opened from ca.dataFileName / ca.indexFileName
// with ca.dataRecordLength / ca.indexRecordLength, which must agree with the
// field table (a clear SuiteError(errBadFormat) otherwise). A missing file
// gives SuiteError(errFileNotFound, name + " not found").
struct OpenDatabase {
    DbLayout layout;
    DataFile data;
    IndexFile index;
};
extern OpenDatabase db;
void OpenDatabaseFiles(plat::RecordFile::Mode mode = plat::RecordFile::ReadWrite);
void CloseDatabaseFiles();
// Record n into db.data and the common area's fieldBuffer / recordStatusBuffer.
bool ReadRecord(int64_t n);
// fieldBuffer / recordStatusBuffer of the common area into record n (an
// empty status buffer writes carriage return).
void WriteRecord(int64_t n);
// Entry k into db.index and indexKeyBuffer / indexPointerBuffer; returns the pointer.
double ReadEntry(int64_t k);
// indexKeyBuffer / indexPointerBuffer into entry k.
void WriteEntry(int64_t k);
// The record pointer into indexPointerBuffer, encoded for indexPointerWidth.
void SetEntryPointer(double recordNumber);
// db.data's buffer into fieldBuffer / recordStatusBuffer, and the reverse.
void RecordToCommonArea();
void RecordFromCommonArea();
// db.index's buffer into indexKeyBuffer / indexPointerBuffer; returns the pointer.
double EntryToCommonArea();
// Append (import): fieldBuffer as record recordCount + 1 with its entry,
// then recordCount + 1. After the last one the caller writes the
// end-of-data record with WriteEndOfData (at recordCount + 1).
void AppendRecord();
void WriteEndOfData();

// Counts the records of a data file: the records before the end-of-data
// record, or all of them when it has none. Deleted records count. The
// end-of-data record is looked for where it is expected, without reading the
// whole file: after indexEntries records (the index's entry count; -1 when
// unknown), then among the last 512 records. Only when neither holds it is
// the file read from the start (records may follow the end-of-data record);
// with reach LastRecords it is not, and every record in the file counts.
// The records read pass through data's buffer.
enum class CountReach { WholeFile, LastRecords };
int64_t CountRecords(DataFile& data, int64_t indexEntries = -1, CountReach reach = CountReach::WholeFile);
// The same for the data file at dataPath, opened and closed for it.
int64_t CountRecords(const std::string& dataPath, const DbLayout& layout, int64_t indexEntries = -1,
                     bool wholeRecords = true);
// The record count of a database's files: its data file counted with the
// index's whole entries as the expected place.
int64_t CountDatabaseRecords(const std::string& dataPath, const std::string& indexPath, const DbLayout& layout,
                             bool wholeRecords = true);

}  // namespace kx
