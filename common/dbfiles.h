// Database files: header (.HDR), data (.DTA) and index (.IDX).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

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
    // Recomputes offsets and lengths from fields and pointerWidth.
    void Compute();
};

// Header file. ReadHeader throws SuiteError(errBadFormat, "not in correct
// format") for a wrong signature or a file that ends early, and a clear
// SuiteError for other malformed contents.
DbLayout ReadHeader(const std::string& headerPath);
void WriteHeader(const std::string& headerPath, const std::vector<FieldDef>& fields1, int pointerWidth);
// Page counts of the entry screen for n fields (20 per page).
void PageCounts(int n, int out[6]);

// Names of the three files from a base name (with or without a path).
std::string HeaderPathOf(const std::string& base);
std::string DataPathOf(const std::string& base);
std::string IndexPathOf(const std::string& base);

// Index record pointer, both widths. P = 2: signed 16-bit, low byte first;
// otherwise a 4-byte MBF single.
double DecodePointer(const char* bytes, int width);
void EncodePointer(double recordNumber, char* bytes, int width);

// Key parts. The import rule keeps "~"; the sort rule turns it into a blank.
std::string KeyPartImport(std::string_view content, int type, int keyWidth, int typeNumeric = 5);
std::string KeyPartSort(std::string_view content, int type, int keyWidth, int typeNumeric = 5);

// A data file of fixed-length records with its buffer.
class DataFile {
public:
    void Open(const std::string& path, const DbLayout& layout, plat::RecordFile::Mode mode);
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
    bool IsDeleted(int deleteMark = 254) const;
    bool IsEndOfData() const;
    int64_t RecordsInFile() { return file_.RecordCount(); }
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
    void Open(const std::string& path, const DbLayout& layout, plat::RecordFile::Mode mode);
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    bool Read(int64_t k);
    void Write(int64_t k);
    std::string& Buffer() { return buffer_; }
    std::string_view KeyPart(int i) const;
    double Pointer() const;
    void SetPointer(double recordNumber);
    bool IsDeleted() const { return Pointer() < 0; }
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

// --- the open database of the common area ---
// Layout from the common area's field table.
DbLayout LayoutFromCommonArea();
// Fills the common area's field table from a layout.
void LayoutToCommonArea(const DbLayout& layout);

// The current database's files, opened from ca.dataFileName / ca.indexFileName
// with ca.dataRecordLength / ca.indexRecordLength.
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
// fieldBuffer / recordStatusBuffer of the common area into record n.
void WriteRecord(int64_t n);
// Entry k into db.index and indexKeyBuffer / indexPointerBuffer; returns the pointer.
double ReadEntry(int64_t k);
void WriteEntry(int64_t k);
// Append (import): record recordCount + 1 with its entry, then the end-of-data record.
void AppendRecord();
void WriteEndOfData();

// Counts the records of a data file: up to the end-of-data record or the
// end of the file.
int64_t CountRecords(const std::string& dataPath, const DbLayout& layout);

}  // namespace kx
