#include <iostream>

#include "tools/dbtools/dbtools.h"

namespace kx::tools {

int RunTool(int (*toolMain)(const std::vector<std::string>&, std::ostream&, std::ostream&), int argc,
            char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const int rc = toolMain(args, std::cout, std::cerr);
    std::cout.flush();
    return rc;
}

DbLayout LayoutOf(const std::vector<FieldSpec>& fields, int pointerWidth) {
    DbLayout l;
    l.fields.resize(1);
    for (const FieldSpec& f : fields) {
        FieldDef d;
        d.name = FieldName12(f.name);
        d.length = f.length;
        d.keyWidth = f.keyWidth;
        d.type = f.type;
        d.decimals = f.decimals;
        l.fields.push_back(d);
    }
    l.pointerWidth = pointerWidth;
    l.Compute();
    return l;
}

void CreateDatabase(const std::string& base, const DbLayout& layout, DataFile& data, IndexFile& index) {
    WriteHeader(HeaderPathOf(base), layout);
    data.Open(DataPathOf(base), layout, plat::RecordFile::Create);
    index.Open(IndexPathOf(base), layout, plat::RecordFile::Create);
}

void FinishDatabase(const char* tool, const std::string& base, DataFile& data, IndexFile& index, int64_t count,
                    std::ostream& out) {
    WriteEndOfDataTo(data, count);
    data.Close();
    index.Close();
    out << tool << ": wrote " << HeaderPathOf(base) << ", " << DataPathOf(base) << ", " << IndexPathOf(base) << " ("
        << count << " records)\n";
}

}  // namespace kx::tools
