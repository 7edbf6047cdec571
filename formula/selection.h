// A compiled record selection for the record walk (common/db/records.h): the
// index stage on the entry's key parts, then the record stage. Only the
// fields the formula reads are copied into the common area's buffers.
//
// When a stage's verdict can depend on nothing but the fields the formula
// reads (no record number, keyword, running value, clock or field range),
// it is kept per distinct content of what can decide it: the whole key parts
// at the index stage, the fields read at the record stage. An entry or record
// like one seen before is then decided without running the formula. Where
// the contents hardly repeat, a stage stops keeping and looking up verdicts.
// One selection serves one walk over one database.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/db/records.h"
#include "formula/formula.h"

namespace kx {

// A selection that failed to run ("Formula error ..."); what() is the message.
class SelectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Verdicts kept per key of one fixed length, in open addressing over twice as
// many slots as it keeps.
class KeptVerdicts {
public:
    void Start(size_t keyLength);
    bool On() const { return on_; }
    // The verdict kept for key, or -1 (slot is then where Keep puts it).
    int Find(const char* key, size_t& slot);
    void Keep(size_t slot, const char* key, int verdict);

private:
    bool on_ = false;
    size_t length_ = 0;
    size_t count_ = 0;
    std::vector<char> keys_;
    std::vector<signed char> verdicts_;  // -1: a free slot
    // Once full: lookups and hits of the current run of lookups.
    unsigned lookups_ = 0, hits_ = 0;
};

class FormulaSelection : public WalkSelection {
public:
    explicit FormulaSelection(const Formula& f);
    StageVerdict TestEntry(const IndexFile& index, int64_t recordNumber) override;
    bool TestRecord(const DataFile& data, int64_t recordNumber) override;

private:
    const Formula& f_;
    std::vector<int> used_;
    std::string message_;
    bool pure_ = false;  // the verdicts depend on the fields read alone
    bool entryStarted_ = false, recordStarted_ = false;
    // The fields whose whole key part the index stage can read.
    std::vector<int> entryParts_;
    std::string key_;
    KeptVerdicts entryVerdicts_, recordVerdicts_;
};

}  // namespace kx
