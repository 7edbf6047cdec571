// The writes of a deletion or a replacement.
//
// Every change goes to its files at once (the write buffers are flushed
// after each record), and of its two writes the one that every reader sees
// first goes first:
// - A deletion writes the index entry with the negative pointer before it
//   marks the data record. Cut short between the two, every walk skips the
//   entry and the record is still whole; only the sort, which rebuilds the
//   entries from the records, brings it back as it was. Marking the record
//   first would leave a live entry naming a marked record, which the walks
//   that test only the pointer (the report, the export, this program's own
//   walks) would take for a live record.
// - A replacement writes the data record before the index entry. Cut short
//   between the two, the record is whole as changed and only its entry's key
//   parts lag behind it; the sort repairs them from the record.
#include "common/common_area.h"
#include "search/csrch.h"

namespace kx::csrch {

namespace {

void ReadRecord(DataFile& data, int64_t record) {
    if (!data.Read(record))
        KX_THROW(errBadFormat, data.File().Path() + ": record " + std::to_string(record) + " is not in the file");
}

void MarkDeleted(DataFile& data) { data.Buffer()[0] = char(ca.deleteMark); }

// The entry at position keeps its key parts and points back negatively, then
// the record gets its mark.
void DeleteEntryThenRecord(DataFile& data, IndexFile& index, int64_t position, int64_t record) {
    index.Read(position);
    index.SetPointer(-double(record));
    index.Write(position);
    index.File().Flush();
    ReadRecord(data, record);
    MarkDeleted(data);
    data.Write(record);
    data.File().Flush();
}

}  // namespace

void DeleteCurrentRecord(int64_t position, int64_t record) {
    ReadRecord(db.data, record);
    BuildIndexEntryImport(db.data, db.index, -double(record), ca.typeNumeric);
    db.index.Write(position);
    db.index.File().Flush();
    MarkDeleted(db.data);
    db.data.Write(record);
    db.data.File().Flush();
}

void DeleteSecondRecord(int64_t position, int64_t record) {
    SecondDatabase& s = srch.second;
    if (!s.writable) {
        s.data.Close();
        s.index.Close();
        s.data.Open(DataPathOf(s.base), s.layout, plat::RecordFile::ReadWrite);
        s.index.Open(IndexPathOf(s.base), s.layout, plat::RecordFile::ReadWrite);
        s.writable = true;
    }
    DeleteEntryThenRecord(s.data, s.index, position, record);
}

void DeleteSelectedRecord(int64_t position, int64_t record) { DeleteEntryThenRecord(db.data, db.index, position, record); }

void WriteReplacedRecord(int64_t position, int64_t record) {
    RecordFromCommonArea();
    db.data.Write(record);
    db.data.File().Flush();
    BuildIndexEntryImport(db.data, db.index, double(record), ca.typeNumeric);
    db.index.Write(position);
    db.index.File().Flush();
}

}  // namespace kx::csrch
