#include "formula/selection.h"

#include <cstdint>

#include "common/suite/common_area.h"

namespace kx {

namespace {

// Enough for the distinct values of a few short key parts; beyond it the
// formula simply runs.
constexpr size_t kMaxKeptVerdicts = 1024;
constexpr size_t kVerdictSlots = 2 * kMaxKeptVerdicts;  // a power of two

size_t HashOf(const std::string& s) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
}

}  // namespace

FormulaSelection::FormulaSelection(const Formula& f)
    : f_(f), used_(FieldsRead(f)), keepVerdicts_(IndexStageReadsOnlyKeyParts(f)) {}

StageVerdict FormulaSelection::TestEntry(const IndexFile& index, int64_t recordNumber) {
    ca.recordNumber = double(recordNumber);
    size_t slot = 0;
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
        if (verdicts_.empty()) verdicts_.resize(kVerdictSlots);
        slot = HashOf(key_) & (kVerdictSlots - 1);
        while (verdicts_[slot].used) {
            if (verdicts_[slot].key == key_) {
                AfterEvaluation();
                return verdicts_[slot].verdict;
            }
            slot = (slot + 1) & (kVerdictSlots - 1);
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
    if (keepVerdicts_ && keptCount_ < kMaxKeptVerdicts) {
        Kept& k = verdicts_[slot];  // the free slot the search ended on
        k.used = true;
        k.verdict = verdict;
        k.key = key_;
        ++keptCount_;
    }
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
