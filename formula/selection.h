// A compiled record selection for the record walk (common/db/records.h): the
// index stage on the entry's key parts, then the record stage. Only the
// fields the formula reads are copied into the common area's buffers.
//
// When the index stage's verdict can depend on nothing but the key parts
// (no record number, keyword, running value, clock or field range), it is
// kept per distinct content of the key parts that can decide anything, so
// an entry like one seen before is decided without running the formula.
// One selection serves one walk over one database.
#pragma once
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

class FormulaSelection : public WalkSelection {
public:
    explicit FormulaSelection(const Formula& f);
    StageVerdict TestEntry(const IndexFile& index, int64_t recordNumber) override;
    bool TestRecord(const DataFile& data, int64_t recordNumber) override;

private:
    const Formula& f_;
    std::vector<int> used_;
    std::string message_;
    bool keepVerdicts_ = false;
    std::string key_;
    // Open addressing over twice as many slots as verdicts are kept.
    struct Kept {
        bool used = false;
        StageVerdict verdict = StageVerdict::Undecided;
        std::string key;
    };
    std::vector<Kept> verdicts_;
    size_t keptCount_ = 0;
};

}  // namespace kx
