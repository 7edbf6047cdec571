// The duplicate searches: within the current database (neighbours in index
// order, grouped) and between it and a second database (a merge of the two
// index orders).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "common/suite/common_area.h"
#include "common/suite/transfer.h"
#include "search/csrch.h"

namespace kx::csrch {

namespace {

// One index position of a walk and, once read, its record.
struct Side {
    int64_t position = 0;
    // The entry: in place in the index's buffer (at), or in copy. Views are
    // made afresh, so that sides can be swapped.
    const char* at = nullptr;
    size_t size = 0;
    std::string copy;
    std::string_view Entry() const { return at ? std::string_view(at, size) : std::string_view(copy); }
    int64_t record = 0;
    bool live = false;
    bool loaded = false;
    bool keyed = false;    // Key() is its comparison key
    bool ordered = false;  // its key has gone to the order watch
    bool lastInOrder = false;  // the entry the order watch of the walk within saw last
    std::string data;
    // The comparison key: in ownKey, or a part of the entry.
    std::string ownKey;
    bool keyInEntry = false;
    size_t keyAt = 0, keySize = 0;
    std::string_view Key() const { return keyInEntry ? Entry().substr(keyAt, keySize) : std::string_view(ownKey); }
};

// inPlace: the entry stays in the index's buffer, which nothing changes
// before the side moves on (a run that writes nothing, one side an index).
void LoadEntry(IndexFile& index, int64_t count, int64_t k, Side& s, bool inPlace = false) {
    s.position = k;
    s.loaded = false;
    s.keyed = false;
    s.ordered = false;
    s.live = false;
    s.record = 0;
    const bool read = index.Read(k);
    if (inPlace) {
        s.at = index.Buffer().data();
        s.size = index.Buffer().size();
    } else {
        s.at = nullptr;
        s.copy.assign(index.Buffer());
    }
    if (!read) return;
    const double p = index.Pointer();
    if (p < 1) return;
    const int64_t r = PointerRecord(p);
    // An entry that names no record of the database counts as deleted.
    if (r > count) return;
    s.record = r;
    s.live = true;
}

// Step k of a walk in the order of the keys: its entry as the order read it.
void SortedEntry(const KeyOrder& sorted, int64_t k, Side& s) {
    s.position = sorted.Position(k);
    s.record = sorted.Record(k);
    s.loaded = false;
    s.ordered = false;
    s.keyInEntry = false;
    s.live = s.keyed = sorted.KeyAt(k, s.ownKey);
}

bool LoadRecord(DataFile& data, const DbLayout& layout, bool second, Side& s) {
    if (s.loaded) return true;
    if (!data.Read(s.record)) {
        s.live = false;
        return false;
    }
    s.data.assign(data.Buffer());
    BuildCompareKey(s.data.data(), layout, srch.compare, second, s.ownKey);
    s.keyInEntry = false;
    s.loaded = true;
    s.keyed = true;
    return true;
}

// The comparison key of a live entry: from its key parts when they hold it
// (keys, when given, knows which records they cannot stand for), otherwise
// from its record.
bool LoadKey(DataFile& data, const DbLayout& layout, bool second, const EntryKeys* keys, Side& s) {
    if (s.keyed) return true;
    if (keys == nullptr || !keys->Holds(s.record)) return LoadRecord(data, layout, second, s);
    const std::string_view entry = s.Entry(), key = keys->KeyOf(entry, s.ownKey);
    s.keyInEntry = key.data() != s.ownKey.data();
    s.keyAt = s.keyInEntry ? size_t(key.data() - entry.data()) : 0;
    s.keySize = key.size();
    s.keyed = true;
    return true;
}

void ListSide(SearchHost& host, const Side& s, const DbLayout& layout, bool second) {
    static std::string line;
    ListedRecordInto(line, s.record, s.data.data(), layout, srch.compare, second, srch.printAllFields);
    OutputLine(host, line);
}

int Decide(SearchHost& host, const Side& left, const Side& right) {
    if (!srch.deleteDuplicates) return decisionNone;
    // Without confirmation the right-hand record goes: within one database the later one in index
    // order, so a group keeps its first record; between two databases, the second database's
    // record.
    if (!srch.confirmEach) return decisionRight;
    return host.DecidePair(left.data, left.record, right.data, right.record);
}

// Hands the count of an order watch to srch at every way out of a walk.
struct PublishOrder {
    std::vector<const OrderWatch*> watches;
    ~PublishOrder() {
        srch.outOfOrder = 0;
        for (const OrderWatch* w : watches) srch.outOfOrder += w->OutOfOrder();
    }
};

bool DeletesLeft(int d) { return d == decisionLeft || d == decisionBoth; }
bool DeletesRight(int d) { return d == decisionRight || d == decisionBoth; }

// Carries out a decision within the current database; in a walk in key
// order a deleted record counts as deleted where another step names it.
void DeleteWithin(int d, Side& lower, Side& upper, KeyOrder* sorted) {
    if (d == decisionNone) return;
    FlushOutput();
    if (DeletesLeft(d)) {
        DeleteCurrentRecord(lower.position, lower.record);
        lower.live = false;
        if (sorted) sorted->Forget(lower.record);
    }
    if (DeletesRight(d)) {
        DeleteCurrentRecord(upper.position, upper.record);
        upper.live = false;
        if (sorted) sorted->Forget(upper.record);
    }
}

// Runs ahead of the merge between two databases on the entries' key parts
// alone and asks for the records of the pairs it meets: over sorted indexes
// they lie all over the data files, and a listed pair waits for memory
// otherwise. Only a hint: where it errs, a record is read as before.
class PairScout {
public:
    PairScout(IndexFile& leftIndex, DataFile& leftData, const EntryKeys& leftKeys, int64_t n1, IndexFile& rightIndex,
              DataFile& rightData, const EntryKeys& rightKeys, int64_t n2)
        : li_(leftIndex), ri_(rightIndex), ld_(leftData), rd_(rightData), lk_(leftKeys), rk_(rightKeys), n1_(n1),
          n2_(n2) {}
    void Ahead(int64_t p1, int64_t p2) {
        q1_ = std::max(q1_, p1);
        q2_ = std::max(q2_, p2);
        while (q1_ + q2_ < p1 + p2 + kLead && q1_ <= n1_ && q2_ <= n2_) {
            // Entries beyond the walks' read buffers wait until they are read.
            const char* a = li_.File().Peek(q1_);
            const char* b = ri_.File().Peek(q2_);
            if (a == nullptr || b == nullptr) return;
            const int c = lk_.Compare(a, rk_, b);
            if (c < 0) {
                ++q1_;
                continue;
            }
            if (c == 0) {
                Want(li_, ld_, n1_, q1_);
                Want(ri_, rd_, n2_, q2_);
            }
            ++q2_;
        }
    }

private:
    static constexpr int64_t kLead = 64;  // steps
    static void Want(IndexFile& index, DataFile& data, int64_t count, int64_t k) {
        double p;
        if (index.PeekPointer(k, p) && p >= 1 && p <= double(count)) data.File().Prefetch(PointerRecord(p));
    }
    IndexFile &li_, &ri_;
    DataFile &ld_, &rd_;
    const EntryKeys &lk_, &rk_;
    int64_t n1_, n2_;
    int64_t q1_ = 1, q2_ = 1;
};

}  // namespace

int64_t RecordTotal() {
    const double n = std::floor(ca.recordCount);
    return n > 0 ? int64_t(n) : 0;
}

namespace {

RunEnd WalkWithin(SearchHost& host) {
    const int64_t n = RecordTotal();
    const DbLayout& layout = db.layout;
    srch.duplicates = 0;
    srch.groups = 0;
    srch.outOfOrder = 0;
    if (n < 2 || srch.compare.empty()) return RunEnd::Finished;
    const CompareField& first = srch.compare.front();
    // A search by sound walks the entries in the order of their keys, not
    // the index's: the steps are that order's and its keys serve the walk.
    std::optional<KeyOrder> sorted;
    if (ComparesSound(srch.compare)) sorted.emplace(db.index, db.data, layout, srch.compare, false, n);
    const int64_t steps = sorted ? sorted->Size() : n;
    // The order is taken from what the walk reads anyway: the entries' key
    // parts where they order the compared fields, otherwise the records
    // read for the comparison.
    OrderWatch order(true);
    PublishOrder publish{{&order}};
    const bool orderFromEntries = !sorted && KeyPartsOrder(layout, first);
    const bool orderInPlace = orderFromEntries && EntryOrderInPlace(layout, srch.compare);
    std::string orderKey, lastOrdered;
    Side lower, upper;
    auto entry = [&](int64_t k, Side& s) {
        if (sorted) return SortedEntry(*sorted, k, s);
        Side& other = &s == &lower ? upper : lower;
        if (s.lastInOrder) {
            // The entry the order watch saw last is about to be read over.
            lastOrdered.swap(s.copy);
            s.lastInOrder = false;
        }
        LoadEntry(db.index, n, k, s);
        if (!orderFromEntries || !s.live) return;
        if (orderInPlace) {
            // Compared with the last entry that took part, no key built.
            const std::string_view e = s.Entry();
            const std::string_view before = other.lastInOrder ? other.Entry() : std::string_view(lastOrdered);
            order.NextCompared(before.empty() ? 0 : CompareEntryOrder(e, before, layout, srch.compare));
            other.lastInOrder = false;
            s.lastInOrder = true;
            return;
        }
        EntryOrderKey(s.Entry(), layout, srch.compare, orderKey);
        order.Next(orderKey);
    };
    auto load = [&](Side& s) {
        if (!LoadRecord(db.data, layout, false, s)) return false;
        if (!sorted && !orderFromEntries && !s.ordered) {
            s.ordered = true;
            RecordOrderKey(s.data.data(), layout, srch.compare, orderKey);
            order.Next(orderKey);
        }
        return true;
    };
    // The key alone where the order holds it; the record is read to list it.
    auto keyed = [&](Side& s) { return s.keyed || load(s); };
    if (steps < 2) return RunEnd::Finished;
    // In index order, neighbours whose key parts agree are about to be read:
    // their records are asked for some entries ahead (only a hint).
    constexpr int64_t kAhead = 16;
    const FieldDef& firstField = layout.fields[first.field1];
    const size_t partAt = size_t(layout.keyOffset[first.field1]);
    const size_t partSize = !sorted && firstField.keyWidth > 0 && firstField.type < ca.typeNumeric
                                ? size_t(std::min(firstField.keyWidth, first.length))
                                : 0;
    plat::RecordFile& entries = db.index.File();
    auto scout = [&](int64_t k) {
        if (partSize == 0 || k > n) return;
        const char* a = entries.Peek(k - 1);
        const char* b = entries.Peek(k);
        if (a == nullptr || b == nullptr || std::memcmp(a + partAt, b + partAt, partSize) != 0) return;
        for (const int64_t e : {k - 1, k}) {
            double p;
            if (db.index.PeekPointer(e, p) && p >= 1 && p <= double(n)) db.data.File().Prefetch(PointerRecord(p));
        }
    };
    entry(1, lower);
    int64_t u = 2;
    auto pairs = [&](Side& a, Side& b) {
        return a.live && b.live && keyed(a) && keyed(b) && a.Key() == b.Key() && load(a) && load(b);
    };
    while (u <= steps) {
        if (host.Step(u, 0)) return RunEnd::Cancelled;
        scout(u + kAhead);
        entry(u, upper);
        const bool pair = lower.live && upper.live &&
                          (sorted || KeyPartsMayMatch(lower.Entry(), upper.Entry(), layout, first)) && pairs(lower, upper);
        if (!pair) {
            std::swap(lower, upper);
            ++u;
            continue;
        }
        // A pair opens a group.
        ListSide(host, lower, layout, false);
        ListSide(host, upper, layout, false);
        ++srch.duplicates;
        int d = Decide(host, lower, upper);
        if (d == decisionEsc) return RunEnd::Cancelled;
        DeleteWithin(d, lower, upper, sorted ? &*sorted : nullptr);
        bool dropped = DeletesLeft(d);
        // The group grows while the next entries hold the group's key.
        while (!dropped) {
            ++u;
            if (u > steps) break;
            entry(u, upper);
            // Where the order comes from the entries, their key parts may
            // also end the group without reading the record.
            if (!upper.live || (orderFromEntries && !KeyPartsMayMatch(lower.Entry(), upper.Entry(), layout, first)) ||
                !keyed(upper) || upper.Key() != lower.Key() || !load(upper))
                break;
            ListSide(host, upper, layout, false);
            ++srch.duplicates;
            d = Decide(host, lower, upper);
            if (d == decisionEsc) return RunEnd::Cancelled;
            DeleteWithin(d, lower, upper, sorted ? &*sorted : nullptr);
            dropped = DeletesLeft(d);
        }
        if (!dropped) {
            ++srch.groups;
            ++srch.duplicates;
            if (!srch.confirmEach) OutputEmptyLine(host);
        }
        std::swap(lower, upper);
        ++u;
    }
    return RunEnd::Finished;
}

RunEnd WalkBetween(SearchHost& host) {
    SecondDatabase& s = srch.second;
    const int64_t count1 = RecordTotal(), count2 = s.count;
    srch.duplicates = 0;
    srch.outOfOrder = 0;
    if (count1 < 1 || count2 < 1 || srch.compare.empty()) return RunEnd::Finished;
    // A search by sound merges both databases in the order of their keys.
    std::optional<KeyOrder> leftSorted, rightSorted;
    if (ComparesSound(srch.compare)) {
        leftSorted.emplace(db.index, db.data, db.layout, srch.compare, false, count1);
        rightSorted.emplace(s.index, s.data, s.layout, srch.compare, true, count2);
    }
    const int64_t n1 = leftSorted ? leftSorted->Size() : count1, n2 = rightSorted ? rightSorted->Size() : count2;
    if (n1 < 1 || n2 < 1) return RunEnd::Finished;
    // Each side reads its own index; a run that deletes writes through them.
    const bool inPlace = !srch.deleteDuplicates;
    auto entry = [&](IndexFile& index, int64_t count, const std::optional<KeyOrder>& sorted, int64_t k, Side& side) {
        if (sorted)
            SortedEntry(*sorted, k, side);
        else
            LoadEntry(index, count, k, side, inPlace);
    };
    // The merge meets every pair only when both indexes ascend on the keys it compares.
    OrderWatch leftOrder(false), rightOrder(false);
    PublishOrder publish{{&leftOrder, &rightOrder}};
    // The merge decides from the entries' key parts where they hold the
    // compared characters; records are read for the pairs it lists.
    std::optional<EntryKeys> leftKeys, rightKeys;
    if (EntryKeysServe(db.layout, s.layout, srch.compare)) {
        leftKeys.emplace(db.data, db.layout, srch.compare, false, n1);
        rightKeys.emplace(s.data, s.layout, srch.compare, true, n2);
    }
    std::optional<PairScout> scout;
    if (leftKeys && !leftSorted) scout.emplace(db.index, db.data, *leftKeys, n1, s.index, s.data, *rightKeys, n2);
    auto load = [&](DataFile& data, const DbLayout& l, bool second, Side& side, OrderWatch& order) {
        const EntryKeys* keys = second ? (rightKeys ? &*rightKeys : nullptr) : (leftKeys ? &*leftKeys : nullptr);
        if (!side.live || !LoadKey(data, l, second, keys, side)) return false;
        if (!side.ordered && !leftSorted) {
            side.ordered = true;
            order.Next(side.Key());
        }
        return true;
    };
    int64_t p1 = 1, p2 = 1;
    bool ended = false;
    // Once a side has passed its last entry, that entry is held while the
    // other side runs to its end.
    auto advanceLeft = [&] {
        if (++p1 > n1) {
            p1 = n1;
            if (++p2 > n2) ended = true;
        } else if (p2 > n2) {
            p2 = n2;
            if (++p1 > n1) ended = true;
        }
    };
    auto advanceRight = [&] {
        if (++p2 > n2) {
            p2 = n2;
            if (++p1 > n1) ended = true;
        }
    };
    // Only one side moves a step, so the other keeps its entry and record.
    Side left, right;
    int64_t leftStep = 0, rightStep = 0;
    while (!ended) {
        if (host.Step(p1, p2)) return RunEnd::Cancelled;
        if (scout) scout->Ahead(p1, p2);
        if (leftStep != p1) entry(db.index, count1, leftSorted, leftStep = p1, left);
        if (rightStep != p2) entry(s.index, count2, rightSorted, rightStep = p2, right);
        if (!load(db.data, db.layout, false, left, leftOrder)) {
            advanceLeft();
            continue;
        }
        if (!load(s.data, s.layout, true, right, rightOrder)) {
            advanceRight();
            continue;
        }
        const int c = left.Key().compare(right.Key());
        if (c < 0) {
            advanceLeft();
        } else if (c > 0) {
            advanceRight();
        } else {
            // Both records lie in their files: the key parts stood for them.
            LoadRecord(db.data, db.layout, false, left);
            LoadRecord(s.data, s.layout, true, right);
            ListSide(host, left, db.layout, false);
            ListSide(host, right, s.layout, true);
            if (!srch.confirmEach) OutputEmptyLine(host);
            ++srch.duplicates;
            const int d = Decide(host, left, right);
            if (d == decisionEsc) return RunEnd::Cancelled;
            // A deleted record is read again should another entry name it
            // (in either database: both may be the same files).
            auto forget = [&](int64_t r) {
                if (leftKeys) leftKeys->Forget(r);
                if (rightKeys) rightKeys->Forget(r);
                if (leftSorted) leftSorted->Forget(r);
                if (rightSorted) rightSorted->Forget(r);
            };
            if (DeletesLeft(d)) {
                DeleteCurrentRecord(left.position, left.record);
                left.live = false;
                forget(left.record);
            }
            if (DeletesRight(d)) {
                DeleteSecondRecord(right.position, right.record);
                right.live = false;
                forget(right.record);
            }
            if (d == decisionLeft)
                advanceLeft();
            else
                advanceRight();
        }
    }
    return RunEnd::Finished;
}

}  // namespace

RunEnd FindDuplicatesWithin(SearchHost& host) {
    ChangeRun run(ChangeKind::DuplicatesWithin, srch.deleteDuplicates, false);
    const RunEnd end = WalkWithin(host);
    run.Done(end == RunEnd::Finished ? std::vector<std::string>{DuplicatesCountLine(true, true)} : std::vector<std::string>{});
    return end;
}

RunEnd FindDuplicatesBetween(SearchHost& host) {
    ChangeRun run(ChangeKind::DuplicatesBetween, srch.deleteDuplicates, true);
    const RunEnd end = WalkBetween(host);
    run.Done(end == RunEnd::Finished ? std::vector<std::string>{DuplicatesCountLine(false, true)} : std::vector<std::string>{});
    return end;
}

// toFile changes only the spacing before the number of groups.
std::string DuplicatesCountLine(bool within, bool toFile) {
    std::string s = "Found" + NumberText(double(srch.duplicates)) + " duplicates";
    if (within) s += (toFile ? " in" : " in ") + NumberText(double(srch.groups)) + " groups";
    return s;
}

}  // namespace kx::csrch
