/*
 * Copies the selected records of an open database, in index order, to an export file, a stream or
 * a cloned database. The caller runs Open, then Step until it returns false, with Flush whenever
 * FlushDue says so, and last Finish. Step gathers formatted bytes in out_ and Flush passes them
 * on. New files are built at the paths of ReplacementFile objects and take their final names in
 * Finish. The destructor calls Abandon, so a run given up half-way discards them.
 */
#include "exchange/exportrun.h"

#include <algorithm>

#include "formula/selection.h"
#include "platform/errors.h"

namespace kx::exch {

namespace {
constexpr size_t kFlushBytes = 1 << 16;
}

// The job and the database are held by reference and must outlive the run. values_ gets one place
// per slot here and is reused for every record.
ExportRun::ExportRun(const ExportJob& job, OpenDatabase& db, int64_t recordCount)
    : job_(job), db_(db), recordCount_(recordCount), writer_(job.target, job.layout, job.answers, job.typeNumeric, job.typeDate) {
    values_.resize(size_t(job.layout.Count()));
}

ExportRun::~ExportRun() { Abandon(); }

void ExportRun::Open() {
    WalkOptions opts;
    opts.order = WalkOrder::Index;
    opts.skipDeletedRecords = true;
    opts.deleteMark = 254;
    if (job_.selection) {
        // Kept in a member because the walk options hold a bare pointer to it, and the walk goes
        // on after Open returns.
        selection_ = std::make_unique<FormulaSelection>(*job_.selection);
        opts.selection = selection_.get();
    }
    walk_ = std::make_unique<RecordWalk>(db_.data, &db_.index, recordCount_, opts);

    // The lock comes before any output is begun, so a clone target in use elsewhere stops the run
    // with nothing made.
    if (job_.target == Target::Clone) targetLock_.ForWriting(DatabaseBaseOf(job_.outputName));
    if (!job_.stream) {
        outFile_.Begin(job_.outputName);
        out_file_.Open(outFile_.Path(), plat::ByteFile::Create);
    }
    if (job_.target == Target::Clone) {
        newLayout_.fields = CloneFields(job_.layout);
        newLayout_.pointerWidth = job_.pointerWidth;
        newLayout_.Compute();
        CheckLayout(newLayout_);
        newRecord_.Bind(newLayout_);
        indexFile_.Begin(job_.indexName);
        newIndex_.Open(indexFile_.Path(), newLayout_, plat::RecordFile::Create);
        headerFile_.Begin(job_.headerName);
    }
    writer_.Begin(double(recordCount_), db_.layout, out_);
    Flush();
}

void ExportRun::Flush() {
    if (out_.empty()) return;
    if (job_.stream)
        job_.stream(out_.data(), out_.size());
    else
        out_file_.AppendData(out_.data(), out_.size());
    out_.clear();
}

// True means that the walk goes on, not that a record was written: skipped entries return true
// too. Written() tells how many were selected.
bool ExportRun::Step() {
    if (ended_) return false;
    switch (walk_->Next()) {
        case WalkStep::End:
            ended_ = true;
            return false;
        case WalkStep::Skipped:
            return true;
        case WalkStep::Selected:
            WriteSelected();
            return true;
    }
    return true;
}

void ExportRun::WriteSelected() {
    const auto& slots = job_.layout.slots;
    // These are views, not copies, so the record must be formatted before the walk moves on. New
    // slots have no source field and get an empty view.
    for (size_t i = 0; i < slots.size(); ++i)
        values_[i] = slots[i].IsNew() ? std::string_view() : db_.data.Field(slots[i].source);
    // out_ may still hold earlier records that were not flushed; the clone's record is the part
    // from start on.
    const size_t start = out_.size();
    writer_.Record(values_, written_, out_);
    // Every clone gets its entries: a data file beside an empty index is a
    // database that no program of the suite opens.
    if (job_.target == Target::Clone) {
        newRecord_.Buffer().assign(out_, start, std::string::npos);
        BuildIndexEntryImport(newRecord_, newIndex_, double(written_ + 1), job_.typeNumeric);
        newIndex_.Write(written_ + 1);
    }
    ++written_;
}

bool ExportRun::FlushDue() const { return out_.size() >= kFlushBytes; }

void ExportRun::Finish() {
    if (job_.target == Target::Clone) {
        newRecord_.Clear();
        newRecord_.SetField(1, std::string(1, kEndOfDataMark));
        out_.append(newRecord_.Buffer());
    }
    writer_.End(out_);
    Flush();
    if (job_.stream) return;
    out_file_.Close();
    if (job_.target == Target::Clone) {
        newIndex_.Close();
        // The header is written from the finished layout once data and index are closed, so all
        // three files are complete before CommitAll.
        WriteHeader(headerFile_.Path(), newLayout_);
        // Onto an existing database the old files are kept under the
        // journal (a kill leaves the old three or the new three, undo puts
        // them back); a new name has nothing to keep.
        const std::vector<std::string> files = {job_.headerName, job_.outputName, job_.indexName};
        if (std::any_of(files.begin(), files.end(), [](const std::string& f) { return plat::FileExists(f); })) {
            journal_.Begin(DatabaseBaseOf(job_.outputName), ChangeKind::Clone, nullptr, nullptr);
            journal_.KeepFiles(files);
        }
        plat::ReplacementFile::CommitAll({&headerFile_, &outFile_, &indexFile_});
        journal_.Complete(written_);
        targetLock_.Release();
        return;
    }
    outFile_.Commit();
}

// Files are closed before they are discarded, and each close has its own try so that one failure
// does not stop the rest. The lock goes last, after the roll-back has dealt with the old files.
void ExportRun::Abandon() noexcept {
    try {
        if (out_file_.IsOpen()) out_file_.Close();
    } catch (...) {
    }
    try {
        if (newIndex_.IsOpen()) newIndex_.Close();
    } catch (...) {
    }
    outFile_.Discard();
    indexFile_.Discard();
    headerFile_.Discard();
    try {
        journal_.Rollback();
    } catch (...) {
        journal_.Abandon();  // the next open rolls it back
    }
    targetLock_.Release();
}

}  // namespace kx::exch
