// Comparison keys, list lines and the index-first rejection.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "common/suite/common_area.h"
#include "common/db/textnumber.h"
#include "platform/files.h"
#include "search/csrch.h"
#include "search/soundkey.h"

namespace kx::csrch {

namespace {

// Changes just the ASCII letters a to z, whatever the locale; bytes above 127 pass through as they
// are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// What a key part can still tell of the content it was built from: both the
// import and the sort rule upper-case, and the sort rule also writes "~" as
// a blank.
char KeyNorm(char c) {
    c = Upper(c);
    return c == kTildeMark ? ' ' : c;
}

int FieldOf(const CompareField& c, bool second) { return second ? c.field2 : c.field1; }

// The first n characters of a and b as KeyNorm leaves them, compared as
// bytes (the sign of memcmp). Equal bytes are passed eight at a time.
int CompareNormalized(const char* a, const char* b, size_t n) {
    size_t i = 0;
    for (;;) {
        // Unequal words need not mean unequal text, so the loop stops at them and leaves the
        // verdict to the bytewise pass. With n = 8, "Smith~Jo" and "SMITH JO" differ as words, yet
        // each byte pair normalizes alike and the result is 0.
        while (i + 8 <= n) {
            uint64_t x, y;
            std::memcpy(&x, a + i, 8);
            std::memcpy(&y, b + i, 8);
            if (x != y) break;
            i += 8;
        }
        // Covers at most eight bytes, which is either the differing word or a tail shorter than a
        // word, then goes back to whole words.
        for (const size_t end = std::min(n, i + 8); i < end; ++i)
            if (a[i] != b[i]) {
                // Compared unsigned, so that bytes above 127 sort after ASCII as they do in
                // memcmp, even where char is signed.
                const unsigned char x = static_cast<unsigned char>(KeyNorm(a[i]));
                const unsigned char y = static_cast<unsigned char>(KeyNorm(b[i]));
                if (x != y) return x < y ? -1 : 1;
            }
        if (i >= n) return 0;
    }
}

// How a compared field takes part in the order: by its characters, by its
// value (a whole numeric field) or as a date (a whole date field).
enum class OrderBy { Text, Number, Date };

// A numeric field compared on a part of its length falls through to Text: with length 6 and 4
// characters compared, the leading characters decide and not the value.
OrderBy OrderOf(const FieldDef& f, const CompareField& c) {
    if (c.length >= f.length && f.type >= ca.typeNumeric) return OrderBy::Number;
    if (c.length >= 8 && f.length == 8 && f.type == ca.typeDate) return OrderBy::Date;
    return OrderBy::Text;
}

void AppendText(std::string& key, const char* p, int n) {
    const size_t at = key.size();
    key.resize(at + size_t(n));
    char* out = key.data() + at;
    for (int i = 0; i < n; ++i) out[i] = KeyNorm(p[i]);
}

// A value as 8 bytes whose byte order is the order of the values.
void AppendNumber(std::string& key, std::string_view text) {
    double v = TextToNumber(text);
    // Turns negative zero into plain zero. The two are equal as values but differ in the sign bit,
    // and would otherwise get different keys.
    if (v == 0) v = 0;
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    // Non-negative values get the top bit set and so lie above the negative ones; negative values
    // are inverted whole, since a larger magnitude must sort lower. The leading bytes become 3FFF
    // for -2, 400F for -1 and BFF0 for 1.
    bits = (bits >> 63) ? ~bits : bits | (uint64_t(1) << 63);
    // The highest byte goes first, so that a string comparison sees the order of the values
    // whatever the byte order of the machine.
    for (int shift = 56; shift >= 0; shift -= 8) key += char(uint8_t(bits >> shift));
}

// MM-DD-YY as the sort orders it: YY MM DD.
void AppendDate(std::string& key, const char* p) {
    // "03-15-98" becomes "980315"; the separators at 2 and 5 are dropped. The year has two digits,
    // so 00 sorts before 99. Eight characters must be readable at p, which OrderOf ensures by
    // asking for a field of length 8.
    for (int i : {6, 7, 0, 1, 3, 4}) key += p[i];
}

}  // namespace

// The parts are joined without separators, so two keys line up field by field only if both sides
// take the same number of characters from each field.
void BuildCompareKey(const char* record, const DbLayout& layout, const std::vector<CompareField>& cf, bool second,
                     std::string& key) {
    key.clear();
    for (const CompareField& c : cf) {
        const int f = FieldOf(c, second);
        const char* p = record + layout.fieldOffset[f];
        const int n = std::min(c.length, layout.fields[f].length);
        if (c.sound) {
            AppendSoundKey(key, p, n);
            continue;
        }
        // Upper and not KeyNorm: here "~" stays distinct from a blank, while the order keys treat
        // the two as equal. Two records can therefore tie in the order and still not be
        // duplicates.
        for (int i = 0; i < n; ++i) key += Upper(p[i]);
    }
}

namespace {

void AppendListLine(std::string& out, const char* record, const DbLayout& layout, const std::vector<CompareField>& cf,
                    bool second, bool allFields) {
    const size_t start = out.size();
    // Tested before a field is added, not within it, so the last field goes in whole and the line
    // may end up longer than kListLineMax. Counting from start leaves a record number already in
    // out uncounted.
    auto shorter = [&] { return int(out.size() - start) < kListLineMax; };
    if (allFields) {
        for (int f = 1; f <= layout.FieldCount() && shorter(); ++f)
            out.append(record + layout.fieldOffset[f], size_t(layout.fields[f].length));
        return;
    }
    for (size_t k = 0; k < cf.size() && shorter(); ++k) {
        const int f = FieldOf(cf[k], second);
        const char* p = record + layout.fieldOffset[f];
        // Lists the whole field, even where c.length compares just its beginning.
        for (int i = 0; i < layout.fields[f].length; ++i) out += Upper(p[i]);
    }
}

void AppendRecordNumber(std::string& out, int64_t record, int pointerWidth) {
    // Right-aligned in its width (a longer number whole), then a blank.
    char buf[24];
    const size_t digits = size_t(std::to_chars(buf, buf + sizeof buf, record).ptr - buf);
    // Record 42 with a pointer width of 4 gives six blanks, "42" and the closing blank; 123456
    // with another width overruns the five places and is kept whole.
    const size_t width = pointerWidth == 4 ? 8 : 5;
    if (digits < width) out.append(width - digits, ' ');
    out.append(buf, digits);
    out += ' ';
}

}  // namespace

std::string ListLine(const char* record, const DbLayout& layout, const std::vector<CompareField>& cf, bool second,
                     bool allFields) {
    std::string line;
    AppendListLine(line, record, layout, cf, second, allFields);
    return line;
}

std::string ListedRecord(int64_t record, int pointerWidth, const std::string& line) {
    std::string out;
    AppendRecordNumber(out, record, pointerWidth);
    return out + line;
}

// Gives the same text as ListedRecord over ListLine, but builds it in the caller's string, whose
// storage can serve again from line to line. Whatever out held before is lost.
void ListedRecordInto(std::string& out, int64_t number, const char* record, const DbLayout& layout,
                      const std::vector<CompareField>& cf, bool second, bool allFields) {
    out.clear();
    AppendRecordNumber(out, number, layout.pointerWidth);
    AppendListLine(out, record, layout, cf, second, allFields);
}

// False settles that the two differ; true means no more than that the records have to be compared.
// Both entries are read through field1 and one layout, so they must come from the same index.
bool KeyPartsMayMatch(std::string_view a, std::string_view b, const DbLayout& layout, const CompareField& first) {
    const FieldDef& f = layout.fields[first.field1];
    // Sound-alike names may differ in every character.
    if (f.keyWidth <= 0 || first.sound) return true;
    int n;
    if (f.type >= ca.typeNumeric) {
        // A number's key part is left-justified: only the whole field's
        // content fixes it.
        if (first.length < f.length) return true;
        n = f.keyWidth;
    } else {
        // With a key part of 10 and 15 characters compared, the first 10 are checked: a difference
        // there is enough to reject.
        n = std::min(f.keyWidth, first.length);
    }
    const size_t off = size_t(layout.keyOffset[first.field1]);
    // An entry too short to hold the part proves nothing, so the pair is left to the records.
    if (a.size() < off + size_t(n) || b.size() < off + size_t(n)) return true;
    return CompareNormalized(a.data() + off, b.data() + off, size_t(n)) == 0;
}

void OrderWatch::Next(std::string_view key) {
    if (have_) {
        const int c = key.compare(last_);
        if (c > 0) ++up_;
        if (c < 0) ++down_;
    }
    have_ = true;
    last_ = key;
}

// The sign of c is that of the newer entry against the one before it. last_ is not updated, so a
// watch fed this way must not be given keys through Next as well. The first call just marks the
// start, and its c is ignored.
void OrderWatch::NextCompared(int c) {
    if (have_) {
        if (c > 0) ++up_;
        if (c < 0) ++down_;
    }
    have_ = true;
}

int64_t OrderWatch::OutOfOrder() const {
    // Within, the direction most steps take is the index's order.
    return eitherWay_ ? std::min(up_, down_) : down_;
}

// Each part has a fixed length for a given layout (8 bytes for a number, 6 for a date, the
// compared characters for text), so comparing two joined keys as strings compares them field by
// field.
void RecordOrderKey(const char* record, const DbLayout& layout, const std::vector<CompareField>& cf,
                    std::string& key) {
    key.clear();
    for (const CompareField& c : cf) {
        const FieldDef& f = layout.fields[c.field1];
        const char* p = record + layout.fieldOffset[c.field1];
        switch (OrderOf(f, c)) {
            case OrderBy::Number: AppendNumber(key, std::string_view(p, size_t(f.length))); break;
            case OrderBy::Date: AppendDate(key, p); break;
            case OrderBy::Text: AppendText(key, p, std::min(c.length, f.length)); break;
        }
    }
}

// Asks about the first field alone, since EntryOrderKey simply ends the key at a later field it
// cannot use. Text may be cut short, as its beginning still orders; a number or date must be there
// whole.
bool KeyPartsOrder(const DbLayout& layout, const CompareField& first) {
    const FieldDef& f = layout.fields[first.field1];
    if (f.keyWidth <= 0 || first.sound) return false;
    switch (OrderOf(f, first)) {
        case OrderBy::Number: return f.keyWidth >= f.length;
        case OrderBy::Date: return f.keyWidth >= 8;
        case OrderBy::Text: return f.type < ca.typeNumeric;
    }
    return false;
}

void EntryOrderKey(std::string_view entry, const DbLayout& layout, const std::vector<CompareField>& cf,
                   std::string& key) {
    key.clear();
    for (const CompareField& c : cf) {
        const FieldDef& f = layout.fields[c.field1];
        const size_t off = size_t(layout.keyOffset[c.field1]);
        const int width = f.keyWidth;
        if (width <= 0 || entry.size() < off + size_t(width)) return;
        const char* p = entry.data() + off;
        // A key part cut short of what is compared orders only as far as it goes.
        switch (OrderOf(f, c)) {
            case OrderBy::Number:
                if (width < f.length) return;
                AppendNumber(key, std::string_view(p, size_t(width)));
                break;
            case OrderBy::Date:
                if (width < 8) return;
                AppendDate(key, p);
                break;
            case OrderBy::Text: {
                // A number's key part is left-justified: not the characters compared.
                if (f.type >= ca.typeNumeric) return;
                const int n = std::min(c.length, f.length);
                AppendText(key, p, std::min(width, n));
                // With 10 of 15 compared characters in the key part, later fields must stay out:
                // characters 11 to 15 are unknown and would decide before them.
                if (width < n) return;
                break;
            }
        }
    }
}

// True only if plain characters give the order of every field. Dates fail this: "12-31-97" is the
// earlier date but the greater string. The type is tested besides OrderOf because a partly
// compared number also counts as Text there.
bool EntryOrderInPlace(const DbLayout& layout, const std::vector<CompareField>& cf) {
    for (const CompareField& c : cf) {
        const FieldDef& f = layout.fields[c.field1];
        if (f.keyWidth <= 0 || f.type >= ca.typeNumeric || OrderOf(f, c) != OrderBy::Text) return false;
    }
    return true;
}

// Positive when a sorts after b. Zero means no difference could be shown, which includes entries
// too short or a part cut short.
int CompareEntryOrder(std::string_view a, std::string_view b, const DbLayout& layout,
                      const std::vector<CompareField>& cf) {
    // As EntryOrderKey builds the keys: a part cut short ends them.
    for (const CompareField& c : cf) {
        const FieldDef& f = layout.fields[c.field1];
        const size_t off = size_t(layout.keyOffset[c.field1]);
        const int width = f.keyWidth;
        // The entries of one index are of one length.
        if (a.size() < off + size_t(width) || b.size() < off + size_t(width)) return 0;
        const int n = std::min(c.length, f.length);
        if (const int d = CompareNormalized(a.data() + off, b.data() + off, size_t(std::min(width, n)))) return d;
        if (width < n) return 0;
    }
    return 0;
}

// Reads through the data file once to find the records with a "~" in a compared field. Their key
// parts may show a blank instead, so Holds refuses them and their keys are built from the record.
EntryKeys::EntryKeys(DataFile& data, const DbLayout& layout, const std::vector<CompareField>& cf, bool second,
                     int64_t count) {
    std::vector<std::pair<size_t, size_t>> compared;  // in the record
    for (const CompareField& c : cf) {
        const int f = FieldOf(c, second);
        const size_t n = size_t(std::min(c.length, layout.fields[f].length));
        parts_.emplace_back(size_t(layout.keyOffset[f]), n);
        compared.emplace_back(size_t(layout.fieldOffset[f]), n);
    }
    const size_t len = size_t(layout.dataRecordLength);
    const int64_t inFile = data.File().ByteLength() / int64_t(len);
    // Records past the count or past the last whole record in the file are not scanned, and Holds
    // answers false for them. Must be set before the scan, because Forget ignores numbers above
    // it.
    scanned_ = std::max<int64_t>(0, std::min(count, inFile));
    // Records count from 1 and use bit r % 64 of word r / 64, so record 64 already needs the
    // second word; hence the extra one.
    unheld_.assign(size_t(scanned_ / 64 + 1), 0);
    plat::ByteFile file;
    file.Open(data.File().Path(), plat::ByteFile::ReadOnly);
    // Blocks of about 1 MiB in whole records, 10485 of them at a length of 100; a record longer
    // than that is read singly.
    const size_t per = std::max<size_t>(1, (size_t(1) << 20) / len);
    std::vector<char> buf(per * len);
    for (int64_t first = 1; first <= scanned_;) {
        const int64_t want = std::min<int64_t>(int64_t(per), scanned_ - first + 1);
        const size_t got = file.ReadAt((first - 1) * int64_t(len), buf.data(), size_t(want) * len) / len;
        if (got == 0) {
            scanned_ = first - 1;  // cut short meanwhile: the rest is read
            break;
        }
        const char* end = buf.data() + got * len;
        for (const char* p = buf.data(); (p = static_cast<const char*>(std::memchr(p, kTildeMark, size_t(end - p))));
             ++p) {
            // With records of 100 bytes and first = 1, a mark at byte 250 lies at offset 50 of
            // record 3.
            const size_t at = size_t(p - buf.data());
            const size_t in = at % len;
            for (const auto& [off, n] : compared)
                if (in >= off && in < off + n) {
                    Forget(first + int64_t(at / len));
                    break;
                }
        }
        first += int64_t(got);
    }
}

bool EntryKeys::Holds(int64_t r) const {
    return r >= 1 && r <= scanned_ && (!anyUnheld_ || !(unheld_[size_t(r / 64)] >> (r % 64) & 1));
}

// With one part the view points into entry and room is left alone; with several it points into
// room. It holds only while that storage is unchanged, and LoadKey tells the cases apart by the
// data pointer.
std::string_view EntryKeys::KeyOf(std::string_view entry, std::string& room) const {
    if (parts_.size() == 1) return entry.substr(parts_[0].first, parts_[0].second);
    room.clear();
    for (const auto& [off, n] : parts_) room.append(entry.data() + off, n);
    return room;
}

// Compares the raw entry bytes without asking Holds, so a record with a "~" may be misjudged. The
// entries must be long enough for the parts, as no size is passed.
int EntryKeys::Compare(const char* entry, const EntryKeys& other, const char* otherEntry) const {
    // Both sides compare the same lengths, part by part.
    for (size_t i = 0; i < parts_.size(); ++i)
        if (const int c = std::memcmp(entry + parts_[i].first, otherEntry + other.parts_[i].first, parts_[i].second))
            return c;
    return 0;
}

// Marks are not taken back. The merge between databases calls this with a deleted number on both
// sides; where that number names an unrelated record, the cost is one more read.
void EntryKeys::Forget(int64_t r) {
    if (r < 1 || r > scanned_) return;
    unheld_[size_t(r / 64)] |= uint64_t(1) << (r % 64);
    anyUnheld_ = true;
}

// Both sides must yield equally many characters per field, or the joined keys would not line up:
// fields of 10 and 12 compared on 15 give 10 and 12 and are refused. The key part must also hold
// all n characters, since a tie on a shorter one would pass for a duplicate.
bool EntryKeysServe(const DbLayout& left, const DbLayout& right, const std::vector<CompareField>& cf) {
    for (const CompareField& c : cf) {
        const FieldDef& a = left.fields[c.field1];
        const FieldDef& b = right.fields[c.field2];
        const int n = std::min(c.length, a.length);
        if (c.sound || n != std::min(c.length, b.length)) return false;
        for (const FieldDef* f : {&a, &b})
            if (f->type >= ca.typeNumeric || f->keyWidth < n) return false;
    }
    return true;
}

}  // namespace kx::csrch
