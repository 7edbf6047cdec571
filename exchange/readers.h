// Readers of the import forms, over a byte stream. They know the forms'
// syntax only; storing values into fields is the import's business. Every
// reader ends on any input (binary garbage, a cut file) without hanging.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace kx::exch {

// Buffered reading of a file (or of bytes in memory, for tests and fuzzing).
class ByteInput {
public:
    void OpenFile(const std::string& path);
    void OpenMemory(std::string bytes);
    void Close();
    int64_t Size() const { return size_; }
    int64_t Position() const { return pos_; }
    bool AtEnd() { return pos_ >= size_; }
    // Back to the first byte (a second pass over the same input).
    void Rewind() { pos_ = 0; }
    // The byte at the position, or -1 at the end.
    int Peek();
    int Get();
    // Up to n bytes; returns how many.
    size_t Read(char* out, size_t n);
    // A line without its end (CR LF, LF or CR); false at the end of the input.
    bool ReadLine(std::string& line);

private:
    bool Fill();
    plat::ByteFile file_;
    bool memory_ = false;
    std::string buf_;
    int64_t bufStart_ = 0;
    int64_t pos_ = 0, size_ = 0;
};

// Regular and special mail-merge: fields across lines, quotes switch quoting
// (not kept), the separator ends a field outside quotes, a line end ends a
// field; a record is fieldCount fields whatever the lines. Values untrimmed.
class MailMergeReader {
public:
    MailMergeReader(ByteInput& in, std::string separator, int fieldCount);
    // false when the input holds no more fields.
    bool Next(std::vector<std::string>& values);

private:
    void ReadField(std::string& value);
    ByteInput& in_;
    std::string sep_;
    int fieldCount_;
    std::string line_;
    size_t pos_ = 0;
    bool haveLine_ = false;
    bool ended_ = false;
};

// WordPerfect secondary merge file: fields end with byte 18, records with
// byte 5 (each followed by one byte, and 9 more when that one is 220), line
// feeds are dropped. fields holds what one record gave (at most maxFields).
class WordPerfectReader {
public:
    WordPerfectReader(ByteInput& in, int maxFields);
    bool Next(std::vector<std::string>& values);

private:
    void SkipCode();
    ByteInput& in_;
    int maxFields_;
};

// DIF: items separated by commas and line ends; header up to BOT (with the
// vector count of VECTORS), then one tuple per record until EOD.
class DifReader {
public:
    DifReader(ByteInput& in, int maxFields);
    // false when the input ends before BOT.
    bool ReadHeader();
    // One tuple's values (numbers as decimal text); false at EOD or the end.
    bool Next(std::vector<std::string>& values);
    // The value a number item that cannot be converted stands for.
    static constexpr double kTooLarge = 999999999999999.0;

private:
    bool Item(std::string& item);
    ByteInput& in_;
    int maxFields_;
    int vectors_ = 0;
    bool ended_ = false;
};

// Fixed-length records of recordLength bytes: false at the end or at a
// partial last record.
class FixedReader {
public:
    FixedReader(ByteInput& in, int recordLength) : in_(in), length_(recordLength) {}
    bool Next(std::string& record);

private:
    ByteInput& in_;
    int length_;
    int64_t n_ = 0;
};

// Text-editor (SDF) lines cut at the field lengths; a field the line does
// not reach is left out (values holds only the fields reached).
class SdfReader {
public:
    SdfReader(ByteInput& in, std::vector<int> lengths) : in_(in), lengths_(std::move(lengths)) {}
    bool Next(std::vector<std::string>& values);

private:
    ByteInput& in_;
    std::vector<int> lengths_;
    std::string line_;
};

// A number as the import writes it before storing: decimal text, "-" for a
// negative value, no leading blank.
std::string NumberAsText(double v);
// The value of a text (0 when it is not a number; kTooLarge when too large).
double TextAsNumber(std::string_view s);
// The number a DIF or WordPerfect value stands for, as NumberAsText writes
// it but without an exponent and with every digit the text gives: a value
// of 16 or more digits would lose digits in a double, and an exponent would
// be cut away by the storing rule. Not a number: "0"; too large for a
// double: kTooLarge.
std::string PlainNumberText(std::string_view s);

// The storing rule of DIF and WordPerfect values into a field of length
// len, type and decimals: text left-justified; numbers formatted to the
// decimals without rounding, giving up decimals where the field is short,
// asterisks where even that fails. Returns exactly len characters.
std::string StoreValue(std::string_view v, int len, int type, int decimals, int typeNumeric);

}  // namespace kx::exch
