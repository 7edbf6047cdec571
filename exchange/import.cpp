/*
 * Turns foreign files into records of the open database. An ImportSource fills the record buffer
 * on each Next and answers Record, Skipped or End; RunImportSource drives it and appends each
 * record with its index entry. The first new record goes where the end-of-data record stood, so
 * that one is written again behind the last. Both files are flushed at checkpoints, and when
 * something throws, KeepWhatLanded cuts them back to the records that reached the disk in both.
 * With a journal, the old contents are saved before they are overwritten.
 */
#include "exchange/import.h"

#include <algorithm>

#include "common/ui/allsubs.h"
#include "common/db/csv.h"
#include "common/db/dates.h"
#include "common/db/textnumber.h"
#include "platform/errors.h"
#include "common/db/dbjournal.h"

namespace kx::exch {

// Turns the counters into lines for the user. A count under field 0 concerns whole lines, one
// under a higher number a single field: three Cut problems in AMOUNT give "AMOUNT: cut to the
// field (3)", two lines with extra values "more values than columns (2 lines)".
std::vector<std::string> CsvReportLines(const CsvReport& report, const std::function<std::string(int)>& fieldName) {
    std::vector<std::string> lines;
    if (report.ignoredColumns > 0) {
        std::string names;
        for (const std::string& n : report.ignoredNames) names += (names.empty() ? "" : ", ") + n;
        lines.push_back(std::to_string(report.ignoredColumns) + " columns name no field, ignored: " + names);
    }
    for (const auto& [what, n] : report.counts) {
        const std::string where = what.second > 0 ? fieldName(what.second) + ": " : "";
        lines.push_back(where + CsvProblemText(what.first) + " (" + std::to_string(n) +
                        (what.second > 0 ? ")" : " lines)"));
    }
    return lines;
}

// A dot counts as the start of an extension only after the last separator. CUST.DAT becomes
// CUST.BAD, while C:\DATA.OLD\CUST keeps its directory name whole and becomes
// C:\DATA.OLD\CUST.BAD.
std::string BadFilePathOf(const std::string& dataFileName) {
    std::string base = dataFileName;
    const size_t dot = base.rfind('.');
    const size_t dir = base.find_last_of("/\\:");
    if (dot != std::string::npos && (dir == std::string::npos || dot > dir)) base.resize(dot);
    return base + ".BAD";
}

// The file is opened at the first bad line, so an import without problems makes none. made_ is set
// after Open has succeeded and therefore stays false when the file could not be opened.
void CsvBadFile::Line(const std::string& line) {
    if (!file_.IsOpen()) {
        file_.Open(path_);
        made_ = true;
        file_.WriteLine("Import of " + input_ + " into " + data_);
    }
    file_.WriteLine(line);
}

void CsvBadFile::Close() {
    if (file_.IsOpen()) file_.Close();
}

// For clean-up where another error is already under way; call Close where a failed write must be
// noticed.
void CsvBadFile::CloseQuietly() noexcept {
    try {
        Close();
    } catch (...) {
    }
}

namespace {

// The text forms: a record whose first field would start with "\" would
// read as the end of the data, and is skipped.
class TextSource : public ImportSource {
public:
    // All four readers are built over the same input, but Next draws from the one that o.kind
    // picks. The layout is kept by reference and must outlive the source.
    TextSource(const ImportOptions& o, ByteInput& in, const DbLayout& layout)
        : o_(o), layout_(layout), fieldCount_(layout.FieldCount()),
          mail_(in, o.separator, layout.FieldCount()), wp_(in, layout.FieldCount()),
          dif_(in, layout.FieldCount()), sdf_(in, Lengths(layout)) {}

    bool ReadDifHeader() { return dif_.ReadHeader(); }

    SourceStep Next(DataFile& target) override {
        // Cleared on each call so that the reason for an earlier skip does not stick to this one.
        // RunImportSource asks for it through LastSkipWasMark.
        mark_ = false;
        bool got = false;
        switch (o_.kind) {
            case ImportKind::Regular:
            case ImportKind::Special: got = mail_.Next(values_); break;
            case ImportKind::WordPerfect: got = wp_.Next(values_); break;
            case ImportKind::Dif: got = dif_.Next(values_); break;
            case ImportKind::TextEditor: got = sdf_.Next(values_); break;
            default: break;
        }
        if (!got) return SourceStep::End;
        target.Clear();
        for (int f = 1; f <= fieldCount_; ++f) {
            const FieldDef& def = layout_.fields[size_t(f)];
            // A short row leaves its last fields blank from the Clear above, and values beyond the
            // last field are dropped. Fields count from 1, values from 0.
            if (f > int(values_.size())) continue;  // blank
            const std::string& v = values_[size_t(f - 1)];
            switch (o_.kind) {
                case ImportKind::Regular:
                case ImportKind::Special:
                    // Types from typeNumeric upward are numbers and are set to the right of the
                    // field; the others go to the left.
                    if (def.type >= o_.typeNumeric)
                        target.SetFieldRight(f, TrimBlanks(v));
                    else
                        target.SetField(f, TrimBlanks(v));
                    break;
                case ImportKind::WordPerfect:
                    if (def.type >= o_.typeNumeric)
                        target.SetField(f, StoreValue(PlainNumberText(v), def.length, def.type, def.decimals,
                                                      o_.typeNumeric));
                    else
                        target.SetField(f, StoreValue(v, def.length, def.type, def.decimals, o_.typeNumeric));
                    break;
                case ImportKind::Dif:
                    target.SetField(f, StoreValue(v, def.length, def.type, def.decimals, o_.typeNumeric));
                    break;
                default:
                    target.SetField(f, v);
                    break;
            }
        }
        // The test reads the stored field, not the raw value, because trimming or converting can
        // change which byte comes first.
        if (fieldCount_ >= 1 && !target.Field(1).empty() && target.Field(1)[0] == kEndOfDataMark) {
            mark_ = true;
            return SourceStep::Skipped;
        }
        return SourceStep::Record;
    }

private:
    static std::vector<int> Lengths(const DbLayout& l) {
        std::vector<int> v;
        for (int f = 1; f <= l.FieldCount(); ++f) v.push_back(l.fields[size_t(f)].length);
        return v;
    }
    ImportOptions o_;
    const DbLayout& layout_;
    int fieldCount_;
    MailMergeReader mail_;
    WordPerfectReader wp_;
    DifReader dif_;
    SdfReader sdf_;
    std::vector<std::string> values_;
};

// Fixed-length records laid out like the open database's, without the
// status byte. A record starting with "\" is the other file's end.
class FixedSource : public ImportSource {
public:
    FixedSource(const ImportOptions& o, ByteInput& in, const DbLayout& layout)
        : o_(o), reader_(in, layout.dataRecordLength - 1) {}

    SourceStep Next(DataFile& target) override {
        mark_ = false;
        // ended_ makes the end final: once the mark was met, further calls answer End even if
        // bytes follow it in the file.
        if (ended_ || !reader_.Next(record_)) return SourceStep::End;
        if (!record_.empty() && record_[0] == kEndOfDataMark) {
            ended_ = true;
            return SourceStep::End;
        }
        // mark_ stays false for a deleted record, so RunImportSource counts it as read but not
        // among the skipped ones.
        if (!record_.empty() && IsDeletedMark(record_[0], o_.deleteMark)) return SourceStep::Skipped;
        std::string& buf = target.Buffer();
        std::copy(record_.begin(), record_.end(), buf.begin());
        target.SetStatus(kStatusByte);
        return SourceStep::Record;
    }

private:
    ImportOptions o_;
    FixedReader reader_;
    std::string record_;
    bool ended_ = false;
};

// Reads another database's data file by that database's own layout, status byte included. Fields
// are matched by position, not by name: those past the shorter layout stay blank in the new record
// or are left out.
class AppendSource : public ImportSource {
public:
    AppendSource(const std::string& dataPath, const DbLayout& other, const DbLayout& layout, int deleteMark)
        : other_(other), layout_(layout), deleteMark_(deleteMark) {
        // The file must be open before the reader is made on it, which is why reader_ is a pointer
        // filled here and not in the initializer list.
        in_.OpenFile(dataPath);
        reader_ = std::make_unique<FixedReader>(in_, other_.dataRecordLength);
        common_ = std::min(other_.FieldCount(), layout_.FieldCount());
    }

    SourceStep Next(DataFile& target) override {
        mark_ = false;
        if (ended_ || !reader_->Next(record_)) return SourceStep::End;
        if (record_[0] == kEndOfDataMark) {
            ended_ = true;
            return SourceStep::End;
        }
        if (IsDeletedMark(record_[0], deleteMark_)) return SourceStep::Skipped;
        target.Clear();
        for (int f = 1; f <= common_; ++f)
            target.SetField(f, std::string_view(record_).substr(size_t(other_.fieldOffset[size_t(f)]),
                                                                size_t(other_.fields[size_t(f)].length)));
        return SourceStep::Record;
    }

private:
    DbLayout other_;
    const DbLayout& layout_;
    int deleteMark_;
    ByteInput in_;
    std::unique_ptr<FixedReader> reader_;
    std::string record_;
    int common_ = 0;
    bool ended_ = false;
};

// A field name as a CSV header matches it: blanks dropped, a-z upper-cased.
std::string HeaderKey(std::string_view s) {
    // "First name" gives FIRSTNAME. The case is changed by hand for a-z alone, so bytes from 0x80
    // up pass unchanged and the result does not depend on the locale.
    std::string k;
    for (char c : s)
        if (c != ' ' && c != '\t') k += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    return k;
}

// A plain decimal number: sign, digits, ".", digits (at least one digit).
bool PlainNumber(std::string_view v) {
    // "-.5" and "12." pass; ".", "1,234" and "1e3" do not. Blanks are refused too, so the caller
    // trims first.
    size_t i = 0, digits = 0;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) ++i;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) ++digits;
    if (i < v.size() && v[i] == '.')
        for (++i; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) ++digits;
    return digits > 0 && i == v.size();
}

bool HasHighBytes(std::string_view v) {
    // The cast matters because char may be signed, and bytes from 0x80 up would then compare as
    // negative.
    for (char c : v)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// Stores CSV values by column, using the map from column to field that ReadHeader sets up in the
// constructor. Values that do not fit are noted in the shared report, and the record is still
// stored.
class CsvSource : public ImportSource {
public:
    // Reads the input twice: once in pieces of 1 MB to decide whether the file as a whole is
    // UTF-8, then from the start for the records. The input, the layout and the report must
    // outlive the source.
    CsvSource(const ImportOptions& o, ByteInput& in, const DbLayout& layout, CsvReport& report)
        : o_(o), layout_(layout), report_(report),
          reader_([&in](char* out, size_t n) { return in.Read(out, n); }) {
        Utf8Check check;
        in.Rewind();  // also when a read that failed is tried again
        std::string chunk(1 << 20, '\0');
        for (size_t got; (got = in.Read(chunk.data(), chunk.size())) > 0;) check.Feed(chunk.data(), got);
        // Without this the reader would begin where the check stopped, at the end of the file.
        in.Rewind();
        utf8_ = check.Valid();
        report_.utf8 = utf8_;
        // Comes after utf8_ is set, because the header names are converted by Text as well.
        ReadHeader();
    }

    SourceStep Next(DataFile& target) override {
        mark_ = false;
        // When ReadHeader found data in the first line, values_ still holds that line, and reading
        // on would lose it.
        if (!pending_) {
            if (!reader_.Next(values_)) return SourceStep::End;
        }
        pending_ = false;
        line_ = reader_.Line();
        target.Clear();
        // Reported once for the line, under field 0. The surplus values are dropped, and missing
        // ones leave their fields blank.
        if (values_.size() > columns_.size())
            Problem(CsvProblem::ExtraValues, 0,
                    std::to_string(values_.size()) + " values for " + std::to_string(columns_.size()) + " columns");
        const size_t n = std::min(values_.size(), columns_.size());
        for (size_t c = 0; c < n; ++c)
            if (columns_[c] > 0) Store(target, columns_[c], values_[c]);
        if (layout_.FieldCount() >= 1 && !target.Field(1).empty() && target.Field(1)[0] == kEndOfDataMark) {
            mark_ = true;
            return SourceStep::Skipped;
        }
        return SourceStep::Record;
    }

private:
    // The first line: a header when at least half its values (and at least
    // one) name fields; otherwise it is the first record.
    void ReadHeader() {
        const int fields = layout_.FieldCount();
        if (!reader_.Next(values_)) {
            // An empty input still gets columns in field order; the next read then ends the
            // import.
            for (int f = 1; f <= fields; ++f) columns_.push_back(f);
            return;
        }
        std::vector<std::string> keys(size_t(fields) + 1);
        for (int f = 1; f <= fields; ++f) keys[size_t(f)] = HeaderKey(layout_.fields[size_t(f)].name);
        std::vector<int> map;
        // Each field is taken once, so a second column of the same name maps to 0 and is reported
        // as ignored, unless another field bears that name too.
        std::vector<bool> taken(size_t(fields) + 1, false);
        int named = 0;
        for (const std::string& v : values_) {
            const std::string key = HeaderKey(Text(v, nullptr));
            int field = 0;
            for (int f = 1; f <= fields && !field; ++f)
                if (!taken[size_t(f)] && !key.empty() && keys[size_t(f)] == key) field = f;
            if (field) {
                taken[size_t(field)] = true;
                ++named;
            }
            map.push_back(field);
        }
        // Four values with two names are a header, since 2 * 2 >= 4. Three values of which one
        // happens to equal a field name are data, since 2 * 1 < 3.
        if (named >= 1 && 2 * named >= int(values_.size())) {
            report_.header = true;
            columns_ = map;
            for (size_t c = 0; c < map.size(); ++c)
                if (!map[c]) {
                    ++report_.ignoredColumns;
                    report_.ignoredNames.emplace_back(Text(values_[c], nullptr));
                }
            return;
        }
        for (int f = 1; f <= fields; ++f) columns_.push_back(f);
        pending_ = true;  // the first line is data
    }

    // The value in the screen's character set.
    std::string_view Text(const std::string& v, int* unmapped) {
        // Plain ASCII reads the same either way and skips the conversion. A converted value is a
        // view into converted_, which the next conversion overwrites, so use it up before calling
        // Text again.
        if (!utf8_ || !HasHighBytes(v)) return v;
        Utf8ToScreenText(v, converted_, unmapped);
        return converted_;
    }

    void Problem(CsvProblem p, int field, const std::string& what) {
        // Counted before the test for badLine, so the totals are right even when nobody takes the
        // single lines.
        ++report_.counts[{p, field}];
        if (!report_.badLine) return;
        std::string line = "line " + std::to_string(line_) + ": ";
        if (field > 0) line += std::string(TrimBlanks(layout_.fields[size_t(field)].name)) + ": ";
        line += CsvProblemText(p);
        if (!what.empty()) line += ": " + what;
        report_.badLine(line);
    }

    void Store(DataFile& target, int f, const std::string& raw) {
        const FieldDef& def = layout_.fields[size_t(f)];
        int unmapped = 0;
        const std::string_view v = Text(raw, &unmapped);
        if (unmapped > 0) Problem(CsvProblem::Unmapped, f, Quoted(raw));
        const std::string_view t = TrimBlanks(v);
        if (def.type >= o_.typeNumeric) {
            // A blank number is no problem: the field keeps the blanks from Clear.
            if (t.empty()) return;
            if (!PlainNumber(t)) {
                Problem(CsvProblem::NotNumber, f, Quoted(raw));
                return;
            }
            const std::string_view digits = t[0] == '+' ? t.substr(1) : t;
            stored_ = StoreValue(digits, def.length, def.type, def.decimals, o_.typeNumeric);
            // The stored text is read back and compared with the input, which also catches lost
            // decimals. For example, 12.345 kept with two decimals no longer reads as the same
            // number.
            if (stored_.find('*') != std::string::npos || TextToNumber(stored_) != TextToNumber(digits))
                Problem(CsvProblem::Cut, f, Quoted(raw) + " stored as \"" + std::string(TrimBlanks(stored_)) + "\"");
            target.SetField(f, stored_);
            return;
        }
        if (def.type == o_.typeDate && !t.empty()) {
            CalendarDate d;
            if (ReadOutsideDate(t, d)) {
                // The year must be the one that its last two digits lead back to. 1890 and 1990
                // share 90, so at most one of them passes; the other is reported and stored as
                // given.
                if (WindowYear(d.year % 100) == d.year) {
                    target.SetField(f, StoredDate(d));
                    return;
                }
                Problem(CsvProblem::OutsideWindow, f, Quoted(raw));
            } else {
                Problem(CsvProblem::NotDate, f, Quoted(raw));
            }
            target.SetField(f, v);  // as given, as far as the field holds it
            return;
        }
        // Measured after conversion, since a character of several UTF-8 bytes can take fewer in
        // the screen's set.
        if (int(v.size()) > def.length) Problem(CsvProblem::Cut, f, Quoted(raw));
        target.SetField(f, v);
    }

    static std::string Quoted(const std::string& v) { return "\"" + v + "\""; }

    ImportOptions o_;
    const DbLayout& layout_;
    CsvReport& report_;
    CsvReader reader_;
    bool utf8_ = false;
    bool pending_ = false;
    std::vector<int> columns_;  // column -> field (0: none)
    std::vector<std::string> values_;
    std::string converted_, stored_;
    int64_t line_ = 0;
};

}  // namespace

const char* CsvProblemText(CsvProblem p) {
    // The closing report and the lines from Problem both take their wording from here.
    switch (p) {
    case CsvProblem::Cut: return "cut to the field";
    case CsvProblem::Unmapped: return "characters stored as ?";
    case CsvProblem::NotNumber: return "not a number, left blank";
    case CsvProblem::NotDate: return "not a date, stored as given";
    case CsvProblem::OutsideWindow: return "date outside the century window, stored as given";
    case CsvProblem::ExtraValues: return "more values than columns";
    }
    return "";
}

// The constructor already reads the whole input and the header line, so a read error can surface
// here, before the first Next.
std::unique_ptr<ImportSource> MakeCsvSource(const ImportOptions& o, ByteInput& in, const DbLayout& layout,
                                            CsvReport& report) {
    return std::make_unique<CsvSource>(o, in, layout, report);
}

// The DIF header is read here so that a missing one shows as null before any record is stored. Csv
// and Append have makers of their own; a TextSource made for them would answer End at once.
std::unique_ptr<ImportSource> MakeSource(const ImportOptions& o, ByteInput& in, const DbLayout& layout,
                                         bool* difHeaderMissing) {
    if (difHeaderMissing) *difHeaderMissing = false;
    if (o.kind == ImportKind::Fixed) return std::make_unique<FixedSource>(o, in, layout);
    auto s = std::make_unique<TextSource>(o, in, layout);
    if (o.kind == ImportKind::Dif && !s->ReadDifHeader()) {
        if (difHeaderMissing) *difHeaderMissing = true;
        return nullptr;
    }
    return s;
}

std::unique_ptr<ImportSource> MakeAppendSource(const std::string& dataPath, const DbLayout& other,
                                               const DbLayout& layout, int deleteMark) {
    return std::make_unique<AppendSource>(dataPath, other, layout, deleteMark);
}

void AddImportedRecord(OpenDatabase& db, int64_t count, int typeNumeric) {
    AppendRecordTo(db.data, db.index, count, typeNumeric);
}

namespace {

constexpr int64_t kCheckpoint = 4096;
// With 4096 records to a checkpoint, write-back is started every 65,536 records.
constexpr int64_t kWritebackCheckpoints = 16;

// Before-images of what an append overwrites: the end-of-data record, and
// anything an old file held beyond it.
void ProtectAppend(OpenDatabase& db, ChangeJournal* journal, int64_t n) {
    if (!journal) return;
    journal->Protect(db.data.File(), n);
    journal->Protect(db.index.File(), n);
}

}  // namespace

namespace {

// The records of one file known to be on the disk, absolute numbers.
struct Landed {
    int64_t known;     // after the last flush that succeeded
    int64_t oldWhole;  // whole records the file held before the run
};

void FlushInto(plat::RecordFile& f, Landed& landed, int64_t count) {
    f.Flush();
    // Reached only when the flush did not throw, so known does not run ahead of the disk.
    landed.known = count;
}

// The file's length is what reached the disk (after a failed flush it is
// read from the system again); past the old length it is this run's
// records, written in order from the first.
int64_t LandedIn(plat::RecordFile& f, const Landed& landed, int64_t count) {
    try {
        f.Flush();
    } catch (...) {
    }
    const int64_t n = f.RecordCount();
    // A file no longer than before proves nothing about new records, so known decides. With 101
    // old records, a length of 101 gives known, while 150 gives at least 150. The cap at count
    // leaves out a record written but not counted.
    return std::min(n > landed.oldWhole ? std::max(landed.known, n) : landed.known, count);
}

}  // namespace

// Clean-up after a failed import, called from a catch block and therefore noexcept. It returns the
// number of records the database now holds, or start after trying to roll the journal back.
int64_t KeepWhatLanded(OpenDatabase& db, int64_t start, int64_t count, ChangeJournal* journal, int64_t knownData,
                       int64_t knownIndex, int64_t oldData, int64_t oldIndex) noexcept {
    try {
        if (journal) journal->CommitImages();
    } catch (...) {
        // Nothing of the batch may land without its images.
        db.data.File().DropHeldWrites();
        db.index.File().DropHeldWrites();
    }
    int64_t kept = start;
    try {
        // A record counts only when both its data and its index entry landed, hence the smaller of
        // the two.
        kept = std::min(LandedIn(db.data.File(), Landed{knownData, oldData}, count),
                        LandedIn(db.index.File(), Landed{knownIndex, oldIndex}, count));
    } catch (...) {
    }
    db.data.File().DropHeldWrites();
    db.index.File().DropHeldWrites();
    // The records from before the import are not given up, whatever the lengths say; truncating
    // below start would cut them off.
    kept = std::max(kept, start);
    // The end-of-data record right after the last whole record, the files
    // ending there; on a disk too full for it, one record gives up its
    // place. (A failure has one more try at the same place first.)
    for (int attempt = 0; kept >= start; ++attempt) {
        // With kept at 500 and start at 498, the tries are 500, 500, 499 and 498; then the loop
        // ends and the journal is rolled back.
        if (attempt >= 2) --kept;
        if (kept < start) break;
        try {
            // Truncating first gives back the space of whatever lies beyond kept, which the
            // end-of-data record may need.
            db.data.File().Truncate(kept);
            db.index.File().Truncate(kept);
            ProtectAppend(db, journal, kept + 1);
            WriteEndOfDataTo(db.data, kept);
            if (journal)
                journal->Complete(kept - start);
            else
                db.data.File().Flush();
            return kept;
        } catch (...) {
            db.data.File().DropHeldWrites();
        }
    }
    try {
        if (journal) journal->Rollback();
    } catch (...) {
    }
    return start;
}

// count goes in as the number of records present and comes out as the number now held, also when
// an exception leaves the function.
ImportResult RunImportSource(OpenDatabase& db, ImportSource& source, ImportKind kind, int64_t& count,
                             const ImportHooks& hooks, int typeNumeric, ChangeJournal* journal) {
    ImportResult r;
    const int64_t start = count;
    int64_t sinceCheckpoint = 0, checkpoints = 0;
    Landed data{start, db.data.File().RecordCount()}, index{start, db.index.File().RecordCount()};
    const bool countFirst = CountsBeforePause(kind);
    const bool readCountsSkips = kind == ImportKind::Fixed || kind == ImportKind::Append;
    const double most = MostRecords(db.layout.pointerWidth);
    auto counted = [&] {
        ++count;
        ++r.read;
        if (hooks.counted) hooks.counted(r.read, count);
    };
    try {
        for (;;) {
            // Tested before Next, so no record is taken from the source that could not be stored.
            if (double(count) >= most) {
                // Records past the pointers' reach would be lost: stop
                // with every record that fits.
                r.full = true;
                break;
            }
            const SourceStep step = source.Next(db.data);
            if (step == SourceStep::End) break;
            if (step == SourceStep::Skipped) {
                if (source.LastSkipWasMark()) ++r.skipped;
                if (readCountsSkips) ++r.read;
                continue;
            }
            // Must come before the append, which overwrites record count + 1: first the old
            // end-of-data record, then whatever lay behind it.
            ProtectAppend(db, journal, count + 1);
            AddImportedRecord(db, count, typeNumeric);
            // This order decides the fate of the current record on a cancel. Counted first, it
            // stays; otherwise count was not raised yet and the end-of-data record takes its
            // place.
            if (countFirst) counted();
            if (hooks.cancelled && hooks.cancelled()) {
                r.cancelled = true;
                break;
            }
            if (!countFirst) counted();
            if (++sinceCheckpoint >= kCheckpoint) {
                // The saved images go out before the records that overwrite the originals; the
                // other way round, a crash in between could not be undone.
                if (journal) journal->CommitImages();
                FlushInto(db.data.File(), data, count);
                FlushInto(db.index.File(), index, count);
                sinceCheckpoint = 0;
                // The journal's closing sync then finds most of it written.
                if (journal && ++checkpoints % kWritebackCheckpoints == 0) {
                    db.data.File().StartWriteback();
                    db.index.File().StartWriteback();
                }
            }
        }
        ProtectAppend(db, journal, count + 1);
        // Starting from 100 records, the old end mark was record 101; after 50 imported ones the
        // new mark is record 151. A cancelled or full import passes through here as well.
        WriteEndOfDataTo(db.data, count);
        if (journal) {
            journal->Complete(count - start);
        } else {
            db.data.File().Flush();
            db.index.File().Flush();
        }
    } catch (...) {
        // count is corrected before the rethrow, so the caller handling the error sees the records
        // really kept.
        count = KeepWhatLanded(db, start, count, journal, data.known, index.known, data.oldWhole, index.oldWhole);
        throw;
    }
    return r;
}

// Gives one entry for each kind of difference, however many fields show it; an empty list means
// that none was found.
std::vector<LayoutCheck> CompareLayouts(const DbLayout& cur, const DbLayout& other) {
    std::vector<LayoutCheck> out;
    // Only positions present in both layouts are compared. Fields beyond them show up solely as a
    // difference in the counts.
    const int n = std::min(cur.FieldCount(), other.FieldCount());
    auto firstMismatch = [&](auto differs) {
        for (int f = 1; f <= n; ++f)
            if (differs(cur.fields[size_t(f)], other.fields[size_t(f)])) return true;
        return false;
    };
    if (cur.FieldCount() != other.FieldCount()) out.push_back({3, "Field counts differ", true});
    if (firstMismatch([](const FieldDef& a, const FieldDef& b) { return a.length != b.length; }))
        out.push_back({6, "Field lengths don't match", false});
    // Both names pass through FieldName12, so they are compared in the same form and not as they
    // stand in the headers.
    if (firstMismatch([](const FieldDef& a, const FieldDef& b) { return FieldName12(a.name) != FieldName12(b.name); }))
        out.push_back({9, "Field names don't match", true});
    if (firstMismatch([](const FieldDef& a, const FieldDef& b) { return a.type != b.type; }))
        out.push_back({12, "Field types don't match", true});
    if (firstMismatch([](const FieldDef& a, const FieldDef& b) { return a.formula != b.formula; }))
        out.push_back({15, "Calculated fields don't match", true});
    return out;
}

}  // namespace kx::exch
