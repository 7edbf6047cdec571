// Fuzz target body for one import reader (KX_FUZZ_KIND names it, before
// this file is included): any bytes must end the import in a number of steps
// bounded by the input's size, every record the database's length with its
// status byte, none beginning with the end-of-data mark.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <string>

#include "exchange/import.h"
#include "tools/dbtools/dbtools.h"

using namespace kx;
using namespace kx::exch;

namespace {

DbLayout Layout() {
    // The date field only for CSV, whose import reads dates; the other
    // forms' corpora were grown on three fields.
    if (ImportKind::KX_FUZZ_KIND == ImportKind::Csv)
        return tools::LayoutOf({{"NAME", 10, 2, 1, 0}, {"AMOUNT", 8, 2, 5, 2}, {"CITY", 6, 2, 1, 0}, {"BORN", 8, 0, 2, 0}}, 2);
    return tools::LayoutOf({{"NAME", 10, 2, 1, 0}, {"AMOUNT", 8, 2, 5, 2}, {"CITY", 6, 2, 1, 0}}, 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const DbLayout layout = Layout();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ImportOptions o;
    o.kind = ImportKind::KX_FUZZ_KIND;
    if (o.kind == ImportKind::Special && !bytes.empty()) {
        o.separator.assign(1, bytes[0]);  // the separator question's answer
        bytes.erase(0, 1);
    }
    ByteInput in;
    in.OpenMemory(bytes);
    CsvReport report;
    auto source = o.kind == ImportKind::Csv ? MakeCsvSource(o, in, layout, report) : MakeSource(o, in, layout);
    if (!source) return 0;  // a DIF file without BOT
    DataFile target;
    target.Bind(layout);
    size_t steps = 0;
    for (;;) {
        const SourceStep s = source->Next(target);
        if (s == SourceStep::End) break;
        // Every step consumes input: more steps than bytes (and one empty
        // record) would be a reader that does not end.
        if (++steps > size + 2) std::abort();
        if (s == SourceStep::Skipped) continue;
        if (int(target.Buffer().size()) != layout.dataRecordLength || target.Status() != '\r') std::abort();
        if (target.Field(1)[0] == '\\') std::abort();  // would read as the end of the data
    }
    return 0;
}
