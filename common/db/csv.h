// CSV (RFC 4180) as the suite reads and writes it, and the character sets
// on the way: the databases hold the screen's character set (CP437), the
// files people exchange today UTF-8. One reader for kx-exp and kx-mkdb.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kx {

// --- character sets ------------------------------------------------------------

// The UTF-8 form of a screen character: every code its glyph (the box
// characters and the symbols of 1-31 and 127 included), except that tab,
// line feed and carriage return stay what they are.
std::string_view ScreenCharUtf8(unsigned char c);
void AppendScreenTextAsUtf8(std::string& out, std::string_view screenText);

// UTF-8 text to screen characters; a character without a counterpart
// becomes "?" and is counted in *unmapped.
void Utf8ToScreenText(std::string_view utf8, std::string& out, int* unmapped);

// Whether a stream of bytes, fed in pieces, is valid UTF-8.
class Utf8Check {
public:
    void Feed(const char* p, size_t n);
    // At the end of the input: false when it was not UTF-8.
    bool Valid() const { return valid_ && carry_.empty(); }

private:
    bool valid_ = true;
    std::string carry_;  // a character cut by the end of a piece
};

// --- writing --------------------------------------------------------------------

// A value as one CSV field: quoted when it holds a comma, a quote, CR or LF
// or begins or ends with a blank; quotes inside doubled.
void AppendCsvField(std::string& out, std::string_view value);

// --- reading --------------------------------------------------------------------

// Records of a CSV text: fields separated by commas, a field in double
// quotes may hold commas, line breaks and doubled quotes; lines end in
// CR LF, LF or CR. A UTF-8 byte order mark at the start is skipped, empty
// lines are skipped. Values are the bytes as they stand (no conversion).
class CsvReader {
public:
    // Fills out with up to n bytes of the input; 0 at its end.
    using Fill = std::function<size_t(char* out, size_t n)>;
    explicit CsvReader(Fill fill);
    // false at the end of the input.
    bool Next(std::vector<std::string>& values);
    // The line the last record began on (1 for the first line).
    int64_t Line() const { return recordLine_; }
    // What was irregular about the last record: a quoted value that the
    // input ended inside, or text after a closing quote (kept in the value).
    enum class Irregular { None, Unterminated, TextAfterQuote };
    Irregular LastIrregular() const { return irregular_; }

private:
    bool Load();
    int Peek() { return (pos_ < end_ || Load()) ? static_cast<unsigned char>(buf_[pos_]) : -1; }
    void EndOfLine(int c);
    int64_t LineEnds(const char* p, const char* e);

    Fill fill_;
    std::string buf_;
    size_t pos_ = 0, end_ = 0;
    bool eof_ = false, started_ = false;
    bool crPending_ = false;  // a quoted value's CR ended the last piece
    int64_t line_ = 1, recordLine_ = 0;
    Irregular irregular_ = Irregular::None;
};

}  // namespace kx
