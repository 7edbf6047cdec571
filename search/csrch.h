// CSRCH: the search program. Duplicate search within the current database
// and between it and a second one, search and replace, search and delete.
//
// The engine (walks, keys, list lines, the writes of a deletion or a
// replacement) talks to its user through SearchHost, so the walks run the
// same under the program's screens and under tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "platform/errors.h"
#include "formula/formula.h"
#include "platform/files.h"
#include "platform/replacefile.h"

namespace kx::csrch {

constexpr int outputScreen = 1, outputPrinter = 2, outputDisk = 3;
constexpr int decisionNone = 0, decisionLeft = 10, decisionRight = 20, decisionBoth = 30;
// The user pressed Esc at the decision: the run ends.
constexpr int decisionEsc = -1;
constexpr int kMaxCompareFields = 10;
constexpr int kMaxReplacements = 50;
constexpr int kListLineMax = 250;  // a list line grows while it is shorter
constexpr int kPrinterLineMax = 79;

// Answers to the confirm-each question of search and replace/delete.
enum class Confirm { Yes, No, Automatic, Stop };

// How a run ended: at its end, or cancelled at the pause check or by Esc at
// a question (both keep what was written).
enum class RunEnd { Finished, Cancelled };

// The record count of the open database as a whole number.
int64_t RecordTotal();

// A comparison field: within one database field1 only; between two
// databases the pair (field1 of the current one, field2 of the second).
struct CompareField {
    int field1 = 0;
    int field2 = 0;
    int length = 0;
    // Compared by the sound key of its first length characters (soundkey.h).
    bool sound = false;
};

struct Replacement {
    int field = 0;
    std::string text;
    FormulaPtr formula;
};

// The second database of the search between two databases. Opened for
// reading; reopened for writing only for a deletion in it.
struct SecondDatabase {
    std::string base;      // as the files are named, without extension
    std::string dataName;  // base + ".DTA" (shown on the decision screen)
    DbLayout layout;
    DataFile data;
    IndexFile index;
    int64_t count = 0;  // n2
    bool writable = false;
};

// The program's state: run settings, counters, the choices of the dialogues.
struct SearchState {
    // run settings
    int outputKind = outputScreen;
    bool printAllFields = true;
    bool deleteDuplicates = false;
    bool confirmEach = false;
    bool cancelled = false;
    // A dry run walks and lists as a real one and writes nothing to the
    // databases (no lock for writing, no journal).
    bool dryRun = false;
    std::string listFileName;
    plat::ReplacementFile listTarget;  // the list file is written through it
    plat::TextWriter listFile;

    // duplicates
    std::vector<CompareField> compare;
    int64_t duplicates = 0;
    int64_t groups = 0;
    // Places where the last duplicate search met a compared key out of order
    // with the one before: pairs there may have been missed.
    int64_t outOfOrder = 0;
    SecondDatabase second;

    // search and replace / delete
    std::string selection;
    bool selectAll = false;
    FormulaPtr selectionFormula;
    std::vector<Replacement> replacements;
    int64_t changed = 0;
    // Records whose replacement would have put the end-of-data mark first in
    // field 1 (every reader would stop there); left as they were.
    int64_t refused = 0;
    int recordPage = 1;
};
extern SearchState srch;

// Closes the list file and the second database and starts from fresh settings.
void ResetSearchState();

// What the walks ask of their user.
class SearchHost {
public:
    virtual ~SearchHost() = default;
    // Shows the position(s) and runs the pause check; true when cancelled.
    virtual bool Step(int64_t first, int64_t second) = 0;
    // Confirm-each decision for a pair. left and right are whole data
    // records (of the current database, and of the second database in the
    // search between two); leftNumber / rightNumber their record numbers.
    // Returns a decision or decisionEsc; "A" also clears srch.confirmEach.
    virtual int DecidePair(const std::string& left, int64_t leftNumber, const std::string& right,
                           int64_t rightNumber) = 0;
    // Confirm-each question for a selected record (the changed record is in
    // the common area's field buffers); "A" is answered Automatic.
    virtual Confirm ConfirmRecord(int64_t position, int64_t record) = 0;
    // A list line for the screen (automatic mode only).
    virtual void ScreenLine(const std::string& line) = 0;
    // After each change of search and replace/delete.
    virtual void Changed() = 0;
    // A selection that the evaluator cannot decide (message): the run stops.
    virtual void SelectionError(const std::string& message) = 0;
};

// --- comparison keys and list lines (dupkeys.cpp) ---
// The comparison key of a record: for each comparison field the first
// compare-length characters, a-z upper-cased, concatenated. second selects
// field2 of the pairs.
void BuildCompareKey(const char* record, const DbLayout& layout, const std::vector<CompareField>& cf, bool second,
                     std::string& key);
// Fields appended while the line is shorter than 250 characters: all fields,
// or the comparison fields' whole contents upper-cased.
std::string ListLine(const char* record, const DbLayout& layout, const std::vector<CompareField>& cf, bool second,
                     bool allFields);
// The record number right-aligned in 5 positions (8 for 4-byte pointers),
// a blank and the line.
std::string ListedRecord(int64_t record, int pointerWidth, const std::string& line);
// ListedRecord of a record of the layout's database into out, whose buffer
// is kept from line to line.
void ListedRecordInto(std::string& out, int64_t number, const char* record, const DbLayout& layout,
                      const std::vector<CompareField>& cf, bool second, bool allFields);
// False when the key parts of two index entries show that their records'
// comparison keys differ (the first comparison field's key part decides;
// a numeric field compared on fewer characters than its length decides
// nothing).
// a and b are index entries (their key parts at the layout's offsets).
bool KeyPartsMayMatch(std::string_view a, std::string_view b, const DbLayout& layout, const CompareField& first);

// The order of the compared keys along a walk. The neighbour walk finds every
// pair only when equal keys stand together, as they do in an index sorted
// ascending or descending on the compared fields; a key out of order with
// the one before is a place where pairs may have been missed.
class OrderWatch {
public:
    // eitherWay: descending counts as in order too (the walk within);
    // otherwise only ascending does (the merge between two databases).
    explicit OrderWatch(bool eitherWay) : eitherWay_(eitherWay) {}
    void Next(std::string_view key);
    // Next for a key the caller compared with the one before (c: the sign).
    void NextCompared(int c);
    int64_t OutOfOrder() const;

private:
    bool eitherWay_;
    bool have_ = false;
    std::string last_;
    int64_t up_ = 0, down_ = 0;
};
// Order keys of the compared fields in the order the sort gives them: text
// upper-cased with "~" as a blank, a whole numeric field by its value, a
// whole date by year, month and day; other parts as their characters.
// From a record:
void RecordOrderKey(const char* record, const DbLayout& layout, const std::vector<CompareField>& cf,
                    std::string& key);
// True when the index entries' key parts order the first compared field.
bool KeyPartsOrder(const DbLayout& layout, const CompareField& first);
// From an index entry's key parts, as far as they hold the compared fields.
void EntryOrderKey(std::string_view entry, const DbLayout& layout, const std::vector<CompareField>& cf,
                   std::string& key);

// True when every compared field orders by text in its key part, so that
// CompareEntryOrder serves.
bool EntryOrderInPlace(const DbLayout& layout, const std::vector<CompareField>& cf);
// EntryOrderKey(a) compared with EntryOrderKey(b) (the sign), neither built.
int CompareEntryOrder(std::string_view a, std::string_view b, const DbLayout& layout,
                      const std::vector<CompareField>& cf);

// Comparison keys taken from index entries. A key part holds the compared
// characters of a text field upper-cased, as the comparison key does, but
// the sort writes "~" as a blank: records with a "~" among their compared
// characters (found by one pass over the data file), those beyond the end
// of the file and those forgotten are not held and are read instead.
class EntryKeys {
public:
    EntryKeys(DataFile& data, const DbLayout& layout, const std::vector<CompareField>& cf, bool second,
              int64_t count);
    bool Holds(int64_t record) const;
    // The key of an entry: in place when a single part holds it, otherwise
    // built in room.
    std::string_view KeyOf(std::string_view entry, std::string& room) const;
    // KeyOf(entry) compared with other.KeyOf(otherEntry), neither built.
    int Compare(const char* entry, const EntryKeys& other, const char* otherEntry) const;
    // A record changed by the run: read from now on.
    void Forget(int64_t record);

private:
    std::vector<std::pair<size_t, size_t>> parts_;  // offset in the entry, length
    std::vector<uint64_t> unheld_;                  // bit r: read record r
    int64_t scanned_ = 0;                           // records 1..scanned_ lie in the file
    bool anyUnheld_ = false;                        // mostly none: the bits stay out of the cache
};
// True when the key parts of both databases hold every compared character
// (text fields with key widths of at least the compared length, the same
// length on both sides).
bool EntryKeysServe(const DbLayout& left, const DbLayout& right, const std::vector<CompareField>& cf);

// --- comparison by sound (keyorder.cpp) ---
// True when a compared field is compared by its sound.
bool ComparesSound(const std::vector<CompareField>& cf);
// The live entries of a database (pointer 1..count, record in the file) in
// the order of their comparison keys, equal keys in index order. No index
// order brings sound-alike names together, so a search by sound walks this
// order instead of the index's, at the cost of one pass over the data file
// and one sort in memory; the walk then takes the keys from here.
class KeyOrder {
public:
    KeyOrder(IndexFile& index, DataFile& data, const DbLayout& layout, const std::vector<CompareField>& cf,
             bool second, int64_t count);
    int64_t Size() const { return int64_t(steps_.size()); }
    // Step i (from 1): its index position and the record its entry names.
    int64_t Position(int64_t i) const { return steps_[size_t(i - 1)].position; }
    int64_t Record(int64_t i) const { return steps_[size_t(i - 1)].record; }
    // The key of step i; false when the run has deleted its record since
    // (its entries count as deleted: the walk reads no entry again).
    bool KeyAt(int64_t i, std::string& key) const;
    // A record deleted by the run.
    void Forget(int64_t record);

private:
    struct Step {
        uint32_t offset, length;
        int64_t position, record;
    };
    std::string_view KeyOf(const Step& s) const;
    std::string keys_;
    std::vector<Step> steps_;
    std::vector<uint64_t> stale_;
};

// --- list output (listout.cpp) ---
// The list file dataPath + databaseName + extension, replaced when it
// exists: written through a replacement file, the old list stays until the
// list is closed. Throws when it cannot be begun (write-protected, ...).
void OpenListFile(const std::string& extension);
// Closes it and puts it in place.
void CloseListFile();
// The same after a failure: a list that cannot be put in place is dropped
// and the old one kept; never throws.
void DropListFile();
// The run's list is dropped whole and the old one kept (a rolled-back run).
void DiscardListFile();
// A line to the printer port of the common area, cut to 79 characters.
void PrinterLine(const std::string& line);
// A list line to the chosen output: the list file whole; otherwise cut to 79
// characters, to the printer, or to the screen in automatic mode only.
void OutputLine(SearchHost& host, const std::string& line);
// Makes sure every line output so far has reached the list file or the
// printer (a failure is thrown before the database is changed).
void FlushOutput();
// The empty line between groups: one blank.
void OutputEmptyLine(SearchHost& host);
// The closing lines of a run (its counts) to the list file or the
// printer; the list file is closed.
void ResultLines(const std::vector<std::string>& lines);

// --- the writes (changes.cpp) ---
// A run of the walks: the lock of the current database (and of the second
// one, second), exclusive when it writes, and then the journal of each
// database it may change; the files opened again and the counts read from
// them. Done completes the journals (the list file flushed first); a run
// destroyed without Done is rolled back, its list file dropped (the old one kept).
class ChangeRun {
public:
    ChangeRun(ChangeKind kind, bool writes, bool second);
    ChangeRun(const ChangeRun&) = delete;
    ChangeRun& operator=(const ChangeRun&) = delete;
    ~ChangeRun();
    // The run ended: the list's last lines written and the list put in
    // place, then the journal marked complete (the list names what the
    // database holds whichever side of that a kill lands).
    void Done(const std::vector<std::string>& lastLines = {});

private:
    ChangeKind kind_;
    bool writes_;
};
// Writes wait in memory until the run's batch is committed (the journal).
// Deletion by the duplicate search: entry p gets the key parts built from
// record r before it is marked and the pointer -r; then record r is marked.
void DeleteCurrentRecord(int64_t position, int64_t record);
// Deletion in the second database: entry p as read with the pointer -r,
// then record r marked. Opens the second database for writing first.
void DeleteSecondRecord(int64_t position, int64_t record);
// Search and delete: entry p with its key parts as read and the pointer -r,
// then record r marked.
void DeleteSelectedRecord(int64_t position, int64_t record);
// Search and replace: record r from the common area's field buffers, then
// entry p with key parts rebuilt from it and the pointer r.
void WriteReplacedRecord(int64_t position, int64_t record);

// --- duplicate searches (dupwalk.cpp) ---
// Within the current database (recordCount < 2: nothing to do, Finished
// without counting).
RunEnd FindDuplicatesWithin(SearchHost& host);
// Between the current database and srch.second.
RunEnd FindDuplicatesBetween(SearchHost& host);
// "Found n duplicates" with " in " / " in" and the groups for the search
// within (toFile selects the file form).
std::string DuplicatesCountLine(bool within, bool toFile);

// --- the second database (second.cpp) ---
// The base name as the user typed it: dataPath in front when it holds no
// directory part; a typed extension .HDR/.DTA/.IDX is dropped.
std::string SecondBaseName(const std::string& typed);
// Reads the header (throws the header's errors) into srch.second.
void ReadSecondHeader(const std::string& base);
// Opens its data and index files (for reading, or writing) and finds n2.
void OpenSecondDatabase(bool writable = false);
void CloseSecondDatabase();

// --- search and replace / delete (replace.cpp) ---
// Compiles the selection (or takes ALL); false and the message on an error.
bool SetSelection(const std::string& text, std::string& message);
// Compiles a replacement formula for the replacement context.
bool CompileReplacement(const std::string& text, FormulaPtr& out, std::string& message);
// Applies the replacement list in order to the record in the common area's
// field buffers.
void ApplyReplacements();
// The value of one formula as the field stores it.
std::string ReplacementValue(const Formula& f, int field);
RunEnd RunReplaceOrDelete(SearchHost& host, bool replace);
// "Made replacements in n records" / "Deleted n records".
std::string ChangedCountLine(bool replace);
// The count of records left unreplaced for the end-of-data mark.
std::string RefusedCountLine();
// The count lines that end the list of a replace or delete run ({} when
// nothing matched).
std::vector<std::string> ChangeCountLines(bool replace);

}  // namespace kx::csrch
