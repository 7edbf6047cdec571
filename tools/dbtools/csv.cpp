// CSV files as RFC 4180 has them: fields separated by commas, a field in
// double quotes may hold commas and doubled quotes. A quoted field may not
// run over a line end here: a fixed-length field has no use for a line break.
#include <stdexcept>

#include "platform/files.h"
#include "tools/dbtools/dbtools.h"

namespace kx::tools {

namespace {

[[noreturn]] void Fail(const std::string& path, int line, const std::string& what) {
    throw std::runtime_error(path + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

std::vector<CsvRecord> ReadCsvFile(const std::string& path) {
    std::vector<CsvRecord> records;
    plat::TextReader in;
    in.Open(path);
    std::string line;
    int lineNo = 0;
    while (in.ReadLine(line)) {
        ++lineNo;
        if (line.empty()) continue;
        CsvRecord rec;
        rec.line = lineNo;
        size_t i = 0;
        while (true) {
            std::string value;
            if (i < line.size() && line[i] == '"') {
                ++i;
                while (true) {
                    if (i >= line.size()) Fail(path, lineNo, "a quoted value does not end on its line");
                    if (line[i] == '"') {
                        if (i + 1 < line.size() && line[i + 1] == '"') {
                            value += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value += line[i++];
                }
                if (i < line.size() && line[i] != ',') Fail(path, lineNo, "text after a closing quote");
            } else {
                const size_t end = line.find(',', i);
                value = line.substr(i, end == std::string::npos ? std::string::npos : end - i);
                i = end == std::string::npos ? line.size() : end;
            }
            rec.values.push_back(std::move(value));
            if (i >= line.size()) break;
            ++i;  // the comma
        }
        records.push_back(std::move(rec));
    }
    in.Close();
    return records;
}

}  // namespace kx::tools
