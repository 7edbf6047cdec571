// The export run: the open database walked in index order, every selected
// record written to the new file (or, for a clone, to a new database). An
// existing file is replaced only when the new one is complete; a failure on
// the way leaves it as it was and no half-written file under its name.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/db/dbfiles.h"
#include "common/db/dbjournal.h"
#include "common/db/records.h"
#include "exchange/outformats.h"
#include "exchange/slots.h"
#include "formula/formula.h"
#include "formula/selection.h"
#include "platform/files.h"
#include "platform/replacefile.h"

namespace kx::exch {

struct ExportJob {
    Target target = Target::Regular;
    NewLayout layout;
    ExportAnswers answers;
    std::string outputName;  // the file; for a clone its data file
    std::string headerName;  // clone
    std::string indexName;   // clone
    FormulaPtr selection;    // null: every record
    int pointerWidth = 2;    // clone: of the open database
    int typeNumeric = 5;
    int typeDate = 2;
    // When set (not for a clone), the bytes of the file go here as they are
    // written and no file is made: a pipe gets what the file would hold.
    std::function<void(const char* data, size_t n)> stream;
};

class ExportRun {
public:
    // The files of db stay open and unchanged; recordCount entries are walked.
    ExportRun(const ExportJob& job, OpenDatabase& db, int64_t recordCount);
    ~ExportRun();
    // Begins the replacement of the output(s) and writes what comes before
    // the first record (DIF header and headings). A clone's target database
    // is locked for writing here (SuiteError(errDatabaseInUse) when another
    // program holds it).
    void Open();
    // Visits the next index entry and formats its record when selected.
    // false when the walk has ended. Nothing is written to disk here.
    bool Step();
    // Writes what Step formatted once enough has gathered (or always).
    bool FlushDue() const;
    void Flush();
    bool AtEnd() const { return ended_; }
    // After the last record or a cancel: end-of-data record and header of a
    // clone, DIF end; closes and puts the new files in place.
    void Finish();
    // Forgets the new files (a failure): the old ones stay.
    void Abandon() noexcept;

    int64_t Written() const { return written_; }
    int64_t RecordCount() const { return recordCount_; }

private:
    void WriteSelected();

    const ExportJob& job_;
    OpenDatabase& db_;
    int64_t recordCount_;
    ExportWriter writer_;
    std::unique_ptr<FormulaSelection> selection_;
    std::unique_ptr<RecordWalk> walk_;
    std::vector<std::string_view> values_;
    std::string out_;
    int64_t written_ = 0;
    bool ended_ = false;

    plat::ReplacementFile outFile_;
    plat::ByteFile out_file_;
    // clone
    DbLayout newLayout_;
    DataFile newRecord_;
    plat::ReplacementFile indexFile_, headerFile_;
    IndexFile newIndex_;
    // The clone's target, held from Open; its three files are replaced as
    // one under the journal, which keeps the old ones for a roll-back.
    DatabaseLock targetLock_;
    ChangeJournal journal_;
};

}  // namespace kx::exch
