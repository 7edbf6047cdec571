// The writes of a deletion or a replacement, and the run that holds them.
//
// A run that may change a database holds its lock from the first write to
// the last and writes through its journal: before each write the record's
// and the entry's bytes as they were are saved, the writes wait in memory
// and go out a batch at a time, after the batch's before-images are on the
// disk. A run cut short is rolled back whole (here after a failure, or by
// the next program to open the database after a kill), and the run's list
// file is dropped with it, so the list never names a change the database
// lacks.
#include <chrono>
#include <memory>

#include "common/suite/common_area.h"
#include "common/db/dbjournal.h"
#include "platform/errors.h"
#include "search/csrch.h"

namespace kx::csrch {

namespace {

// The databases the running run holds.
struct Held {
    DatabaseLock lock, secondLock;
    ChangeJournal journal, secondJournal;
    int64_t changed = 0;  // records the run changed, both databases
};
Held* held = nullptr;

void ReadRecord(DataFile& data, int64_t record) {
    if (!data.Read(record))
        KX_THROW(errBadFormat, data.File().Path() + ": record " + std::to_string(record) + " is not in the file");
}

void MarkDeleted(DataFile& data) { data.Buffer()[0] = char(ca.deleteMark); }

ChangeJournal* JournalOf(DataFile& data) {
    if (!held) return nullptr;
    if (&data == &db.data) return &held->journal;
    if (&data == &srch.second.data) return &held->secondJournal;
    return nullptr;
}

// Each write saves first the bytes it changes: a deletion changes the
// status byte and the entry's pointer, a replacement some fields.
void WriteRecord(ChangeJournal* j, DataFile& data, int64_t record) {
    if (j) j->Protect(data.File(), record, data.Buffer().data());
    data.Write(record);
}
void WriteEntry(ChangeJournal* j, IndexFile& index, int64_t position) {
    if (j) j->Protect(index.File(), position, index.Buffer().data());
    index.Write(position);
}

void Changed(DataFile& data) {
    ChangeJournal* j = JournalOf(data);
    if (!j) return;
    ++held->changed;
    if (j->BatchFull()) j->CommitBatch();
}

// The entry at position keeps its key parts and points back negatively, and
// the record gets its mark.
void DeleteEntryAndRecord(DataFile& data, IndexFile& index, int64_t position, int64_t record) {
    ChangeJournal* j = JournalOf(data);
    index.Read(position);
    index.SetPointer(-double(record));
    WriteEntry(j, index, position);
    ReadRecord(data, record);
    MarkDeleted(data);
    WriteRecord(j, data, record);
    Changed(data);
}

void Release(Held& h) noexcept {
    h.lock.Release();
    h.secondLock.Release();
}

}  // namespace

ChangeRun::ChangeRun(ChangeKind kind, bool writes, bool second) : kind_(kind), writes_(writes && !srch.dryRun) {
    writes = writes_;
    if (held) KX_THROW(errDeviceIO, "a change run is already under way");
    auto h = std::make_unique<Held>();
    try {
        BeginRunOnCurrentDatabase(h->lock, writes);
        if (second) {
            SecondDatabase& s = srch.second;
            if (writes)
                h->secondLock.ForWriting(s.base);
            else
                h->secondLock.ForReading(s.base);
            // Opened again under the lock: another program may have changed it.
            CloseSecondDatabase();
            OpenSecondDatabase(writes);
        }
        if (writes) {
            if (srch.outputKind == outputDisk && srch.listFile.IsOpen()) FlushOutput();
            // Two databases change as one: each journal names the other.
            JournalPartner first, other;
            if (second) {
                const uint64_t id = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
                first = {srch.second.base, id, false};
                other = {CurrentDatabaseBase(), id, true};
            }
            h->journal.Begin(CurrentDatabaseBase(), kind, &db.data.File(), &db.index.File(), second ? &first : nullptr);
            // The list is written beside its name until the run ends: a
            // roll-back cuts back what a kill left of it.
            if (srch.outputKind == outputDisk && srch.listFile.IsOpen())
                h->journal.SetListFile(plat::AbsoluteHostPath(srch.listTarget.Path()));
            if (second)
                h->secondJournal.Begin(srch.second.base, kind, &srch.second.data.File(), &srch.second.index.File(),
                                       &other);
            // The list is put in place before the run is marked complete:
            // the journal completed last takes the old list back.
            if (srch.outputKind == outputDisk && srch.listFile.IsOpen())
                (second ? h->secondJournal : h->journal).KeepFiles({srch.listFileName});
        }
    } catch (...) {
        h->journal.Abandon();
        h->secondJournal.Abandon();
        Release(*h);
        throw;
    }
    held = h.release();
}

void ChangeRun::Done(const std::vector<std::string>& lastLines) {
    if (!held) return;
    Held& h = *held;
    if (writes_) {
        if (srch.outputKind == outputDisk && srch.listFile.IsOpen()) {
            for (const std::string& line : lastLines) srch.listFile.WriteLine(line);
            CloseListFile();
        }
        // The first journal's marking completes the pair.
        h.secondJournal.Prepare(h.changed);
        h.journal.Complete(h.changed);
        h.secondJournal.Complete(h.changed);
    }
    Release(h);
    delete held;
    held = nullptr;
}

ChangeRun::~ChangeRun() {
    if (!held) return;
    Held& h = *held;
    // Given up (a failure): the database as before the run, and the list of
    // the run dropped, the old one kept. The list goes first, so nothing of
    // it lands later.
    DiscardListFile();
    if (writes_) srch.changed = 0;
    for (ChangeJournal* j : {&h.journal, &h.secondJournal}) {
        try {
            j->Rollback();
        } catch (...) {
            // Left active on the disk: the next open rolls it back.
            j->Abandon();
        }
    }
    Release(h);
    delete held;
    held = nullptr;
}

void DeleteCurrentRecord(int64_t position, int64_t record) {
    if (srch.dryRun) return;
    ChangeJournal* j = JournalOf(db.data);
    ReadRecord(db.data, record);
    BuildIndexEntryImport(db.data, db.index, -double(record), ca.typeNumeric);
    WriteEntry(j, db.index, position);
    MarkDeleted(db.data);
    WriteRecord(j, db.data, record);
    Changed(db.data);
}

void DeleteSecondRecord(int64_t position, int64_t record) {
    if (srch.dryRun) return;
    SecondDatabase& s = srch.second;
    if (!s.writable) {
        // Without a run holding it (tests of the walk alone).
        CloseSecondDatabase();
        OpenSecondDatabase(true);
    }
    DeleteEntryAndRecord(s.data, s.index, position, record);
}

void DeleteSelectedRecord(int64_t position, int64_t record) {
    if (srch.dryRun) return;
    DeleteEntryAndRecord(db.data, db.index, position, record);
}

void WriteReplacedRecord(int64_t position, int64_t record) {
    if (srch.dryRun) return;
    ChangeJournal* j = JournalOf(db.data);
    RecordFromCommonArea();
    WriteRecord(j, db.data, record);
    // An entry whose key parts the replacement left alone is not written
    // (nor saved): most replacements change fields without key parts.
    db.index.Read(position);
    const std::string old = db.index.Buffer();
    BuildIndexEntryImport(db.data, db.index, double(record), ca.typeNumeric);
    if (db.index.Buffer() != old) WriteEntry(j, db.index, position);
    Changed(db.data);
}

}  // namespace kx::csrch
