#include "formula/selection.h"

#include "common/common_area.h"

namespace kx {

namespace {

// Enough for the distinct values of a few short key parts; beyond it the
// formula simply runs.
constexpr size_t kMaxKeptVerdicts = 4096;

}  // namespace

FormulaSelection::FormulaSelection(const Formula& f)
    : f_(f), used_(FieldsRead(f)), keepVerdicts_(IndexStageReadsOnlyKeyParts(f)) {}

StageVerdict FormulaSelection::TestEntry(const IndexFile& index, int64_t recordNumber) {
    ca.recordNumber = double(recordNumber);
    if (keepVerdicts_) {
        // A key part shorter than its field is never read by the index
        // stage, so its content is left out of the key.
        key_.clear();
        for (int i : used_) {
            const std::string_view part = index.KeyPart(i);
            if (ca.fieldKeyWidth[i] <= 0 || ca.fieldKeyWidth[i] < ca.fieldLength[i] ||
                int(part.size()) < ca.fieldLength[i]) {
                key_ += '\0';
                continue;
            }
            key_ += '\1';
            key_.append(part);
        }
        const auto kept = verdicts_.find(key_);
        if (kept != verdicts_.end()) {
            AfterEvaluation();
            return kept->second;
        }
    }
    for (int i : used_) ca.indexKeyBuffer[i].assign(index.KeyPart(i));
    StageVerdict verdict;
    switch (TestSelection(f_, FieldSource::IndexEntry, &message_)) {
        case Verdict::Reject:
            verdict = StageVerdict::Reject;
            break;
        case Verdict::Accept:
            verdict = StageVerdict::Accept;
            break;
        case Verdict::Undecided:
            verdict = StageVerdict::Undecided;
            break;
        default:
            throw SelectionError(message_);
    }
    if (keepVerdicts_ && verdicts_.size() < kMaxKeptVerdicts) verdicts_.emplace(key_, verdict);
    return verdict;
}

bool FormulaSelection::TestRecord(const DataFile& data, int64_t recordNumber) {
    ca.recordNumber = double(recordNumber);
    for (int i : used_) ca.fieldBuffer[i].assign(data.Field(i));
    const Verdict v = TestSelection(f_, FieldSource::Record, &message_);
    if (v == Verdict::Error) throw SelectionError(message_);
    return v == Verdict::Accept;
}

}  // namespace kx
