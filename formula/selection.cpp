#include "formula/selection.h"

#include <cstdint>
#include <cstring>

#include "common/suite/common_area.h"

namespace kx {

namespace {

// Enough for the distinct values of a few short fields; beyond it the
// formula simply runs.
constexpr size_t kMaxKeptVerdicts = 1024;
constexpr size_t kVerdictSlots = 2 * kMaxKeptVerdicts;  // a power of two
// Once the table is full, a stage whose lookups miss more often than they
// hit in this many gives up keeping: the lookups would only cost time.
constexpr unsigned kLookupRun = 4096;
// Longer record keys are not kept (the table holds a copy of each slot's).
constexpr size_t kMaxRecordKey = 256;

size_t HashOf(const char* p, size_t n) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    auto mix = [&](uint64_t w) {
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    };
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        mix(w);
    }
    if (n > 0) {
        uint64_t w = 0;
        std::memcpy(&w, p, n);
        mix(w);
    }
    return size_t(h ^ (h >> 29));
}

StageVerdict EntryVerdictOf(Verdict v, const std::string& message) {
    switch (v) {
        case Verdict::Reject: return StageVerdict::Reject;
        case Verdict::Accept: return StageVerdict::Accept;
        case Verdict::Undecided: return StageVerdict::Undecided;
        default: throw SelectionError(message);
    }
}

}  // namespace

void KeptVerdicts::Start(size_t keyLength) {
    on_ = true;
    length_ = keyLength;
    count_ = 0;
    lookups_ = hits_ = 0;
    keys_.assign(kVerdictSlots * keyLength, '\0');
    verdicts_.assign(kVerdictSlots, -1);
}

int KeptVerdicts::Find(const char* key, size_t& slot) {
    if (length_ == 0) {  // nothing can tell one from another: one verdict
        slot = 0;
        return verdicts_[0];
    }
    slot = HashOf(key, length_) & (kVerdictSlots - 1);
    int found = -1;
    while (verdicts_[slot] >= 0) {
        if (std::memcmp(keys_.data() + slot * length_, key, length_) == 0) {
            found = verdicts_[slot];
            break;
        }
        slot = (slot + 1) & (kVerdictSlots - 1);
    }
    if (count_ >= kMaxKeptVerdicts) {
        ++lookups_;
        if (found >= 0) ++hits_;
        if (lookups_ == kLookupRun) {
            if (hits_ * 2 < lookups_) on_ = false;
            lookups_ = hits_ = 0;
        }
    }
    return found;
}

void KeptVerdicts::Keep(size_t slot, const char* key, int verdict) {
    if (!on_ || count_ >= kMaxKeptVerdicts) return;
    if (length_ > 0) std::memcpy(keys_.data() + slot * length_, key, length_);
    verdicts_[slot] = static_cast<signed char>(verdict);
    ++count_;
}

FormulaSelection::FormulaSelection(const Formula& f)
    : f_(f), used_(FieldsRead(f)), pure_(IndexStageReadsOnlyKeyParts(f)) {}

StageVerdict FormulaSelection::TestEntry(const IndexFile& index, int64_t recordNumber) {
    ca.recordNumber = double(recordNumber);
    if (!entryStarted_) {
        entryStarted_ = true;
        if (pure_) {
            // A key part shorter than its field is never read by the index
            // stage (the layout says which), so it is no part of the key.
            size_t length = 0;
            for (int i : used_) {
                const std::string_view part = index.KeyPart(i);
                if (ca.fieldKeyWidth[i] <= 0 || ca.fieldKeyWidth[i] < ca.fieldLength[i] ||
                    int(part.size()) < ca.fieldLength[i])
                    continue;
                entryParts_.push_back(i);
                length += part.size();
            }
            entryVerdicts_.Start(length);
            key_.reserve(length);
        }
    }
    size_t slot = 0;
    bool keep = false;
    if (entryVerdicts_.On()) {
        key_.clear();
        for (int i : entryParts_) key_.append(index.KeyPart(i));
        const int kept = entryVerdicts_.Find(key_.data(), slot);
        if (kept >= 0) {
            AfterEvaluation();
            return StageVerdict(kept);
        }
        keep = true;
    }
    for (int i : used_) ca.indexKeyBuffer[i].assign(index.KeyPart(i));
    const StageVerdict verdict = EntryVerdictOf(TestSelection(f_, FieldSource::IndexEntry, &message_), message_);
    if (keep) entryVerdicts_.Keep(slot, key_.data(), int(verdict));
    return verdict;
}

bool FormulaSelection::TestRecord(const DataFile& data, int64_t recordNumber) {
    ca.recordNumber = double(recordNumber);
    for (int i : used_) ca.fieldBuffer[i].assign(data.Field(i));
    if (!recordStarted_) {
        recordStarted_ = true;
        size_t length = 0;
        for (int i : used_) length += ca.fieldBuffer[i].size();
        if (pure_ && length <= kMaxRecordKey) recordVerdicts_.Start(length);
    }
    size_t slot = 0;
    const char* key = nullptr;
    if (recordVerdicts_.On()) {
        if (used_.size() == 1) {
            key = ca.fieldBuffer[used_[0]].data();
        } else {
            key_.clear();
            for (int i : used_) key_.append(ca.fieldBuffer[i]);
            key = key_.data();
        }
        const int kept = recordVerdicts_.Find(key, slot);
        if (kept >= 0) {
            AfterEvaluation();
            return kept != 0;
        }
    }
    const Verdict v = TestSelection(f_, FieldSource::Record, &message_);
    if (v == Verdict::Error) throw SelectionError(message_);
    if (key) recordVerdicts_.Keep(slot, key, v == Verdict::Accept ? 1 : 0);
    return v == Verdict::Accept;
}

}  // namespace kx
