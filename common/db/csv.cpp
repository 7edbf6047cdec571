/*
 * Converts text between the screen's character set and UTF-8, checks byte streams for valid UTF-8,
 * and writes and reads CSV. The reader pulls its input through a callback into one buffer, and
 * Peek and Load refill it wherever a piece ends, so Next works as if the text were continuous.
 * Buffer position and line count are shared by the reader's methods, so every byte must be
 * consumed through them in order. Next hands out raw bytes; conversion is a separate step.
 */
#include "common/db/csv.h"

#include <array>
#include <cstring>

#include "platform/cp437.h"

namespace kx {

// --- character sets ------------------------------------------------------------

std::string_view ScreenCharUtf8(unsigned char c) {
    // Built once, on the first call. The returned view points into this table and stays valid
    // while the program runs.
    static const std::array<std::string, 256> table = [] {
        std::array<std::string, 256> t;
        for (int i = 0; i < 256; ++i) {
            const bool keep = i == '\t' || i == '\n' || i == '\r' || (i >= 32 && i < 127);
            plat::AppendUtf8(t[size_t(i)], keep ? char32_t(i) : plat::Cp437ToUnicode(uint8_t(i)));
        }
        return t;
    }();
    return table[c];
}

void AppendScreenTextAsUtf8(std::string& out, std::string_view text) {
    for (unsigned char c : text) {
        // A shortcut only: the table holds the same single byte for these codes.
        if (c >= 32 && c < 127)
            out += char(c);
        else
            out.append(ScreenCharUtf8(c));
    }
}

// The count is added to, never reset, so it can run over many values; a null pointer means no
// counting. The output is cleared first.
void Utf8ToScreenText(std::string_view in, std::string& out, int* unmapped) {
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    size_t i = 0;
    while (i < in.size()) {
        if (p[i] < 0x80) {
            out += char(p[i++]);
            continue;
        }
        char32_t cp = 0;
        const size_t n = plat::DecodeUtf8(p + i, in.size() - i, cp);
        const int c = n == plat::kUtf8Incomplete || n == plat::kUtf8Invalid ? -1 : plat::UnicodeToCp437(cp);
        if (c < 0) {
            out += '?';
            if (unmapped) ++*unmapped;
        } else {
            out += char(c);
        }
        i += n == plat::kUtf8Incomplete || n == plat::kUtf8Invalid || n == 0 ? 1 : n;
    }
}

void Utf8Check::Feed(const char* data, size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    size_t i = 0;
    // Finishes a character cut by the end of the last piece, one byte at a time: after E2 94, a
    // piece starting with 80 completes it and the main loop goes on from its second byte.
    while (valid_ && !carry_.empty() && i < n) {
        carry_ += char(p[i++]);
        char32_t cp;
        const size_t got = plat::DecodeUtf8(reinterpret_cast<const unsigned char*>(carry_.data()), carry_.size(), cp);
        if (got == plat::kUtf8Invalid) valid_ = false;
        if (got != plat::kUtf8Incomplete) carry_.clear();
    }
    // The mask picks the top bit of each byte; if none is set, all eight are ASCII. memcpy reads
    // the word without needing an aligned address.
    while (valid_ && i < n) {
        // Plain ASCII eight bytes at a time.
        for (uint64_t w; i + 8 <= n && (std::memcpy(&w, p + i, 8), (w & 0x8080808080808080ULL) == 0);) i += 8;
        if (i >= n) break;
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const size_t got = plat::DecodeUtf8(p + i, n - i, cp);
        if (got == plat::kUtf8Invalid) {
            valid_ = false;
        } else if (got == plat::kUtf8Incomplete) {
            // Kept for the next Feed. If none follows, the carry is still there and Valid() says
            // false.
            carry_.assign(data + i, n - i);
            return;
        } else {
            i += got;
        }
    }
}

// --- writing --------------------------------------------------------------------

void AppendCsvField(std::string& out, std::string_view v) {
    bool quote = !v.empty() && (v.front() == ' ' || v.back() == ' ');
    for (size_t i = 0; i < v.size() && !quote; ++i) {
        const char c = v[i];
        quote = c == ',' || c == '"' || c == '\r' || c == '\n';
    }
    if (!quote) {
        out.append(v);
        return;
    }
    out += '"';
    for (char c : v) {
        // The value say "hi" comes out as "say ""hi""".
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

// --- reading --------------------------------------------------------------------

namespace {
constexpr size_t kChunk = 1 << 20;
}  // namespace

// Line ends within [p, e) of a quoted value: CR LF, LF and a lone CR count
// one each, also when a CR LF falls across two pieces.
int64_t CsvReader::LineEnds(const char* p, const char* e) {
    int64_t n = 0;
    // The CR that ended the previous piece was already counted, so its LF is passed over: a piece
    // ending in CR and one starting with LF count one line.
    if (crPending_ && p < e && *p == '\n') ++p;
    crPending_ = false;
    for (; p < e; ++p) {
        if (*p == '\n') {
            ++n;
        } else if (*p == '\r') {
            ++n;
            if (p + 1 < e && p[1] == '\n')
                ++p;
            else if (p + 1 == e)
                crPending_ = true;
        }
    }
    return n;
}

CsvReader::CsvReader(Fill fill) : fill_(std::move(fill)) {}

// Overwrites the buffer, so it may be called only when all of it has been consumed. After the end
// of the input it returns false without calling the callback again.
bool CsvReader::Load() {
    if (eof_) return false;
    buf_.resize(kChunk);
    end_ = fill_(buf_.data(), kChunk);
    pos_ = 0;
    if (!started_) {
        // Enough of the start to see a byte order mark.
        for (size_t more = end_; end_ < 3 && more > 0; end_ += more) more = fill_(buf_.data() + end_, kChunk - end_);
        started_ = true;
        if (end_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) pos_ = 3;
    }
    if (end_ == 0) {
        eof_ = true;
        return false;
    }
    // Input that is only a byte order mark leaves nothing to read, so the next piece is asked for
    // at once.
    if (pos_ >= end_) return Load();
    return true;
}

// The caller has already passed c. Peek may refill the buffer, so a CR LF cut between two pieces
// is still one line end.
void CsvReader::EndOfLine(int c) {
    if (c == '\r' && Peek() == '\n') ++pos_;
    ++line_;
}

bool CsvReader::Next(std::vector<std::string>& values) {
    for (;;) {  // empty lines
        const int c = Peek();
        if (c < 0) return false;
        if (c != '\r' && c != '\n') break;
        ++pos_;
        EndOfLine(c);
    }
    // Taken after the empty lines, which are counted too, and before a quoted value with line
    // breaks can move line_ on.
    recordLine_ = line_;
    irregular_ = Irregular::None;
    size_t n = 0;
    for (;;) {
        // The caller's strings are reused to save allocations; values left from a longer previous
        // record are cut off at the end.
        if (n == values.size()) values.emplace_back();
        std::string& v = values[n++];
        v.clear();
        if (Peek() == '"') {
            ++pos_;
            // A CR that ended an earlier quoted value must not swallow an LF that opens this one.
            crPending_ = false;
            for (;;) {
                // The record is still returned, with the text read so far.
                if (pos_ >= end_ && !Load()) {
                    irregular_ = Irregular::Unterminated;
                    break;
                }
                const char* p = buf_.data() + pos_;
                const char* e = buf_.data() + end_;
                const char* q = static_cast<const char*>(std::memchr(p, '"', size_t(e - p)));
                const char* stop = q ? q : e;
                line_ += LineEnds(p, stop);
                v.append(p, stop);
                pos_ = size_t(stop - buf_.data());
                if (!q) continue;
                ++pos_;
                // Peek may load the next piece, so a doubled quote cut in two is still seen as one
                // quote in the value.
                if (Peek() != '"') break;
                v += '"';
                ++pos_;
            }
            // "ab"cd gives the value abcd, marked TextAfterQuote.
            for (int c = Peek(); c >= 0 && c != ',' && c != '\r' && c != '\n'; c = Peek()) {
                if (irregular_ == Irregular::None) irregular_ = Irregular::TextAfterQuote;
                v += char(c);
                ++pos_;
            }
        } else {
            // Only a quote at the very start opens a quoted value; in ab"c it is an ordinary
            // character.
            for (;;) {
                if (pos_ >= end_ && !Load()) break;
                const char* p = buf_.data() + pos_;
                const char* e = buf_.data() + end_;
                const char* q = p;
                // ',' '\n' '\r' are all below '-': most bytes are passed with one test.
                while (q < e && (static_cast<unsigned char>(*q) > ',' || (*q != ',' && *q != '\n' && *q != '\r'))) ++q;
                v.append(p, q);
                pos_ = size_t(q - buf_.data());
                if (q < e) break;
            }
        }
        const int c = Peek();
        // After a comma another value always follows, so "a," gives two values, the second empty.
        if (c == ',') {
            ++pos_;
            continue;
        }
        if (c == '\r' || c == '\n') {
            ++pos_;
            EndOfLine(c);
        }
        // Also reached at the end of the input, so the last record needs no line end.
        break;
    }
    values.resize(n);
    return true;
}

}  // namespace kx
