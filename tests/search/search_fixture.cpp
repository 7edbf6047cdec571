/*
 * Builds a database on disk, loads and opens it, and reads its files back, so that a test can
 * check what the search engine left there. Opening resets the common area and fills in the
 * defaults before the database is loaded into it, and clears the engine's state last; closing
 * clears that state before the files are closed. The scripted host answers from queues, and its
 * automatic answer also switches off confirmation in the engine's shared state.
 */
#include "search_fixture.h"

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"

namespace srchtest {

void OpenDatabase(const std::string& base, const std::vector<Field>& fields,
                  const std::vector<std::vector<std::string>>& records, int pointerWidth) {
    using namespace kx;
    kxtest::MakeDatabase(base, fields, records, pointerWidth);
    ca = CommonArea{};
    FillCommonDefaults(ca, DefaultsOptions{});
    LoadDatabaseIntoCommonArea(base);
    ca.soundOn = ca.falseValue;
    OpenDatabaseFiles();
    csrch::ResetSearchState();
}

void CloseDatabase() {
    kx::csrch::ResetSearchState();
    kx::CloseDatabaseFiles();
}

std::vector<Entry> ReadIndex(const std::string& base, int entryLength, int pointerWidth) {
    std::string bytes = kxtest::ReadFile(base + ".IDX");
    std::vector<Entry> out;
    const size_t k = size_t(entryLength), p = size_t(pointerWidth);
    // The pointer is the last p bytes of an entry and the key parts are what precedes it, so p
    // must not exceed k. A trailing piece shorter than k is left out.
    for (size_t pos = 0; pos + k <= bytes.size(); pos += k)
        out.push_back({bytes.substr(pos, k - p), kx::DecodePointer(bytes.data() + pos + k - p, int(p))});
    return out;
}

std::string Record(const std::string& dataPath, int len, int64_t r) {
    return kxtest::ReadFile(dataPath).substr(size_t((r - 1) * len), size_t(len));
}

int ScriptedHost::DecidePair(const std::string&, int64_t l, const std::string&, int64_t r) {
    ++pairsAsked;
    pairs.emplace_back(l, r);
    if (decisions.empty()) return kx::csrch::decisionNone;
    int d = decisions.front();
    decisions.pop_front();
    // 'A' stands for the automatic answer: delete the right one, ask no more.
    if (d == 'A') {
        kx::csrch::srch.confirmEach = false;
        return kx::csrch::decisionRight;
    }
    return d;
}

kx::csrch::Confirm ScriptedHost::ConfirmRecord(int64_t, int64_t) {
    if (confirms.empty()) return kx::csrch::Confirm::Yes;
    auto c = confirms.front();
    confirms.pop_front();
    return c;
}

}  // namespace srchtest
