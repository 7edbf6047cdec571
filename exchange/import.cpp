#include "exchange/import.h"

#include <algorithm>

#include "common/allsubs.h"
#include "platform/errors.h"
#include "common/dbjournal.h"

namespace kx::exch {

namespace {

// The text forms: a record whose first field would start with "\" would
// read as the end of the data, and is skipped.
class TextSource : public ImportSource {
public:
    TextSource(const ImportOptions& o, ByteInput& in, const DbLayout& layout)
        : o_(o), layout_(layout), fieldCount_(layout.FieldCount()),
          mail_(in, o.separator, layout.FieldCount()), wp_(in, layout.FieldCount()),
          dif_(in, layout.FieldCount()), sdf_(in, Lengths(layout)) {}

    bool ReadDifHeader() { return dif_.ReadHeader(); }

    SourceStep Next(DataFile& target) override {
        mark_ = false;
        bool got = false;
        switch (o_.kind) {
            case ImportKind::Regular:
            case ImportKind::Special: got = mail_.Next(values_); break;
            case ImportKind::WordPerfect: got = wp_.Next(values_); break;
            case ImportKind::Dif: got = dif_.Next(values_); break;
            case ImportKind::TextEditor: got = sdf_.Next(values_); break;
            default: break;
        }
        if (!got) return SourceStep::End;
        target.Clear();
        for (int f = 1; f <= fieldCount_; ++f) {
            const FieldDef& def = layout_.fields[size_t(f)];
            if (f > int(values_.size())) continue;  // blank
            const std::string& v = values_[size_t(f - 1)];
            switch (o_.kind) {
                case ImportKind::Regular:
                case ImportKind::Special:
                    if (def.type >= o_.typeNumeric)
                        target.SetFieldRight(f, TrimBlanks(v));
                    else
                        target.SetField(f, TrimBlanks(v));
                    break;
                case ImportKind::WordPerfect:
                    if (def.type >= o_.typeNumeric)
                        target.SetField(f, StoreValue(PlainNumberText(v), def.length, def.type, def.decimals,
                                                      o_.typeNumeric));
                    else
                        target.SetField(f, StoreValue(v, def.length, def.type, def.decimals, o_.typeNumeric));
                    break;
                case ImportKind::Dif:
                    target.SetField(f, StoreValue(v, def.length, def.type, def.decimals, o_.typeNumeric));
                    break;
                default:
                    target.SetField(f, v);
                    break;
            }
        }
        if (fieldCount_ >= 1 && !target.Field(1).empty() && target.Field(1)[0] == kEndOfDataMark) {
            mark_ = true;
            return SourceStep::Skipped;
        }
        return SourceStep::Record;
    }

private:
    static std::vector<int> Lengths(const DbLayout& l) {
        std::vector<int> v;
        for (int f = 1; f <= l.FieldCount(); ++f) v.push_back(l.fields[size_t(f)].length);
        return v;
    }
    ImportOptions o_;
    const DbLayout& layout_;
    int fieldCount_;
    MailMergeReader mail_;
    WordPerfectReader wp_;
    DifReader dif_;
    SdfReader sdf_;
    std::vector<std::string> values_;
};

// Fixed-length records laid out like the open database's, without the
// status byte. A record starting with "\" is the other file's end.
class FixedSource : public ImportSource {
public:
    FixedSource(const ImportOptions& o, ByteInput& in, const DbLayout& layout)
        : o_(o), reader_(in, layout.dataRecordLength - 1) {}

    SourceStep Next(DataFile& target) override {
        mark_ = false;
        if (ended_ || !reader_.Next(record_)) return SourceStep::End;
        if (!record_.empty() && record_[0] == kEndOfDataMark) {
            ended_ = true;
            return SourceStep::End;
        }
        if (!record_.empty() && IsDeletedMark(record_[0], o_.deleteMark)) return SourceStep::Skipped;
        std::string& buf = target.Buffer();
        std::copy(record_.begin(), record_.end(), buf.begin());
        target.SetStatus(kStatusByte);
        return SourceStep::Record;
    }

private:
    ImportOptions o_;
    FixedReader reader_;
    std::string record_;
    bool ended_ = false;
};

class AppendSource : public ImportSource {
public:
    AppendSource(const std::string& dataPath, const DbLayout& other, const DbLayout& layout, int deleteMark)
        : other_(other), layout_(layout), deleteMark_(deleteMark) {
        in_.OpenFile(dataPath);
        reader_ = std::make_unique<FixedReader>(in_, other_.dataRecordLength);
        common_ = std::min(other_.FieldCount(), layout_.FieldCount());
    }

    SourceStep Next(DataFile& target) override {
        mark_ = false;
        if (ended_ || !reader_->Next(record_)) return SourceStep::End;
        if (record_[0] == kEndOfDataMark) {
            ended_ = true;
            return SourceStep::End;
        }
        if (IsDeletedMark(record_[0], deleteMark_)) return SourceStep::Skipped;
        target.Clear();
        for (int f = 1; f <= common_; ++f)
            target.SetField(f, std::string_view(record_).substr(size_t(other_.fieldOffset[size_t(f)]),
                                                                size_t(other_.fields[size_t(f)].length)));
        return SourceStep::Record;
    }

private:
    DbLayout other_;
    const DbLayout& layout_;
    int deleteMark_;
    ByteInput in_;
    std::unique_ptr<FixedReader> reader_;
    std::string record_;
    int common_ = 0;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<ImportSource> MakeSource(const ImportOptions& o, ByteInput& in, const DbLayout& layout,
                                         bool* difHeaderMissing) {
    if (difHeaderMissing) *difHeaderMissing = false;
    if (o.kind == ImportKind::Fixed) return std::make_unique<FixedSource>(o, in, layout);
    auto s = std::make_unique<TextSource>(o, in, layout);
    if (o.kind == ImportKind::Dif && !s->ReadDifHeader()) {
        if (difHeaderMissing) *difHeaderMissing = true;
        return nullptr;
    }
    return s;
}

std::unique_ptr<ImportSource> MakeAppendSource(const std::string& dataPath, const DbLayout& other,
                                               const DbLayout& layout, int deleteMark) {
    return std::make_unique<AppendSource>(dataPath, other, layout, deleteMark);
}

void AddImportedRecord(OpenDatabase& db, int64_t count, int typeNumeric) {
    AppendRecordTo(db.data, db.index, count, typeNumeric);
}

namespace {

constexpr int64_t kCheckpoint = 4096;

// Before-images of what an append overwrites: the end-of-data record, and
// anything an old file held beyond it.
void ProtectAppend(OpenDatabase& db, ChangeJournal* journal, int64_t n) {
    if (!journal) return;
    journal->Protect(db.data.File(), n);
    journal->Protect(db.index.File(), n);
}

}  // namespace

namespace {

// The records of one file known to be on the disk, absolute numbers.
struct Landed {
    int64_t known;     // after the last flush that succeeded
    int64_t oldWhole;  // whole records the file held before the run
};

void FlushInto(plat::RecordFile& f, Landed& landed, int64_t count) {
    f.Flush();
    landed.known = count;
}

// The file's length is what reached the disk (after a failed flush it is
// read from the system again); past the old length it is this run's
// records, written in order from the first.
int64_t LandedIn(plat::RecordFile& f, const Landed& landed, int64_t count) {
    try {
        f.Flush();
    } catch (...) {
    }
    const int64_t n = f.RecordCount();
    return std::min(n > landed.oldWhole ? std::max(landed.known, n) : landed.known, count);
}

}  // namespace

int64_t KeepWhatLanded(OpenDatabase& db, int64_t start, int64_t count, ChangeJournal* journal, int64_t knownData,
                       int64_t knownIndex, int64_t oldData, int64_t oldIndex) noexcept {
    try {
        if (journal) journal->CommitImages();
    } catch (...) {
        // Nothing of the batch may land without its images.
        db.data.File().DropHeldWrites();
        db.index.File().DropHeldWrites();
    }
    int64_t kept = start;
    try {
        kept = std::min(LandedIn(db.data.File(), Landed{knownData, oldData}, count),
                        LandedIn(db.index.File(), Landed{knownIndex, oldIndex}, count));
    } catch (...) {
    }
    db.data.File().DropHeldWrites();
    db.index.File().DropHeldWrites();
    kept = std::max(kept, start);
    // The end-of-data record right after the last whole record, the files
    // ending there; on a disk too full for it, one record gives up its
    // place. (A failure has one more try at the same place first.)
    for (int attempt = 0; kept >= start; ++attempt) {
        if (attempt >= 2) --kept;
        if (kept < start) break;
        try {
            db.data.File().Truncate(kept);
            db.index.File().Truncate(kept);
            ProtectAppend(db, journal, kept + 1);
            WriteEndOfDataTo(db.data, kept);
            if (journal)
                journal->Complete(kept - start);
            else
                db.data.File().Flush();
            return kept;
        } catch (...) {
            db.data.File().DropHeldWrites();
        }
    }
    try {
        if (journal) journal->Rollback();
    } catch (...) {
    }
    return start;
}

ImportResult RunImportSource(OpenDatabase& db, ImportSource& source, ImportKind kind, int64_t& count,
                             const ImportHooks& hooks, int typeNumeric, ChangeJournal* journal) {
    ImportResult r;
    const int64_t start = count;
    int64_t sinceCheckpoint = 0;
    Landed data{start, db.data.File().RecordCount()}, index{start, db.index.File().RecordCount()};
    const bool countFirst = CountsBeforePause(kind);
    const bool readCountsSkips = kind == ImportKind::Fixed || kind == ImportKind::Append;
    const double most = MostRecords(db.layout.pointerWidth);
    auto counted = [&] {
        ++count;
        ++r.read;
        if (hooks.counted) hooks.counted(r.read, count);
    };
    try {
        for (;;) {
            if (double(count) >= most) {
                // Records past the pointers' reach would be lost: stop
                // with every record that fits.
                r.full = true;
                break;
            }
            const SourceStep step = source.Next(db.data);
            if (step == SourceStep::End) break;
            if (step == SourceStep::Skipped) {
                if (source.LastSkipWasMark()) ++r.skipped;
                if (readCountsSkips) ++r.read;
                continue;
            }
            ProtectAppend(db, journal, count + 1);
            AddImportedRecord(db, count, typeNumeric);
            if (countFirst) counted();
            if (hooks.cancelled && hooks.cancelled()) {
                r.cancelled = true;
                break;
            }
            if (!countFirst) counted();
            if (++sinceCheckpoint >= kCheckpoint) {
                if (journal) journal->CommitImages();
                FlushInto(db.data.File(), data, count);
                FlushInto(db.index.File(), index, count);
                sinceCheckpoint = 0;
            }
        }
        ProtectAppend(db, journal, count + 1);
        WriteEndOfDataTo(db.data, count);
        if (journal) {
            journal->Complete(count - start);
        } else {
            db.data.File().Flush();
            db.index.File().Flush();
        }
    } catch (...) {
        count = KeepWhatLanded(db, start, count, journal, data.known, index.known, data.oldWhole, index.oldWhole);
        throw;
    }
    return r;
}

std::vector<LayoutCheck> CompareLayouts(const DbLayout& cur, const DbLayout& other) {
    std::vector<LayoutCheck> out;
    const int n = std::min(cur.FieldCount(), other.FieldCount());
    auto firstMismatch = [&](auto differs) {
        for (int f = 1; f <= n; ++f)
            if (differs(cur.fields[size_t(f)], other.fields[size_t(f)])) return true;
        return false;
    };
    if (cur.FieldCount() != other.FieldCount()) out.push_back({3, "Field counts differ", true});
    if (firstMismatch([](const FieldDef& a, const FieldDef& b) { return a.length != b.length; }))
        out.push_back({6, "Field lengths don't match", false});
    if (firstMismatch([](const FieldDef& a, const FieldDef& b) { return FieldName12(a.name) != FieldName12(b.name); }))
        out.push_back({9, "Field names don't match", true});
    if (firstMismatch([](const FieldDef& a, const FieldDef& b) { return a.type != b.type; }))
        out.push_back({12, "Field types don't match", true});
    if (firstMismatch([](const FieldDef& a, const FieldDef& b) { return a.formula != b.formula; }))
        out.push_back({15, "Calculated fields don't match", true});
    return out;
}

}  // namespace kx::exch
