// The live entries of a database in the order of their comparison keys, for
// the duplicate searches that compare a field by its sound.
#include <algorithm>
#include <cstring>
#include <exception>
#include <functional>
#include <thread>

#include "platform/errors.h"
#include "platform/files.h"

#include "search/csrch.h"

namespace kx::csrch {

bool ComparesSound(const std::vector<CompareField>& cf) {
    return std::any_of(cf.begin(), cf.end(), [](const CompareField& c) { return c.sound; });
}

namespace {

// Bytes at..at+8 of a key as a number that orders as they do (missing ones 0).
uint64_t Word8(std::string_view key, size_t at) {
    uint64_t v = 0;
    for (size_t i = at; i < at + 8; ++i) v = v << 8 | (i < key.size() ? uint8_t(key[i]) : 0);
    return v;
}

constexpr int64_t kChunk = 4096;  // records a transfer

// What the sort moves: the key's first 24 bytes and the step's number.
struct Item {
    uint64_t prefix[3];
    uint32_t step;
};
// Keys built and sorted on up to four threads, one for each 64 Ki records.
constexpr int64_t kMaxThreads = 4, kPerThread = 1 << 16;

// The steps' items from step from on.
template <class StepT>
std::vector<Item> Items(const std::string& keys, const std::vector<StepT>& steps, size_t from) {
    std::vector<Item> items;
    items.reserve(steps.size() - from);
    for (size_t i = from; i < steps.size(); ++i) {
        const std::string_view k = std::string_view(keys).substr(steps[i].offset, steps[i].length);
        items.push_back({{Word8(k, 0), Word8(k, 8), Word8(k, 16)}, uint32_t(i)});
    }
    return items;
}

// The order of the keys, bytes unsigned, a prefix before the longer key;
// equal keys in the order of their index positions.
template <class StepT>
struct BeforeOf {
    const std::string& keys;
    const std::vector<StepT>& steps;
    bool operator()(const Item& x, const Item& y) const {
        for (int w = 0; w < 3; ++w)
            if (x.prefix[w] != y.prefix[w]) return x.prefix[w] < y.prefix[w];
        const StepT& a = steps[x.step];
        const StepT& b = steps[y.step];
        if (a.length > 24 || b.length > 24) {
            const int c = std::string_view(keys).substr(a.offset, a.length).compare(
                std::string_view(keys).substr(b.offset, b.length));
            if (c != 0) return c < 0;
        } else if (a.length != b.length) {
            return a.length < b.length;  // the shorter one ends in the zeros
        }
        return a.position < b.position;
    }
};

}  // namespace

KeyOrder::KeyOrder(IndexFile& index, DataFile& data, const DbLayout& layout, const std::vector<CompareField>& cf,
                   bool second, int64_t count) {
    // The entries first, noting the position that names each record; then
    // the records in record order, each named one giving its step. Both
    // passes read their files in order.
    const int64_t inFile = std::max<int64_t>(0, std::min(count, data.RecordsInFile()));
    const size_t len = size_t(layout.dataRecordLength), entryLen = size_t(layout.indexRecordLength);
    const size_t keyLen = size_t(layout.KeyLength());
    std::vector<char> buf(size_t(kChunk) * entryLen);
    std::vector<int64_t> positionOf(size_t(inFile) + 1, 0);
    std::vector<std::pair<int64_t, int64_t>> more;  // (record, position) of a record named again
    const int64_t entries = std::min(count, index.File().RecordCount());
    for (int64_t first = 1; first <= entries; first += kChunk) {
        const int64_t want = std::min(kChunk, entries - first + 1);
        index.File().ReadRecords(first, want, buf.data());
        for (int64_t i = 0; i < want; ++i) {
            const double p = DecodePointer(buf.data() + size_t(i) * entryLen + keyLen, layout.pointerWidth);
            if (p < 1) continue;
            const int64_t r = PointerRecord(p);
            if (r > inFile) continue;  // names no record of the database or of the file
            int64_t& at = positionOf[size_t(r)];
            if (at == 0)
                at = first + i;
            else
                more.emplace_back(r, first + i);
        }
    }
    // The keys of the named records, in parts of the file on worker threads
    // (each reading its part through a file of its own and sorting it),
    // then the parts joined in record order and their orders merged.
    struct Part {
        int64_t first = 0, last = 0;
        std::string keys;
        std::vector<Step> steps;
        std::vector<Item> items;
        std::exception_ptr failed;
    };
    const int threads = int(std::clamp<int64_t>(inFile / kPerThread, 1, kMaxThreads));
    std::vector<Part> parts(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) {
        parts[size_t(t)].first = 1 + inFile * t / threads;
        parts[size_t(t)].last = inFile * (t + 1) / threads;
    }
    const std::string path = data.File().Path();
    auto build = [&](Part& part) {
        try {
            plat::ByteFile file;
            file.Open(path, plat::ByteFile::ReadOnly);
            std::vector<char> chunk(size_t(kChunk) * len);
            std::string key;
            part.keys.reserve(size_t(part.last - part.first + 1) * 16);
            for (int64_t first = part.first; first <= part.last; first += kChunk) {
                const int64_t want = std::min(kChunk, part.last - first + 1);
                const int64_t got =
                    int64_t(file.ReadAt((first - 1) * int64_t(len), chunk.data(), size_t(want) * len) / len);
                for (int64_t i = 0; i < want; ++i) {
                    const int64_t r = first + i;
                    if (positionOf[size_t(r)] == 0) continue;
                    if (i >= got) {
                        positionOf[size_t(r)] = 0;  // the file was cut short meanwhile
                        continue;
                    }
                    BuildCompareKey(chunk.data() + size_t(i) * len, layout, cf, second, key);
                    Step st;
                    st.position = positionOf[size_t(r)];
                    st.record = r;
                    st.offset = uint32_t(part.keys.size());
                    st.length = uint32_t(key.size());
                    part.keys += key;
                    part.steps.push_back(st);
                }
            }
            part.items = Items(part.keys, part.steps, 0);
            std::sort(part.items.begin(), part.items.end(), BeforeOf<Step>{part.keys, part.steps});
        } catch (...) {
            part.failed = std::current_exception();
        }
    };
    if (threads == 1) {
        build(parts[0]);
    } else {
        std::vector<std::thread> workers;
        for (Part& part : parts) workers.emplace_back(build, std::ref(part));
        for (std::thread& w : workers) w.join();
    }
    size_t total = 0, named = 0;
    for (const Part& part : parts) {
        if (part.failed) std::rethrow_exception(part.failed);
        total += part.keys.size();
        named += part.steps.size();
    }
    // The steps hold 32-bit offsets into the keys.
    if (total > UINT32_MAX || named + more.size() > UINT32_MAX) KX_THROW(errOutOfMemory, "too many keys to order");
    keys_.reserve(total);
    steps_.reserve(named + more.size());
    std::vector<Item> order, merged;
    order.reserve(named + more.size());
    for (Part& part : parts) {
        const uint32_t base = uint32_t(keys_.size()), first = uint32_t(steps_.size());
        keys_ += part.keys;
        for (Step& st : part.steps) {
            st.offset += base;
            steps_.push_back(st);
        }
        for (Item& it : part.items) it.step += first;
        const size_t middle = order.size();
        order.insert(order.end(), part.items.begin(), part.items.end());
        std::inplace_merge(order.begin(), order.begin() + int64_t(middle), order.end(), BeforeOf<Step>{keys_, steps_});
        std::string().swap(part.keys);
        std::vector<Item>().swap(part.items);
    }
    // A record named by more than one entry: a step for each.
    if (!more.empty()) {
        const size_t from = steps_.size();
        for (const auto& [r, position] : more) {
            if (positionOf[size_t(r)] == 0) continue;
            auto it = std::lower_bound(steps_.begin(), steps_.begin() + int64_t(named), r,
                                       [](const Step& a, int64_t rec) { return a.record < rec; });
            Step st = *it;
            st.position = position;
            steps_.push_back(st);
        }
        std::vector<Item> extra = Items(keys_, steps_, from);
        order.insert(order.end(), extra.begin(), extra.end());
        std::sort(order.begin(), order.end(), BeforeOf<Step>{keys_, steps_});
    }
    std::vector<Step> sorted(steps_.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = steps_[order[i].step];
    steps_.swap(sorted);
    stale_.assign(size_t(inFile / 64 + 1), 0);
}

std::string_view KeyOrder::KeyOf(const Step& s) const { return std::string_view(keys_).substr(s.offset, s.length); }

bool KeyOrder::KeyAt(int64_t i, std::string& key) const {
    const Step& s = steps_[size_t(i - 1)];
    if (stale_[size_t(s.record / 64)] >> (s.record % 64) & 1) return false;
    key.assign(KeyOf(s));
    return true;
}

void KeyOrder::Forget(int64_t record) {
    if (record >= 1 && size_t(record / 64) < stale_.size()) stale_[size_t(record / 64)] |= uint64_t(1) << (record % 64);
}

}  // namespace kx::csrch
