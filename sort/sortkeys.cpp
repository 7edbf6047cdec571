// Sort keys, their comparison and the in-memory sort of a group.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "common/suite/common_area.h"
#include "common/db/dates.h"
#include "common/db/dbfiles.h"
#include "common/db/mbf.h"
#include "common/db/textnumber.h"
#include "sort/keyform.h"
#include "sort/sortengine.h"

namespace kx::csort {

// Turns records into byte keys and sorts a group of them. AdjustKeyLengths gives each level its
// width and offset, FormSegments then joins neighbouring levels that compare as bytes, and
// BuildSortKey fills keys by those offsets, so they must run in that order. CompareKeys works on
// the keys as built, while SortEntries first converts them with KeyForm into forms that compare as
// plain bytes and then moves slot numbers instead of keys. The layout of levels and segments is
// shared through sortState, where both count from 1.
const std::array<std::string, kMaxLevels + 1> levelLabel = {
    "",        "First  ", "Second ", "Third  ", "Fourth ", "Fifth  ",
    "Sixth  ", "Seventh", "Eighth ", "Ninth  ", "Tenth  "};

namespace {

// Field 0, the record number, answers false, so its 4 key bytes are compared as plain bytes.
bool IsNumericType(int field) { return field > 0 && ca.fieldType[field] >= ca.typeNumeric; }

}  // namespace

void ComputeFieldStarts() { sortState.layout = LayoutFromCommonArea(); }


const DbLayout& RecordLayout() { return sortState.layout; }

// Uses the current rounding mode, by default halves to even: 2.5 gives 2 and 3.5 gives 4.
int64_t RoundInt(double v) { return int64_t(std::nearbyint(v)); }

void AdjustKeyLengths() {
    ComputeFieldStarts();
    sortState.sortKeyWidth = 0;
    for (int l = 1; l <= sortState.levelCount; ++l) {
        int f = sortState.levelField[l];
        sortState.levelDate[l] = 0;
        if (f == 0) {
            sortState.levelKeyLength[l] = 4;
        } else if (ca.fieldType[f] == ca.typeDate && sortState.levelKeyLength[l] == 8) {
            // A full date drops its two separators and keeps 6 digits. The length is changed in
            // place, so it must be set anew before another call: finding 6 instead of 8, that call
            // would clear the date mark.
            sortState.levelKeyLength[l] = 6;
            sortState.levelDate[l] = 1;
        } else if (IsNumericType(f)) {
            sortState.levelKeyLength[l] = 8;
        }
        // Offsets count from 1: levels of 4, 6 and 8 bytes start at 1, 5 and 11, and the key is 18
        // bytes wide.
        sortState.levelOffset[l] = sortState.sortKeyWidth + 1;
        sortState.sortKeyWidth += sortState.levelKeyLength[l];
    }
}

void FormSegments() {
    sortState.segmentCount = 1;
    sortState.segmentStart[1] = sortState.levelOffset[1];
    sortState.segmentWidth[1] = sortState.levelKeyLength[1];
    sortState.segmentNumeric[1] = IsNumericType(sortState.levelField[1]);
    for (int l = 2; l <= sortState.levelCount; ++l) {
        // A numeric level is compared by value and so stands alone; the others can share one
        // memcmp. Text levels of 10 and 5 bytes followed by a number give two segments, of 15 and
        // 8 bytes.
        if (IsNumericType(sortState.levelField[l - 1]) || IsNumericType(sortState.levelField[l])) {
            ++sortState.segmentCount;
            sortState.segmentStart[sortState.segmentCount] = sortState.levelOffset[l];
            sortState.segmentWidth[sortState.segmentCount] = sortState.levelKeyLength[l];
            sortState.segmentNumeric[sortState.segmentCount] = IsNumericType(sortState.levelField[l]);
        } else {
            sortState.segmentWidth[sortState.segmentCount] += sortState.levelKeyLength[l];
        }
    }
}

void BuildSortKey(const char* record, double r, uint8_t* key) {
    for (int l = 1; l <= sortState.levelCount; ++l) {
        int f = sortState.levelField[l];
        uint8_t* out = key + sortState.levelOffset[l] - 1;
        bool descending = sortState.levelOrder[l] == orderDescending;
        if (f == 0) {
            // Descending order counts from the other end: of 100 records, record 1 gets 99 and
            // record 100 gets 0.
            double v = descending ? ca.recordCount - r : r;
            uint8_t m[4];
            DoubleToMbf4(v, m);
            // The exponent byte goes first and the lowest mantissa byte last, so that values that
            // are not negative sort correctly as plain bytes.
            out[0] = m[3];
            out[1] = m[2];
            out[2] = m[1];
            out[3] = m[0];
            continue;
        }
        const uint8_t* text = reinterpret_cast<const uint8_t*>(record) + sortState.layout.fieldOffset[size_t(f)];
        if (sortState.levelDate[l]) {
            uint8_t d[8];
            std::memcpy(d, text, 8);
            // The year as its place in the century window, so that 00 (2000)
            // follows 99 (1999); a year that is not two digits stays as it is.
            if (d[6] >= '0' && d[6] <= '9' && d[7] >= '0' && d[7] <= '9') {
                const int rank = WindowRank((d[6] - '0') * 10 + (d[7] - '0'));
                d[6] = uint8_t('0' + rank / 10);
                d[7] = uint8_t('0' + rank % 10);
            }
            // The complement reverses byte order: '3' (51) becomes 204 and '4' (52) becomes 203.
            if (descending)
                for (uint8_t& b : d) b = uint8_t(255 - b);
            // The year comes first as the most significant part, then the two digit pairs before
            // it; the separators at 2 and 5 are left out.
            out[0] = d[6];
            out[1] = d[7];
            out[2] = d[0];
            out[3] = d[1];
            out[4] = d[3];
            out[5] = d[4];
        } else if (IsNumericType(f)) {
            double v = TextToNumber(std::string_view(reinterpret_cast<const char*>(text), size_t(ca.fieldLength[f])));
            // Numbers are negated, not complemented, because their bytes are compared as an MBF
            // value.
            if (descending) v = -v;
            DoubleToMbf8(v, out);
        } else {
            int width = sortState.levelKeyLength[l];
            // levelFirst is the starting character within the field, counted from 1, so a level
            // may cover only part of it.
            KeyPartInto(std::string_view(reinterpret_cast<const char*>(text) + sortState.levelFirst[l] - 1, size_t(width)),
                        ca.fieldType[f], width, ca.typeNumeric, true, reinterpret_cast<char*>(out));
            if (descending)
                for (int i = 0; i < width; ++i) out[i] = uint8_t(255 - out[i]);
        }
    }
    // Done after all levels, since level 1 writes the same byte and would otherwise wipe out the
    // mark. Where level 1 compares as bytes, 254 moves a deleted record towards the end and 1
    // towards the front.
    if (sortState.sortKeyWidth > 0 && IsDeletedMark(record[0], ca.deleteMark))
        key[0] = sortState.levelOrder[1] == orderAscending ? 254 : 1;
}

namespace {

uint64_t Load64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

}  // namespace

int CompareMbf8(const uint8_t* a, const uint8_t* b) {
    // Byte 7 the exponent (0: the value 0), bit 7 of byte 6 the sign; the
    // exponent and the mantissa bytes below it order the magnitudes. Keys
    // carry only values built from doubles, which this order keeps apart
    // exactly as reading them back as doubles would.
    constexpr uint64_t kSign = uint64_t(1) << 55;
    uint64_t x = Load64(a), y = Load64(b);
    int sx = (x >> 56) == 0 ? 0 : (x & kSign) ? -1 : 1;
    int sy = (y >> 56) == 0 ? 0 : (y & kSign) ? -1 : 1;
    if (sx != sy) return sx < sy ? -1 : 1;
    uint64_t mx = x & ~kSign, my = y & ~kSign;
    if (sx == 0 || mx == my) return 0;
    // A larger magnitude means a smaller value among negatives. For -5 against -3, mx < my is
    // false and sx > 0 is false, so they agree and the result is -1.
    return (mx < my) == (sx > 0) ? -1 : 1;
}

void KeyForm(const uint8_t* key, uint8_t* form) {
    const SortState& st = sortState;
    size_t w = size_t(st.sortKeyWidth), fw = size_t(FormWidth());
    std::memcpy(form, key, w);
    // The padding is the same for every key, so it cannot affect a comparison.
    std::memset(form + w, 0, fw - w);
    constexpr uint64_t kSign = uint64_t(1) << 55, kMantissa = kSign - 1, kMiddle = uint64_t(1) << 63;
    for (int s = 1; s <= st.segmentCount; ++s) {
        if (!st.segmentNumeric[s]) continue;
        uint8_t* at = form + st.segmentStart[s] - 1;
        // Exponent and mantissa without the sign bit: 63 bits of magnitude,
        // above the middle for positive numbers and below it for negative ones.
        uint64_t x = Load64(key + st.segmentStart[s] - 1);
        uint64_t v = kMiddle;
        if ((x >> 56) != 0) {
            // The exponent moves down one bit into the place of the sign. The value 1 has exponent
            // 0x81, so its magnitude starts 0x4080; the form of 1 then starts 0xC080, that of -1
            // 0x3F80, and that of 0 0x8000.
            uint64_t magnitude = (x >> 56) << 55 | (x & kMantissa);
            v = (x & kSign) ? kMiddle - magnitude : kMiddle + magnitude;
        }
        // Stored high byte first, so that byte order is numeric order.
        for (int i = 7; i >= 0; --i, v >>= 8) at[i] = uint8_t(v);
    }
}

int CompareKeys(const uint8_t* a, const uint8_t* b) {
    for (int s = 1; s <= sortState.segmentCount; ++s) {
        size_t off = size_t(sortState.segmentStart[s] - 1);
        if (sortState.segmentNumeric[s]) {
            int c = CompareMbf8(a + off, b + off);
            if (c != 0) return c;
        } else {
            int c = std::memcmp(a + off, b + off, size_t(sortState.segmentWidth[s]));
            if (c != 0) return c;
        }
    }
    return 0;
}

// Gap 1 gives 1, gaps 2 and 3 give 2, gap 4 gives 3, and from 512 up it stays at 10. Gaps shrink
// during a sort, so the numbers count down to 1.
int PassNumber(int64_t gap) {
    int n = 1;
    for (int64_t limit = 2; n < 10 && gap >= limit; limit *= 2) ++n;
    return n;
}

// Valid once SortGroup has built the forms; sorting permutes groupSlot and leaves the forms in
// place.
const uint8_t* GroupForm(int i) {
    return sortState.groupForm.data() + size_t(sortState.groupSlot[i]) * size_t(FormWidth());
}

// Follows the halving in SortEntries: 10 entries use gaps 5, 2 and 1, so 3 passes. None or one
// entry needs no pass.
int GroupPasses(int n) {
    int passes = 0;
    for (int gap = n; gap > 1; gap /= 2) ++passes;
    return passes;
}

// Needs distinct slots below kGroupMax that fit in 16 bits. If beforePass returns false the sort
// stops, and slot and record still hold their old order, as they are written only at the end.
bool SortEntries(int n, const uint8_t* keys, uint8_t* forms, int* slot, double* record,
                 const std::function<bool(int)>& beforePass) {
    const size_t w = size_t(sortState.sortKeyWidth), fw = size_t(FormWidth());
    // Each entry as one word: the first 6 bytes of its form above its slot.
    // The prefix settles most comparisons without reaching the forms.
    std::array<double, kGroupMax> recordOfSlot;
    std::array<uint64_t, kGroupMax + 1> item;
    for (int i = 1; i <= n; ++i) {
        uint8_t* form = forms + size_t(slot[i]) * fw;
        KeyForm(keys + size_t(slot[i]) * w, form);
        recordOfSlot[size_t(slot[i])] = record[i];
        item[size_t(i)] = (fw > 0 ? LoadBigEndian64(form) >> 16 << 16 : 0) | uint64_t(slot[i]);
    }
    auto greater = [&](uint64_t a, uint64_t b) {
        if (a >> 16 != b >> 16) return a > b;
        if (fw == 0) return false;
        const uint8_t* x = forms + size_t(a & 0xFFFF) * fw;
        const uint8_t* y = forms + size_t(b & 0xFFFF) * fw;
        // Bytes 6 and 7 are not in the prefix, so they are compared before going on in steps of 8.
        const unsigned u = unsigned(x[6]) << 8 | x[7], v = unsigned(y[6]) << 8 | y[7];
        if (u != v) return u > v;
        // Each step loads 8 bytes, so the form width must be a multiple of 8.
        for (size_t k = 8; k < fw; k += 8) {
            const uint64_t p = LoadBigEndian64(x + k), q = LoadBigEndian64(y + k);
            if (p != q) return p > q;
        }
        return false;
    };
    // A pass of the gap leaves every chain of entries gap apart in key
    // order with equal keys in the order they came, which is what passing
    // over the chain and swapping neighbours until nothing moves gives;
    // inserting each entry into its chain gets there in far fewer
    // comparisons.
    int gap = n;
    while (gap > 1) {
        gap /= 2;
        if (!beforePass(gap)) return false;
        for (int i = 1 + gap; i <= n; ++i) {
            const uint64_t v = item[size_t(i)];
            int j = i;
            // Only a strictly greater entry moves, so equal keys within a chain keep their order.
            for (; j > gap && greater(item[size_t(j - gap)], v); j -= gap) item[size_t(j)] = item[size_t(j - gap)];
            item[size_t(j)] = v;
        }
    }
    for (int i = 1; i <= n; ++i) {
        slot[i] = int(item[size_t(i)] & 0xFFFF);
        record[i] = recordOfSlot[size_t(slot[i])];
    }
    return true;
}

bool SortGroup() {
    Host().SortingGroup();
    sortState.groupForm.resize(size_t(kGroupMax) * size_t(FormWidth()));
    return SortEntries(sortState.groupEntries, sortState.groupKey.data(), sortState.groupForm.data(),
                       sortState.groupSlot.data(), sortState.groupRecord.data(),
                       [](int gap) { return Host().PassBegins(PassNumber(gap)); });
}

}  // namespace kx::csort
