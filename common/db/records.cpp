#include "common/db/records.h"

#include <algorithm>
#include <string>

#include "platform/errors.h"

namespace kx {

RecordWalk::RecordWalk(DataFile& data, IndexFile* index, int64_t recordCount, const WalkOptions& options)
    : data_(data), index_(index), recordCount_(recordCount), options_(options) {
    if (options_.first < 1) options_.first = 1;
    last_ = options_.last < 0 ? recordCount_ : std::min(options_.last, recordCount_);
    position_ = options_.first - 1;
    if (options_.order == WalkOrder::Index && index_ == nullptr)
        KX_THROW(errDeviceIO, "a walk in index order needs the index file");
}

WalkStep RecordWalk::Next() {
    if (ended_ || position_ >= last_) {
        ended_ = true;
        return WalkStep::End;
    }
    ++position_;
    WalkStep step;
    try {
        step = Visit();
    } catch (const SuiteError&) {
        // A failed read leaves the walk on this entry, so that a retry reads
        // it again instead of going on with the next one.
        --position_;
        throw;
    }
    if (step == WalkStep::End) {
        --position_;
        ended_ = true;
    }
    return step;
}

bool RecordWalk::NextSelected() {
    for (;;) {
        switch (Next()) {
            case WalkStep::End:
                return false;
            case WalkStep::Selected:
                return true;
            case WalkStep::Skipped:
                break;
        }
    }
}

WalkStep RecordWalk::Visit() {
    record_ = 0;
    WalkSelection* sel = options_.selection;
    if (options_.order == WalkOrder::Index) {
        // Over a sorted index the records lie all over the data file: asking
        // for one some entries ahead hides the wait for memory. Not while the
        // key parts reject entry after entry: those records are never read.
        constexpr int64_t kAhead = 16;
        double ahead;
        if (recordReadLast_ && data_.ReadsScattered() && position_ + kAhead <= last_ &&
            index_->PeekPointer(position_ + kAhead, ahead) && ahead >= 1 && ahead <= double(recordCount_))
            data_.Prefetch(PointerRecord(ahead));
        recordReadLast_ = false;
        if (!index_->Read(position_)) return WalkStep::End;  // the index ends early
        const double pointer = index_->Pointer();
        if (pointer < 1 || pointer > double(recordCount_)) return WalkStep::Skipped;
        record_ = PointerRecord(pointer);
        if (sel && sel->TestEntry(*index_, record_) == StageVerdict::Reject) return WalkStep::Skipped;
        recordReadLast_ = true;
    } else {
        record_ = position_;
    }
    if (!data_.Read(record_)) {
        const std::string& dataPath = data_.File().Path();
        if (options_.order == WalkOrder::Index)
            KX_THROW(errBadFormat, index_->File().Path() + ": entry " + std::to_string(position_) + " names record " +
                                       std::to_string(record_) + ", which is not in " + dataPath);
        KX_THROW(errBadFormat, dataPath + ": record " + std::to_string(record_) + " of " +
                                   std::to_string(recordCount_) + " is not in the file");
    }
    if (options_.skipDeletedRecords && data_.IsDeleted(options_.deleteMark)) return WalkStep::Skipped;
    if (sel && !sel->TestRecord(data_, record_)) return WalkStep::Skipped;
    return WalkStep::Selected;
}

}  // namespace kx
