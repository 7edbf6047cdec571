/*
 * Reads the import forms through one buffered byte source and turns their texts into numbers and
 * field contents. ByteInput keeps a window of the file around its position; the readers hold a
 * reference to it, so it must outlive them, and they move its position as they go. A caller
 * repeats Next until it returns false, and for DIF calls ReadHeader first to pass the header and
 * learn the tuple width. PlainNumberText and StoreValue then shape a value for its field.
 */
#include "exchange/readers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "formula/formula.h"

namespace kx::exch {

namespace {
// Files are read in pieces of 65536 bytes; lines and records may cross from one piece to the next.
constexpr size_t kChunk = 1 << 16;
}

// --- ByteInput ----------------------------------------------------------------

void ByteInput::OpenFile(const std::string& path) {
    Close();
    file_.Open(path, plat::ByteFile::ReadOnly);
    // The size is taken once, at opening. Bytes added to the file later are not read.
    size_ = file_.Length();
    memory_ = false;
}

void ByteInput::OpenMemory(std::string bytes) {
    Close();
    // Close has set bufStart_ to 0, so in memory mode a position is directly an index into buf_,
    // which holds the whole input.
    buf_ = std::move(bytes);
    size_ = int64_t(buf_.size());
    memory_ = true;
}

void ByteInput::Close() {
    if (file_.IsOpen()) file_.Close();
    buf_.clear();
    bufStart_ = pos_ = size_ = 0;
    memory_ = false;
}

// After true, the byte at pos_ is inside buf_, at index pos_ - bufStart_; Peek, Read and ReadLine
// rely on that. A refill replaces the buffer, so pointers into it do not survive this call.
bool ByteInput::Fill() {
    if (pos_ >= size_) return false;
    if (memory_) return true;
    // The lower bound matters after Rewind: pos_ is then before the window and the first piece has
    // to be loaded again.
    if (pos_ >= bufStart_ && pos_ < bufStart_ + int64_t(buf_.size())) return true;
    buf_.resize(kChunk);
    const size_t got = file_.ReadAt(pos_, buf_.data(), kChunk);
    buf_.resize(got);
    bufStart_ = pos_;
    if (got == 0) {
        size_ = pos_;  // the file was shortened under us
        return false;
    }
    return true;
}

int ByteInput::Peek() {
    if (!Fill()) return -1;
    // Going through unsigned char keeps byte 255 apart from the -1 that marks the end.
    return static_cast<unsigned char>(buf_[size_t(pos_ - bufStart_)]);
}

int ByteInput::Get() {
    const int c = Peek();
    if (c >= 0) ++pos_;
    return c;
}

size_t ByteInput::Read(char* out, size_t n) {
    size_t done = 0;
    // A turn copies what the window still holds, and Fill loads the next piece, so the result is
    // short only where the input ends.
    while (done < n && Fill()) {
        const size_t at = size_t(pos_ - bufStart_);
        const size_t take = std::min(n - done, buf_.size() - at);
        std::copy_n(buf_.data() + at, take, out + done);
        done += take;
        pos_ += int64_t(take);
    }
    return done;
}

// A last line without a line end is still returned as true. After a final line end the next call
// gives false, so no extra empty line appears.
bool ByteInput::ReadLine(std::string& line) {
    line.clear();
    if (AtEnd()) return false;
    while (Fill()) {
        const size_t at = size_t(pos_ - bufStart_);
        const char* begin = buf_.data() + at;
        const char* end = buf_.data() + buf_.size();
        const char* stop = static_cast<const char*>(std::memchr(begin, '\n', size_t(end - begin)));
        if (!stop) stop = end;
        // The search for CR stops at the LF already found, so stop ends up at whichever comes
        // first.
        if (const void* cr = std::memchr(begin, '\r', size_t(stop - begin))) stop = static_cast<const char*>(cr);
        line.append(begin, stop);
        pos_ += stop - begin;
        if (stop < end) {
            // The byte is copied before Peek, which may refill the buffer that stop points into.
            // This happens when CR is the last byte of one piece and its LF the first of the next.
            const char c = *stop;
            ++pos_;
            if (c == '\r' && Peek() == '\n') ++pos_;
            return true;
        }
    }
    return true;
}

// --- mail-merge -----------------------------------------------------------------

MailMergeReader::MailMergeReader(ByteInput& in, std::string separator, int fieldCount)
    : in_(in), sep_(std::move(separator)), fieldCount_(std::max(fieldCount, 1)) {}

// Reads one field from line_ at pos_. On reaching the line's end it loads the next line at once,
// so ended_ is already set when the last field has been read and Next can refuse a further record.
// Quoting is local to the call: a line end closes the field even inside quotes. After a separator
// at the end of a line, the next call finds nothing left and yields an empty field.
void MailMergeReader::ReadField(std::string& value) {
    value.clear();
    bool quoted = false;
    for (;;) {
        if (pos_ >= line_.size()) {
            haveLine_ = in_.ReadLine(line_);
            pos_ = 0;
            if (!haveLine_) ended_ = true;
            return;
        }
        const char c = line_[pos_];
        if (c == '"') {
            // Inside quotes a doubled quote stands for one quote of the value.
            if (quoted && pos_ + 1 < line_.size() && line_[pos_ + 1] == '"') {
                value += '"';
                pos_ += 2;
                continue;
            }
            quoted = !quoted;
            ++pos_;
        } else if (!quoted && !sep_.empty() && line_.compare(pos_, sep_.size(), sep_) == 0) {
            pos_ += sep_.size();
            return;
        } else {
            // Copy the run up to the next quote or (outside quotes) separator start at once.
            const char* const first = line_.data() + pos_;
            const char* const last = line_.data() + line_.size();
            // The first character is taken without a test, as it is known to be neither a quote
            // nor a full separator. This also guarantees progress where only the first character
            // of a longer separator matches.
            const char* p = first + 1;
            if (!quoted && !sep_.empty()) {
                const char s0 = sep_[0];
                while (p < last && *p != '"' && *p != s0) ++p;
            } else {
                while (p < last && *p != '"') ++p;
            }
            value.append(first, p);
            pos_ += size_t(p - first);
        }
    }
}

bool MailMergeReader::Next(std::vector<std::string>& values) {
    if (!haveLine_ && !ended_) {
        haveLine_ = in_.ReadLine(line_);
        pos_ = 0;
        if (!haveLine_) ended_ = true;
    }
    if (ended_) return false;
    // Reuses the strings' storage from record to record; ReadField clears each.
    values.resize(size_t(fieldCount_));
    for (auto& v : values) v.clear();
    // When the input ends inside a record, the remaining fields stay empty, and values still has
    // fieldCount_ entries.
    for (int f = 0; f < fieldCount_ && !ended_; ++f) ReadField(values[size_t(f)]);
    return true;
}

// --- WordPerfect ------------------------------------------------------------------

WordPerfectReader::WordPerfectReader(ByteInput& in, int maxFields) : in_(in), maxFields_(std::max(maxFields, 1)) {}

// At the end of the input Get returns -1 and moves nothing, so a code cut off by the end does no
// harm.
void WordPerfectReader::SkipCode() {
    in_.Get();
    if (in_.Get() == 220)
        for (int i = 0; i < 9; ++i) in_.Get();
}

bool WordPerfectReader::Next(std::vector<std::string>& values) {
    values.clear();
    if (in_.AtEnd()) return false;
    std::string value;
    bool recordEnded = false;
    while (!recordEnded) {
        value.clear();
        for (;;) {
            const int c = in_.Peek();
            if (c < 0) {
                recordEnded = true;
                break;
            }
            if (c == 18) {
                SkipCode();
                // A record code right after a field code ends the record without another field.
                // Otherwise a, 18, line feed, 5, line feed would give a and an extra empty value.
                if (in_.Peek() == 5) {
                    SkipCode();
                    recordEnded = true;
                }
                break;
            }
            if (c == 5) {
                SkipCode();
                recordEnded = true;
                break;
            }
            in_.Get();
            if (c != '\n') value += char(c);
        }
        // Fields beyond the limit are read and dropped, which leaves the position at the start of
        // the next record.
        if (int(values.size()) < maxFields_) values.push_back(value);
    }
    return true;
}

// --- DIF ------------------------------------------------------------------------------

DifReader::DifReader(ByteInput& in, int maxFields) : in_(in), maxFields_(std::max(maxFields, 1)) {}

// Quotes are dropped and protect commas, but not line ends: 1,"a,b" gives the items 1 and a,b.
// True means that at least one byte was consumed, so loops over items come to an end.
bool DifReader::Item(std::string& item) {
    item.clear();
    if (in_.AtEnd()) return false;
    bool quoted = false;
    for (;;) {
        const int c = in_.Get();
        if (c < 0) return true;
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            return true;
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && in_.Peek() == '\n') in_.Get();
            return true;
        } else {
            item += char(c);
        }
    }
}

bool DifReader::ReadHeader() {
    std::string item, skip;
    while (Item(item)) {
        if (item.compare(0, 3, "BOT") == 0) return true;
        if (item.compare(0, 7, "VECTORS") == 0) {
            // The name is followed by 0, the count and an empty text. With VECTORS, then 0,3 and
            // "", the second item read here is the 3.
            Item(skip);
            std::string v;
            Item(v);
            const double n = TextAsNumber(v);
            // 0 stands for an unknown width; Next then relies on the -1 item alone to end a tuple.
            vectors_ = n >= 1 && n <= 1e6 ? int(n) : 0;
            Item(skip);
        }
    }
    return false;
}

// A value is three items: its type, a number and the text of the second line. Type 1 takes the
// third as its value; other types except -1 take the number and skip the third, such as V. The
// tuple ends at -1 or once vectors_ values are read.
bool DifReader::Next(std::vector<std::string>& values) {
    values.clear();
    if (ended_) return false;
    std::string t, x, s;
    bool complete = false;
    for (int f = 1;; ++f) {
        if (!Item(t)) {
            ended_ = true;
            return !values.empty();
        }
        Item(x);
        const double type = TextAsNumber(t);
        std::string value;
        if (type == -1) break;
        if (type == 1) {
            Item(value);
        } else {
            value = PlainNumberText(x);
            Item(s);
        }
        if (int(values.size()) < maxFields_) values.push_back(value);
        if (vectors_ > 0 && f >= vectors_) {
            complete = true;
            break;
        }
    }
    // With the full width read, the -1 and 0 before the tag are still waiting. When the loop ended
    // at -1, they have already been consumed.
    if (complete) {
        Item(s);
        Item(s);
    }
    std::string tag;
    // The tag after a tuple tells whether another follows. Without BOT this tuple is still
    // delivered, and the next call returns false.
    if (!Item(tag) || tag.compare(0, 3, "BOT") != 0) ended_ = true;
    return true;
}

// --- fixed length and SDF ----------------------------------------------------------

bool FixedReader::Next(std::string& record) {
    // A length below 1 would never move the position, so it yields no records.
    if (length_ < 1) return false;
    ++n_;
    // n_ * length_ is where this record ends, counted from the first byte. With length 10 and 25
    // bytes, the third record would end at 30 and is refused. n_ is not reset by Rewind, so a
    // second pass needs a new reader.
    if (n_ * length_ > in_.Size() || in_.AtEnd()) return false;
    record.resize(size_t(length_));
    return in_.Read(record.data(), record.size()) == record.size();
}

bool SdfReader::Next(std::vector<std::string>& values) {
    values.clear();
    if (!in_.ReadLine(line_)) return false;
    size_t at = 0;
    for (int len : lengths_) {
        // With lengths 5, 3 and 4, a line of 7 characters gives values of 5 and 2 characters and
        // no third. An empty line gives true with no values.
        if (at >= line_.size()) break;
        values.push_back(line_.substr(at, size_t(len)));
        at += size_t(len);
    }
    return true;
}

// --- values -------------------------------------------------------------------------

std::string NumberAsText(double v) {
    std::string out;
    NumberToText(v, out);
    return out;
}

double TextAsNumber(std::string_view s) {
    const double v = TextToNumber(s);
    // The reader saturates where a number leaves the range of a double.
    return std::isfinite(v) && std::fabs(v) < std::numeric_limits<double>::max() ? v : DifReader::kTooLarge;
}

// Works on digits and the place of the point, without going through a double. For -0012.50E3 the
// digits are 001250 with the point at 4, moved to 7 by the exponent. Stripping zeros leaves 125
// with the point at 5, and two zeros are added: -12500.
std::string PlainNumberText(std::string_view s) {
    bool tooLarge = false;
    TextToNumber(s, &tooLarge);
    if (tooLarge) return NumberAsText(DifReader::kTooLarge);
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // The same syntax as TextToNumber reads, kept as digits and the place of the point.
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && s[i] == ' ') ++i;
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    std::string digits;
    for (; i < n && digit(s[i]); ++i) digits += s[i];
    int64_t point = int64_t(digits.size());
    if (i < n && s[i] == '.')
        for (++i; i < n && digit(s[i]); ++i) digits += s[i];
    if (i < n && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        size_t j = i + 1;
        bool eneg = false;
        if (j < n && (s[j] == '+' || s[j] == '-')) eneg = s[j++] == '-';
        int64_t e = 0;
        // The cap keeps a long exponent from overflowing.
        for (; j < n && digit(s[j]); ++j) e = std::min<int64_t>(e * 10 + (s[j] - '0'), 100000);
        point += eneg ? -e : e;
    }
    const size_t first = digits.find_first_not_of('0');
    // No digits or only zeros end here, before the sign is used, so -0 gives 0.
    if (first == std::string::npos) return "0";
    digits.erase(0, first);
    point -= int64_t(first);
    digits.erase(digits.find_last_not_of('0') + 1);
    // Below this every field's decimals hold zeros only.
    constexpr int64_t kTiny = -400;
    // 1E-500 has its point at -499 and becomes 0, which avoids writing hundreds of zeros.
    if (point < kTiny) return "0";
    std::string out = neg ? "-" : "";
    // The point lies before the digits: 1.5E-3 has digits 15 and point -2, giving 0.0015.
    if (point <= 0) {
        out += "0.";
        out.append(size_t(-point), '0');
        out += digits;
    } else if (point >= int64_t(digits.size())) {
        out += digits;
        out.append(size_t(point) - digits.size(), '0');
    } else {
        out.append(digits, 0, size_t(point));
        out += '.';
        out.append(digits, size_t(point), std::string::npos);
    }
    return out;
}

std::string StoreValue(std::string_view v, int len, int type, int decimals, int typeNumeric) {
    std::string out;
    // A negative length counts as 0 and gives an empty result.
    const size_t n = size_t(std::max(len, 0));
    if (type < typeNumeric) {
        out.assign(v.substr(0, std::min(v.size(), n)));
        out.resize(n, ' ');
        return out;
    }
    std::string s(v);
    int d = decimals;
    // A whole number for a field without decimals is left as it is; otherwise the text needs a
    // point to count decimals from.
    if (!(d == 0 && s.find('.') == std::string::npos)) {
        if (s.find('.') == std::string::npos) s += '.';
        const size_t p = s.find('.') + 1;
        const std::string padded = s + "000000000000";
        s = padded.substr(0, size_t(std::max<int64_t>(0, int64_t(p) + d)));
        // Decimals go one at a time, and at d = -1 the point goes too. With length 4 and two
        // decimals, 1234.5 passes through 1234.50, 1234.5 and 1234. before 1234 fits. Digits
        // before the point are not given up.
        while (s.size() > n && d >= 0) {
            --d;
            s = padded.substr(0, size_t(std::max<int64_t>(0, int64_t(p) + d)));
        }
    }
    // A number that is still too long, or one with an exponent, is replaced by at most 14
    // asterisks and blanks up to the length, so no shortened number is stored as if it were the
    // value.
    if (s.size() > n || s.find_first_of("DdEe") != std::string::npos) {
        out.assign(std::min<size_t>(14, n), '*');
        out.resize(n, ' ');
        return out;
    }
    // Numbers are right-justified; the check above ensures that n - s.size() cannot wrap around.
    out.assign(n - s.size(), ' ');
    out += s;
    return out;
}

}  // namespace kx::exch
