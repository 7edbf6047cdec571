// The second database of the search between two databases.
#include <algorithm>

#include "common/suite/common_area.h"
#include "platform/files.h"
#include "search/csrch.h"

namespace kx::csrch {

std::string SecondBaseName(const std::string& typed) {
    std::string name = DatabaseBaseOf(typed);
    if (!plat::HasDirectoryPart(name)) name = ca.dataPath + name;
    return name;
}

void ReadSecondHeader(const std::string& base) {
    CloseSecondDatabase();
    SecondDatabase& s = srch.second;
    s.layout = ReadHeader(HeaderPathOf(base));
    s.base = base;
    s.dataName = DataPathOf(base);
    s.count = 0;
}

int64_t SecondRecordCount(DataFile& data, const DbLayout& layout) {
    int64_t n = data.File().ByteLength() / layout.dataRecordLength;
    for (int64_t r = std::max<int64_t>(1, n - 512); r <= n; ++r) {
        if (data.Read(r) && data.IsEndOfData()) return r - 1;
    }
    return n;
}

void OpenSecondDatabase(bool writable) {
    SecondDatabase& s = srch.second;
    const auto mode = writable ? plat::RecordFile::ReadWrite : plat::RecordFile::ReadOnly;
    RecoverDatabase(s.base);
    s.data.Open(DataPathOf(s.base), s.layout, mode);
    s.index.Open(IndexPathOf(s.base), s.layout, mode);
    s.writable = writable;
    s.count = SecondRecordCount(s.data, s.layout);
}

void CloseSecondDatabase() {
    SecondDatabase& s = srch.second;
    s.data.Close();
    s.index.Close();
    s.writable = false;
}

}  // namespace kx::csrch
