// The second database of the search between two databases.
#include "common/suite/common_area.h"
#include "platform/files.h"
#include "search/csrch.h"

namespace kx::csrch {

std::string SecondBaseName(const std::string& typed) {
    std::string name = DatabaseBaseOf(typed);
    // A name typed without a directory is looked for in the current data path.
    if (!plat::HasDirectoryPart(name)) name = ca.dataPath + name;
    return name;
}

void ReadSecondHeader(const std::string& base) {
    // Closes the files of the previous choice before their layout is replaced. OpenSecondDatabase
    // later relies on the base and layout set here.
    CloseSecondDatabase();
    SecondDatabase& s = srch.second;
    s.layout = ReadHeader(HeaderPathOf(base));
    s.base = base;
    s.dataName = DataPathOf(base);
    s.count = 0;
}

void OpenSecondDatabase(bool writable) {
    SecondDatabase& s = srch.second;
    const auto mode = writable ? plat::RecordFile::ReadWrite : plat::RecordFile::ReadOnly;
    RecoverDatabase(s.base);
    s.data.Open(DataPathOf(s.base), s.layout, mode);
    s.index.Open(IndexPathOf(s.base), s.layout, mode);
    s.writable = writable;
    // The common area counts only the current database; this one is counted
    // from at most the last 512 records of its data file.
    s.count = CountRecords(s.data, -1, CountReach::LastRecords);
}

void CloseSecondDatabase() {
    SecondDatabase& s = srch.second;
    s.data.Close();
    s.index.Close();
    s.writable = false;
}

}  // namespace kx::csrch
