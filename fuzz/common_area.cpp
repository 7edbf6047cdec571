// The common-area file a program reads at a transfer. What is read must
// write back to the same text; what passes the start checks must be safe to
// lay out records and index entries on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/suite/common_area.h"
#include "common/db/dbfiles.h"
#include "platform/errors.h"

using namespace kx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static CommonArea c;
    try {
        CommonAreaFromJson(std::string(reinterpret_cast<const char*>(data), size), c);
    } catch (const SuiteError&) {
        return 0;
    }
    const std::string text = CommonAreaToJson(c);
    CommonArea again;
    CommonAreaFromJson(text, again);
    if (CommonAreaToJson(again) != text) std::abort();

    DbLayout layout;
    try {
        layout = CheckCommonAreaDatabase(c);
    } catch (const SuiteError&) {
        return 0;
    }
    // A record and an entry laid out on the accepted table, filled from the
    // common area's buffers, keyed by both rules.
    DataFile record;
    record.Bind(layout);
    for (int i = 1; i <= layout.FieldCount(); ++i) record.SetField(i, c.fieldBuffer[i]);
    std::string key;
    BuildIndexKeySort(record, key, c.deleteMark, c.typeNumeric);
    if (int(key.size()) != layout.KeyLength()) std::abort();
    for (int i = 1; i <= layout.FieldCount(); ++i) {
        const FieldDef& f = layout.fields[i];
        if (KeyPartImport(record.Field(i), f.type, f.keyWidth, c.typeNumeric).size() != size_t(f.keyWidth))
            std::abort();
    }
    return 0;
}
