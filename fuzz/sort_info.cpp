// The sort information file (NAME.SRT) as kx-main reads it when it opens a
// database of three fields: whatever the file holds, the order it gives
// names a field of the database (or the record number) and ascending or
// descending, so the common area passes the checks every program makes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "common/suite/defaults.h"
#include "platform/errors.h"
#include "platform/files.h"

using namespace kx;

namespace {

std::string dir;

void RemoveDir() {
    for (const char* f : {"/DB.HDR", "/DB.DTA", "/DB.IDX", "/DB.SRT"}) unlink((dir + f).c_str());
    rmdir(dir.c_str());
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    plat::ByteFile f;
    f.Open(path, plat::ByteFile::Create);
    if (size) f.WriteAt(0, data, size);
    f.Close();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kx-fuzz-sortinfo-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    std::atexit(RemoveDir);
    std::vector<FieldDef> fields(4);
    const char* names[] = {"", "NAME", "CITY", "AMOUNT"};
    for (int i = 1; i <= 3; ++i) {
        fields[size_t(i)].name = names[i];
        fields[size_t(i)].length = 10;
        fields[size_t(i)].keyWidth = 4;
        fields[size_t(i)].type = i == 3 ? 5 : 1;
    }
    WriteHeader(dir + "/DB.HDR", fields, 2);
    WriteBytes(dir + "/DB.DTA", nullptr, 0);
    WriteBytes(dir + "/DB.IDX", nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteBytes(dir + "/DB.SRT", data, size);
    ca = CommonArea{};
    FillCommonDefaults(ca, DefaultsOptions{});
    try {
        LoadDatabaseIntoCommonArea(dir + "/DB");
    } catch (const SuiteError&) {
        std::abort();  // the database itself is sound
    }
    if (ca.lastSortField < 0 || ca.lastSortField > ca.fieldCount) std::abort();
    if (ca.lastSortOrder != 0 && ca.lastSortOrder != 1) std::abort();
    try {
        CheckCommonAreaDatabase(ca);
    } catch (const SuiteError&) {
        std::abort();
    }
    return 0;
}
