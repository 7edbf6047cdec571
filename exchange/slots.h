// The layout of a new file built on the field-selection screen: up to 120
// slots, each filled from a field of the open database or, for a clone, a
// new empty field.
#pragma once
#include <string>
#include <vector>

#include "common/db/dbfiles.h"

namespace kx::exch {

constexpr int kMaxSlots = 120;
constexpr int kNewFieldBase = 2000;  // a new field's source is 2000 + its slot number
constexpr int kMaxFieldLength = 250;
constexpr int kMaxNumericLength = 14;

// What the new file is; decides the title, the questions and the writer.
enum class Target { Regular, Special, WordPerfect, Dif, Fixed, TextEditor, Clone, Csv };

struct Slot {
    int source = 0;  // field number, or above 1000 for a new field
    std::string name;  // 12 characters
    int length = 1;
    int keyWidth = 0;
    int type = 1;
    int decimals = 0;
    std::string formula;
    bool IsNew() const { return source > 1000; }
};

struct NewLayout {
    std::vector<Slot> slots;
    std::vector<bool> chosen;  // by field number of the open database

    void Reset(int fieldCount);
    int Count() const { return int(slots.size()); }
    bool Full() const { return Count() >= kMaxSlots; }
    // Copies field n of the database into the next slot and marks it chosen.
    // false when the slots are full.
    bool AddField(const DbLayout& db, int n);
    // A new text field (clone); false when full.
    bool AddNewField(const std::string& name, int length, int typeText);
    // The characters a new field's name may hold.
    static std::string NameCharacters();
};

// The field numbers an entry of the field-selection screen names, in the
// order they are to be added: a single number 1..fieldCount, or a range
// "a-b", "a-", "-b", "-" (bounds above fieldCount become fieldCount, 0
// becomes 1, downward when a > b). false for anything else (a second "-",
// a value above 32000, a lone number out of range, other characters).
bool ParseFieldEntry(const std::string& text, int fieldCount, std::vector<int>& fields);

// Longest length a slot may be given: 14 for a numeric one, 250 otherwise.
int MaxSlotLength(const Slot& s, int typeNumeric);

// Record length of the new file: the slot lengths, + 1 (status byte) for a
// clone, + 2 (CR LF) for a text-editor file.
int NewRecordLength(const NewLayout& l, Target t);

// Field table of a clone's header. A key width longer than the (changed)
// field length is cut to it, so the header stays one every reader accepts.
std::vector<FieldDef> CloneFields(const NewLayout& l);

}  // namespace kx::exch
