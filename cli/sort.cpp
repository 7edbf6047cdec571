// kx sort: the index in the order of up to ten levels, through kx-sort's
// engine, under the lock and the journal as kx-sort sorts.
#include <optional>
#include <string>
#include <vector>

#include "cli/kx.h"
#include "common/ui/allsubs.h"
#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "sort/sortengine.h"

namespace kx::cli {

namespace {

using namespace kx::csort;

// The engine's user: nothing asked; the records read into groups and then
// the entries written as a progress line, a run that cannot go on said why.
class CliSortHost : public SortHost {
public:
    // Only the total is kept here. Each progress line is made when its phase begins, so a phase
    // that is never reached shows none.
    CliSortHost(int64_t records, bool quiet) : records_(records), quiet_(quiet) {}
    // Both refusals leave their reason in problem, which Sort prints after the engine has returned
    // and the run has been abandoned.
    void NotEnoughRoom() override { problem = "not enough room for the new index beside the old one"; }
    bool WorkSpaceShort(int64_t freeBytes, int64_t need) override {
        // The need is rounded up and the free space down, so the two never look equal when room is
        // short: 2500 bytes needed with 2400 free reads as 3 KB against 2 KB.
        problem = "the work file " + ca.sortWorkPrefix + kWorkFileName + " needs " + std::to_string(need / 1024 + 1) +
                  " KB, the disk has " + std::to_string(freeBytes / 1024) + " KB";
        return false;
    }
    void LoadingGroup(int64_t, int64_t last) override {
        if (!reading_) reading_.emplace("sort (reading)", records_, quiet_);
        reading_->Update(last);
    }
    void IndexBegins(IndexFrom) override {
        // The reading line is ended before the writing line starts. If no group was ever loaded
        // there is nothing to end, and the reset does nothing.
        reading_.reset();
        writing_.emplace("sort (writing)", records_, quiet_);
    }
    void IndexProgress(int64_t position) override {
        if (writing_) writing_->Update(position);
    }

    std::string problem;

private:
    int64_t records_;
    bool quiet_;
    std::optional<Progress> reading_, writing_;
};

// One sort level as parsed. Positions count from 1 and last is included; the record number keeps 1
// and 0, which gives a key length of 0.
struct Level {
    int field = 0;  // 0 the record number
    int first = 1, last = 0;
    int order = orderAscending;
};

// Takes 3-10 as 3 and 10. A dash at either end or a second dash is refused, and nine characters at
// most leave seven digits to a number, so the conversions can't overflow. Whether FROM is before
// TO is left to ParseLevel.
bool IsRange(const std::string& s, int& from, int& to) {
    const size_t dash = s.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == s.size() || s.size() > 9) return false;
    const std::string a = s.substr(0, dash), b = s.substr(dash + 1);
    if (a.find_first_not_of("0123456789") != std::string::npos || b.find_first_not_of("0123456789") != std::string::npos)
        return false;
    from = std::stoi(a);
    to = std::stoi(b);
    return true;
}

// Within this namespace it hides the kx::LowerAscii that allsubs.h declares. Bytes outside A-Z
// pass unchanged.
std::string LowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return s;
}

std::string NameOf(const DbLayout& layout, int f) {
    return f == 0 ? "the record number" : std::string(TrimBlanks(layout.fields[size_t(f)].name));
}

// One --by: FIELD[:FROM-TO][:desc] (or :asc); false with why.
bool ParseLevel(const std::string& by, const DbLayout& layout, Level& out, std::string& why) {
    std::string rest = by;
    bool orderGiven = false, portionGiven = false;
    int from = 0, to = 0;
    // At most two parts come off, from the right: NAME:3-10:desc gives desc, then 3-10, and leaves
    // NAME. The order counts only as the last part; in NAME:desc:3-10 the loop stops at desc,
    // which stays on the name and is refused below.
    for (int k = 0; k < 2; ++k) {
        const size_t colon = rest.rfind(':');
        if (colon == std::string::npos) break;
        const std::string part = LowerAscii(rest.substr(colon + 1));
        if (!orderGiven && !portionGiven && (part == "desc" || part == "asc")) {
            out.order = part == "desc" ? orderDescending : orderAscending;
            orderGiven = true;
        } else if (!portionGiven && IsRange(part, from, to)) {
            portionGiven = true;
        } else {
            break;
        }
        rest.resize(colon);
    }
    const std::string name(TrimBlanks(rest));
    // FieldOf answers 0 for an unknown name, and 0 is also the record number's own number, so a
    // typed "0" has to be told apart by its text.
    out.field = name == "0" ? 0 : FieldOf(layout, name);
    if (name != "0" && out.field == 0) {
        // If what stands before the first colon is a valid field, the rest is to blame: NAME:3_10
        // is told that 3_10 is not understood, not that a field is missing.
        const size_t colon = name.find(':');
        if (colon != std::string::npos && (name.substr(0, colon) == "0" || FieldOf(layout, name.substr(0, colon)) > 0))
            why = name.substr(colon + 1) + ": not FIELD[:FROM-TO][:desc] (character positions FROM-TO, then desc or asc)";
        else
            why = "no field " + name + " (kx info lists the fields; 0 is the record number)";
        return false;
    }
    // What the Sort Section asks a portion of: fields below the numeric types.
    const bool text = out.field > 0 && layout.fields[size_t(out.field)].type < ca.typeNumeric;
    const int length = out.field > 0 ? layout.fields[size_t(out.field)].length : 0;
    if (portionGiven && !text) {
        why = NameOf(layout, out.field) + (out.field == 0 ? " is" : " is numeric and is") +
              " sorted whole: no FROM-TO";
        return false;
    }
    // For a field of 20 characters 1-20 passes, while 0-5, 9-4 and 5-25 are refused.
    if (portionGiven && (from < 1 || to < from || to > length)) {
        why = "FROM-TO within 1-" + std::to_string(length) + " (" + NameOf(layout, out.field) + " has " +
              std::to_string(length) + " characters), FROM not after TO";
        return false;
    }
    // Without a portion the whole field is the key.
    out.first = portionGiven ? from : 1;
    out.last = portionGiven ? to : length;
    return true;
}

}  // namespace

// Checks every level before anything is written, fills sortState, then runs the engine. Needs at
// least one --by, as the first level is read without a test.
int Sort(const Args& a) {
    Summary sum("sort");
    if (a.by.size() > size_t(kMaxLevels)) {
        Say("sort", "at most " + std::to_string(kMaxLevels) + " levels (--by)");
        return exitUsage;
    }
    OpenIntoCommonArea(a.database);
    const DbLayout layout = LayoutFromCommonArea();
    std::vector<Level> levels;
    for (const std::string& by : a.by) {
        Level level;
        std::string why;
        if (!ParseLevel(by, layout, level, why)) {
            Say("sort", "--by " + by + ": " + why);
            return exitUsage;
        }
        // Record numbers leave no ties, so a later level could have no effect. The record number
        // may therefore only come last, as in CITY and then 0.
        if (!levels.empty() && levels.back().field == 0) {
            Say("sort", "--by " + by + ": nothing can follow the record number, which is unique");
            return exitUsage;
        }
        levels.push_back(level);
    }
    // 0 as the first level is the Sort Section's record-number order.
    const bool recordOrder = levels.front().field == 0;
    if (recordOrder && levels.front().order == orderDescending) {
        Say("sort", "--by " + a.by.front() + ": the record number first is record-number order, ascending only");
        return exitUsage;
    }

    const std::string base = DatabaseBaseOf(a.database);
    ResetSortState();
    sortState.levelCount = int(levels.size());
    for (size_t i = 0; i < levels.size(); ++i) {
        // The engine's level arrays count from 1, the vector from 0.
        const size_t l = i + 1;
        sortState.levelField[l] = levels[i].field;
        sortState.levelFirst[l] = levels[i].first;
        // Both ends count: 3-10 is a key of 8 characters.
        sortState.levelKeyLength[l] = levels[i].last - levels[i].first + 1;
        sortState.levelOrder[l] = levels[i].order;
    }
    // As the dialogue stores the first level.
    ca.lastSortField = levels.front().field;
    ca.lastSortOrder = levels.front().order;
    // The work file beside the database, as the drive question's Enter puts it
    // where sortWorkPrefix says.
    ca.sortWorkPrefix = ca.dataPath;

    CliSortHost host(RecordTotal(), a.json);
    // The engine holds a pointer to this local object, so it is taken back on both ways out,
    // before host goes out of scope.
    SetSortHost(&host);
    bool done = false;
    try {
        // Tested first, so an index that can't be written stops the run before the database is
        // opened or taken.
        plat::CheckWritable(ca.indexFileName);
        OpenDataFile();
        TakeDatabase();
        if (recordOrder) {
            IndexRecordNumberOrder();
            done = true;
        } else {
            // The order matters: groups run only after a successful plan, and the cancel flag is
            // read only after they have run.
            done = PlanSort() && RunGroups() && !sortState.sortCancelled;
        }
        if (done) {
            WriteSortInfo();
            CompleteSortRun();
        } else {
            AbandonSortRun();
        }
    } catch (...) {
        // The exception goes on to the caller once the host is detached and the files are cleaned
        // up and closed.
        SetSortHost(nullptr);
        CleanupFiles();
        CloseDataFile();
        throw;
    }
    SetSortHost(nullptr);
    CloseDataFile();
    if (!done) {
        Say("sort", host.problem.empty() ? "the sort did not complete" : host.problem);
        return sum.Done(a.json, exitFile);
    }
    nlohmann::json shown = nlohmann::json::array();
    for (const Level& l : levels) {
        nlohmann::json j = {{"field", NameOf(layout, l.field)}, {"number", l.field},
                            {"order", l.order == orderAscending ? "ascending" : "descending"}};
        // The record number has no character positions, so from and to are left out for it.
        if (l.field > 0) {
            j["from"] = l.first;
            j["to"] = l.last;
        }
        shown.push_back(j);
    }
    sum["database"] = base;
    sum["records"] = RecordTotal();
    sum["levels"] = shown;
    // Record-number order never goes through RunGroups, so it reports 0 groups.
    sum["groups"] = recordOrder ? 0 : sortState.groupCount;
    sum["index"] = ca.indexFileName;
    return sum.Done(a.json, RecordTotal() > 0 ? exitDone : exitNothing);
}

}  // namespace kx::cli
