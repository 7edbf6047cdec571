#include "formula/selection.h"

#include "common/common_area.h"

namespace kx {

FormulaSelection::FormulaSelection(const Formula& f) : f_(f), used_(FieldsRead(f)) {}

StageVerdict FormulaSelection::TestEntry(const IndexFile& index, int64_t recordNumber) {
    ca.recordNumber = double(recordNumber);
    for (int i : used_) ca.indexKeyBuffer[i].assign(index.KeyPart(i));
    switch (TestSelection(f_, FieldSource::IndexEntry, &message_)) {
        case Verdict::Reject:
            return StageVerdict::Reject;
        case Verdict::Accept:
            return StageVerdict::Accept;
        case Verdict::Undecided:
            return StageVerdict::Undecided;
        case Verdict::Error:
            break;
    }
    throw SelectionError(message_);
}

bool FormulaSelection::TestRecord(const DataFile& data, int64_t recordNumber) {
    ca.recordNumber = double(recordNumber);
    for (int i : used_) ca.fieldBuffer[i].assign(data.Field(i));
    const Verdict v = TestSelection(f_, FieldSource::Record, &message_);
    if (v == Verdict::Error) throw SelectionError(message_);
    return v == Verdict::Accept;
}

}  // namespace kx
