// The header reader as kx-main opens a database: the input is the .HDR file
// of a database whose .DTA and .IDX are empty. What is accepted must fill the
// entry form within the screen and survive being written and read again.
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

// rmdir removes only an empty directory, so every file made in it has to be listed here; unlink of
// a name that isn't there just fails and is ignored.
void RemoveDir() {
    for (const char* f : {"/DB.HDR", "/DB.DTA", "/DB.IDX", "/DB.SRT", "/AGAIN.HDR"}) unlink((dir + f).c_str());
    rmdir(dir.c_str());
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    plat::ByteFile f;
    f.Open(path, plat::ByteFile::Create);
    // An empty input may come with a null pointer, so nothing is written and the file is only
    // created.
    if (size) f.WriteAt(0, data, size);
    f.Close();
}

bool SameFields(const DbLayout& a, const DbLayout& b) {
    if (a.FieldCount() != b.FieldCount() || a.pointerWidth != b.pointerWidth) return false;
    // Fields count from 1, and the equal counts checked above keep the index valid in both
    // layouts.
    for (int i = 1; i <= a.FieldCount(); ++i) {
        const FieldDef &x = a.fields[i], &y = b.fields[i];
        if (x.name != y.name || x.length != y.length || x.keyWidth != y.keyWidth || x.type != y.type ||
            x.decimals != y.decimals || x.formula != y.formula)
            return false;
    }
    return a.dataRecordLength == b.dataRecordLength && a.indexRecordLength == b.indexRecordLength;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kx-fuzz-header-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real directory name.
    if (!mkdtemp(pattern.data())) std::abort();
    dir = pattern;
    // Registered after dir is constructed, so at exit it runs before dir is destroyed.
    std::atexit(RemoveDir);
    WriteBytes(dir + "/DB.DTA", nullptr, 0);
    WriteBytes(dir + "/DB.IDX", nullptr, 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    WriteBytes(dir + "/DB.HDR", data, size);
    // ca outlives the call; resetting it keeps one input's database from affecting the next.
    ca = CommonArea{};
    FillCommonDefaults(ca, DefaultsOptions{});
    try {
        LoadDatabaseIntoCommonArea(dir + "/DB");
    } catch (const SuiteError&) {
        // A refused header is a normal outcome; only SuiteError counts as one, and other
        // exceptions escape.
        return 0;
    }
    for (const std::string& line : ca.formLine)
        if (line.size() > 80) std::abort();
    const DbLayout layout = LayoutFromCommonArea();
    // Outside the try: an exception from here on, for a header already accepted, ends the run as a
    // failure.
    CheckLayout(layout);
    WriteHeader(dir + "/AGAIN.HDR", layout);
    if (!SameFields(layout, ReadHeader(dir + "/AGAIN.HDR"))) std::abort();
    return 0;
}
