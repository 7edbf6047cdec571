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

void ReadCurrentRecord(int64_t record) {
    if (!db.data.Read(record))
        KX_THROW(errBadFormat, db.data.File().Path() + ": record " + std::to_string(record) + " is not in the file");
}

void MarkDeleted(DataFile& data) { data.Buffer()[0] = char(ca.deleteMark); }

}  // namespace

void DeleteCurrentRecord(int64_t position, int64_t record) {
    ReadCurrentRecord(record);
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
    s.index.Read(position);
    s.index.SetPointer(-double(record));
    s.index.Write(position);
    s.index.File().Flush();
    if (!s.data.Read(record))
        KX_THROW(errBadFormat, s.data.File().Path() + ": record " + std::to_string(record) + " is not in the file");
    MarkDeleted(s.data);
    s.data.Write(record);
    s.data.File().Flush();
}

void DeleteSelectedRecord(int64_t position, int64_t record) {
    db.index.Read(position);
    db.index.SetPointer(-double(record));
    db.index.Write(position);
    db.index.File().Flush();
    ReadCurrentRecord(record);
    MarkDeleted(db.data);
    db.data.Write(record);
    db.data.File().Flush();
}

void WriteReplacedRecord(int64_t position, int64_t record) {
    RecordFromCommonArea();
    db.data.Write(record);
    db.data.File().Flush();
    BuildIndexEntryImport(db.data, db.index, double(record), ca.typeNumeric);
    db.index.Write(position);
    db.index.File().Flush();
}

}  // namespace kx::csrch
