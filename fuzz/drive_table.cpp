// The drive table a run carries in KESTRIX_DRIVES: the input is the
// variable's text. Every entry read is a drive letter with a directory, the
// entries written again (as kx-main writes them) read back the same, and the
// table can be installed and used for paths.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/suite/transfer.h"
#include "platform/errors.h"
#include "platform/files.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string spec(reinterpret_cast<const char*>(data), size);
    const auto entries = ParseDriveTable(spec);
    std::string again;
    for (const auto& [letter, dir] : entries) {
        const char u = char(letter & ~0x20);
        if (u < 'A' || u > 'Z' || dir.empty()) std::abort();
        again = AddDriveTableEntry(again, letter, dir);
    }
    if (ParseDriveTable(again) != entries) std::abort();
    plat::ClearDrives();
    for (const auto& [letter, dir] : entries) {
        plat::MapDrive(letter, dir);
        try {
            plat::HostPath(std::string(1, letter) + ":\\DB.HDR");
        } catch (const SuiteError&) {
        }
    }
    plat::ClearDrives();
    return 0;
}
