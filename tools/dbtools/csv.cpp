// kx-mkdb's CSV input through the suite's CSV reader: a quoted value may
// hold commas, doubled quotes and line breaks; a file that is valid UTF-8
// is converted to the screen's character set, any other is taken as bytes.
#include <stdexcept>

#include "common/db/csv.h"
#include "platform/files.h"
#include "tools/dbtools/dbtools.h"

namespace kx::tools {

namespace {

[[noreturn]] void Fail(const std::string& path, int64_t line, const std::string& what) {
    throw std::runtime_error(path + ":" + std::to_string(line) + ": " + what);
}

}  // namespace

std::vector<CsvRecord> ReadCsvFile(const std::string& path) {
    plat::ByteFile file;
    file.Open(path, plat::ByteFile::ReadOnly);
    std::string bytes(size_t(file.Length()), '\0');
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    file.Close();
    Utf8Check check;
    check.Feed(bytes.data(), bytes.size());
    const bool utf8 = check.Valid();

    size_t at = 0;
    CsvReader reader([&](char* out, size_t n) {
        const size_t take = std::min(n, bytes.size() - at);
        std::copy_n(bytes.data() + at, take, out);
        at += take;
        return take;
    });
    std::vector<CsvRecord> records;
    std::vector<std::string> values;
    std::string text;
    while (reader.Next(values)) {
        if (reader.LastIrregular() == CsvReader::Irregular::Unterminated)
            Fail(path, reader.Line(), "a quoted value does not end");
        if (reader.LastIrregular() == CsvReader::Irregular::TextAfterQuote)
            Fail(path, reader.Line(), "text after a closing quote");
        CsvRecord rec;
        rec.line = int(reader.Line());
        for (const std::string& v : values) {
            if (!utf8) {
                rec.values.push_back(v);
                continue;
            }
            int unmapped = 0;
            Utf8ToScreenText(v, text, &unmapped);
            if (unmapped > 0) Fail(path, reader.Line(), "\"" + v + "\" holds characters the character set lacks");
            rec.values.push_back(text);
        }
        records.push_back(std::move(rec));
    }
    return records;
}

}  // namespace kx::tools
