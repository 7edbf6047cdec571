// The export file formats, byte for byte: each record (and the DIF header
// and end) is appended to a byte string that the run writes out.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/slots.h"

namespace kx::exch {

// The answers of the set-up questions.
struct ExportAnswers {
    bool quotes = true;      // mail-merge
    bool oneLine = true;     // mail-merge: all fields of a record on one line
    bool keepBlanks = false; // mail-merge
    std::string separator = ",";
    bool headings = true;    // DIF
    bool flip = false;       // Last~First written as First Last
    bool buildIndex = false; // clone
    bool byteOrderMark = false;  // CSV: the file begins with the UTF-8 byte order mark
};

// Smith~John -> John Smith: the parts around the first "~" trimmed and
// swapped. A "~" in the first position, or none, leaves the value as it is.
std::string FlipValue(std::string_view v);
// The same for the per-record loops: a flipped value is built in out (its
// room kept from record to record); one that stays is returned as it is.
std::string_view FlipInto(std::string_view v, std::string& out);

class ExportWriter {
public:
    ExportWriter(Target target, const NewLayout& layout, const ExportAnswers& answers, int typeNumeric,
                 int typeDate = 2);
    // DIF: the header and, when asked, the two heading tuples; CSV: the byte
    // order mark when asked and the line of field names; nothing for the
    // other formats.
    // The headings name the source fields (all 12 characters) and underline
    // them with as many "=" as the source field is long.
    void Begin(double recordCount, const DbLayout& source, std::string& out) const;
    // One record from the slot values (values[i] is the source field's
    // content for slot i; ignored for new fields). written = records written
    // before this one.
    void Record(const std::vector<std::string_view>& values, int64_t written, std::string& out);
    // DIF: "-1,0" and "EOD"; nothing for the other formats.
    void End(std::string& out) const;


private:
    void MailMerge(const std::vector<std::string_view>& values, std::string& out);
    void WordPerfect(const std::vector<std::string_view>& values, std::string& out);
    void Dif(const std::vector<std::string_view>& values, int64_t written, std::string& out);
    void FixedRecord(const std::vector<std::string_view>& values, std::string& out);
    void Csv(const std::vector<std::string_view>& values, std::string& out);

    Target target_;
    const NewLayout& layout_;
    ExportAnswers answers_;
    int typeNumeric_;
    int typeDate_;
    std::string scratch_, text_;
};

// A slot's value as the CSV and SQLite forms give it: a number as stored
// without its blanks, a date as YYYY-MM-DD through the century window
// (empty for a blank date), other text in UTF-8 without the blanks that pad
// the field (a date that does not read is such text). v is cut to the slot
// and flipped first when asked; scratch is room for the flip.
enum class PortableKind { Number, Date, Text };
PortableKind PortableValue(const Slot& s, std::string_view v, bool flip, int typeNumeric, int typeDate,
                           std::string& scratch, std::string& out);

// Decimal text of a whole number as the DIF header writes counts.
std::string WholeText(double v);

}  // namespace kx::exch
