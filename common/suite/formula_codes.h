// The read-only codes of the formula language that kx-main stores in the
// common area (formulaTypeCodes, formulaConstants, ctrlPrefixChar). They
// are common-area values, so they live here: the defaults store them and
// the formula language reads them.
#pragma once
#include "common/suite/common_area.h"

namespace kx {

// formulaTypeCodes[i]: the type codes a formula value can carry besides the
// field types of the database.
enum FormulaTypeSlot {
    ftLogical = 0,      // truth values; numeric, so a report prints 1 / 0 and totals count them
    ftText = 1,         // texts of literals, keywords and text operations
    ftNumber = 2,       // numbers of literals and arithmetic
    ftError = 3,        // the ERROR result of a numeric error; non-numeric, so it prints as text
    ftDate = 4,         // the date that TODAY gives (mm-dd-yy)
    ftSelectField = 5,  // a field of this type may stand alone as a selection
};
constexpr int kFormulaTypeDefaults[6] = {8, 1, 5, 4, 2, 3};

// formulaConstants[i]: the one-character operators and the punctuation that
// the compiler drops. 0 marks an unused slot. The power operator is
// ctrlPrefixChar, which the key-name decoder reads as the Ctrl prefix.
enum FormulaConstantSlot {
    fcRemainderChar = 0,
    fcAndChar = 1,
    fcNotChar = 2,
    fcThroughChar = 3,
    fcFirstRemovedChar = 4,  // slots 4..15: characters removed from a formula
};
constexpr int kFormulaConstantDefaults[16] = {'\\', '&', '!', ':', '?', ';', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int kPowerCharDefault = '^';

inline void StoreFormulaCodes(CommonArea& c) {
    for (int i = 0; i < 6; ++i) c.formulaTypeCodes[i] = kFormulaTypeDefaults[i];
    for (int i = 0; i < 16; ++i) c.formulaConstants[i] = kFormulaConstantDefaults[i];
    c.ctrlPrefixChar = kPowerCharDefault;
}

}  // namespace kx
