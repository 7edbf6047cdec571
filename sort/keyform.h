// The comparison form of a sort key: the key's bytes with every numeric
// segment turned into 8 bytes that order as the number does, padded with
// zeros to a multiple of 8. Two forms compare, 8 bytes at a time, exactly
// as their keys compare by CompareKeys; the group sort and the multi-way
// merge compare forms.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "sort/sortengine.h"

namespace kx::csort {

inline int FormWidth() { return (sortState.sortKeyWidth + 7) & ~7; }

// form receives FormWidth() bytes.
void KeyForm(const uint8_t* key, uint8_t* form);

inline uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

inline int CompareForms(const uint8_t* a, const uint8_t* b) {
    for (int i = 0, w = FormWidth(); i < w; i += 8) {
        uint64_t x = LoadBigEndian64(a + i), y = LoadBigEndian64(b + i);
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

// The form of group entry i's key, built by the last SortGroup.
const uint8_t* GroupForm(int i);

}  // namespace kx::csort
