// Runs in the work file and the multi-way merge with the growing run's order
// of equal keys.
//
// Merging group g into the run of groups 1..g-1 writes, for one class of
// equal keys, the group's entries and the run's alternately (the group's
// first) until one side runs out, then the rest of the other side. Call X(g)
// the class as the run of groups 1..g holds it and S(g) the class's entries
// of group g: X(g) = alternate(S(g), X(g-1)). Read as a generator, X(g) takes
// its next entry from S(g) or from X(g-1) by turns; once S(g) is used up it
// only passes X(g-1) on, and once X(g-1) is used up it only takes S(g). So the
// class is written by a walk down the groups that still hold entries of it,
// from the latest: a group whose turn it is (or that has nobody below) gives
// the entry, otherwise it hands its turn down. A group hands down only after
// it gave an entry, so a class of n entries costs O(n) steps, whatever the
// number of groups; the groups that hold none of the class are never visited.
#include "sort/sortruns.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "common/suite/common_area.h"
#include "platform/errors.h"
#include "sort/keyform.h"
#include "sort/sortengine.h"

namespace kx::csort {

namespace {

// Bytes a run costs the merge besides its buffer: its head's form and the
// bookkeeping of the source and the tournament.
constexpr int64_t kRunOverhead = 96;
// A run's buffer never grows beyond this; more gains nothing.
constexpr int64_t kMaxRunBuffer = 256 * 1024;
constexpr int kMinFanIn = 4;
constexpr int kMaxFanIn = 0xFFFF;

// One sorted input of the merge: a run of the work file or the group in
// memory. Its head is the entry to be taken next.
struct Source {
    bool memory = false;
    WorkReader reader;
    int64_t left = 0;  // entries not yet taken, the head included
    int next = 1;      // group in memory: index of the head
    // The head's comparison form. The heads of all sources lie side by side
    // (MergeSources places them), so that the tournament's matches stay
    // within a small piece of memory.
    uint8_t* key = nullptr;
    const uint8_t* entry = nullptr;  // run: the head entry
    double record = 0;               // the head's record number
    std::vector<uint8_t> rebuilt;    // pointers-only run: the key rebuilt from the record
    // A key range's end: a head with a form at or beyond it ends the source.
    const uint8_t* limit = nullptr;
};

// Loads the head; false when the source is used up. In pointers-only mode
// this is the one record read for each entry taken from a run.
bool LoadHead(Source& s) {
    if (s.left <= 0) return false;
    if (s.memory) {
        std::memcpy(s.key, GroupForm(s.next), size_t(FormWidth()));
        s.record = sortState.groupRecord[s.next];
    } else {
        s.entry = s.reader.Entry();
        // The run's next entries are read long after the buffer was filled.
        __builtin_prefetch(s.entry + 64);
        s.record = WorkEntryRecord(s.entry);
        const uint8_t* key = s.entry;
        if (sortState.pointersOnly) {
            BuildSortKey(ReadDataRecord(RoundInt(s.record)), s.record, s.rebuilt.data());
            key = s.rebuilt.data();
        }
        KeyForm(key, s.key);
    }
    if (s.limit && CompareForms(s.key, s.limit) >= 0) {
        s.left = 0;
        return false;
    }
    return true;
}

void Take(Source& s) {
    --s.left;
    if (s.memory)
        ++s.next;
    else
        s.reader.Advance();
}

// Winner tree over the sources: the smallest head key, and on equal keys the
// later source (the later group), which the class walk starts from. heads
// holds the sources' head forms one after another, source i's at i x width.
class Tournament {
public:
    Tournament(size_t sources, const uint8_t* heads) : heads_(heads), width_(size_t(FormWidth())) {
        while (leaves_ < sources) leaves_ *= 2;
        node_.assign(2 * leaves_, kEmpty);
    }
    // Puts source i in (on) or out of the tournament.
    // The path's winner is carried up in registers and only the siblings are
    // read: reading back a node just written stalls on every level.
    void Set(size_t i, bool on) {
        size_t k = leaves_ + i;
        Node up = Leaf(i, on);
        node_[k] = up;
        for (; k > 1; k /= 2) {
            up = Better(up, node_[k ^ 1]);
            node_[k / 2] = up;
        }
    }
    void Build(const std::vector<bool>& on) {
        for (size_t i = 0; i < on.size(); ++i) node_[leaves_ + i] = Leaf(i, on[i]);
        for (size_t k = leaves_ - 1; k >= 1; --k) node_[k] = Better(node_[2 * k], node_[2 * k + 1]);
    }
    int Winner() const {
        int s = int(node_[1] & kNoSource);
        return s == kNoSource ? -1 : s;
    }

private:
    // A node is one word: the first 6 bytes of its winner's form above the
    // winner's number (kNoSource: none). The prefix settles most matches
    // without reaching the heads, and a tree of single words stays in the
    // nearest cache for longer.
    using Node = uint64_t;
    static constexpr int kNoSource = 0xFFFF;
    static constexpr Node kEmpty = ~Node(0);
    const uint8_t* Head(int i) const { return heads_ + size_t(i) * width_; }
    Node Leaf(size_t i, bool on) const {
        if (!on) return kEmpty;
        return (width_ > 0 ? LoadBigEndian64(Head(int(i))) >> 16 << 16 : 0) | Node(i);
    }
    Node Better(Node a, Node b) const {
        if (a >> 16 != b >> 16) return a < b ? a : b;  // an empty node's prefix is the largest
        int sa = int(a & kNoSource), sb = int(b & kNoSource);
        if (sa == kNoSource) return b;
        if (sb == kNoSource) return a;
        const uint8_t* x = Head(sa);
        const uint8_t* y = Head(sb);
        if (width_ > 0) {
            unsigned u = unsigned(x[6]) << 8 | x[7], v = unsigned(y[6]) << 8 | y[7];
            if (u != v) return u < v ? a : b;
        }
        for (size_t i = 8; i < width_; i += 8) {
            uint64_t u = LoadBigEndian64(x + i), v = LoadBigEndian64(y + i);
            if (u != v) return u < v ? a : b;
        }
        return sa > sb ? a : b;
    }
    const uint8_t* heads_;
    size_t width_;
    size_t leaves_ = 1;
    std::vector<Node> node_;
};

// Merges the sources (in group order, the earliest first) and gives every
// entry to emit(source) before it is taken.
template <class Emit>
void MergeSources(std::vector<Source>& src, Emit emit) {
    size_t w = size_t(FormWidth());
    std::vector<uint8_t> heads(std::max<size_t>(src.size() * w, 1));
    for (size_t i = 0; i < src.size(); ++i) src[i].key = heads.data() + i * w;
    Tournament tree(src.size(), heads.data());
    std::vector<bool> on(src.size());
    for (size_t i = 0; i < src.size(); ++i) on[i] = LoadHead(src[i]);
    tree.Build(on);

    std::vector<uint8_t> classKey(w);
    // The class's sources from the latest group down, linked so that a
    // source drops out in O(1); handDown: its next turn goes to those below.
    std::vector<int> member, below, above;
    std::vector<bool> handDown;

    for (int top; (top = tree.Winner()) >= 0;) {
        Source& first = src[size_t(top)];
        std::memcpy(classKey.data(), first.key, w);
        // The latest source holding the class gives its first entry
        // whatever the others hold.
        emit(first);
        Take(first);
        bool has = LoadHead(first);
        bool stays = has && CompareForms(first.key, classKey.data()) == 0;
        tree.Set(size_t(top), has && !stays);
        int x = tree.Winner();
        bool others = x >= 0 && CompareForms(src[size_t(x)].key, classKey.data()) == 0;
        if (!others) {
            if (!stays) continue;  // a class of one entry
            // Only this source holds the rest of the class.
            for (;;) {
                emit(first);
                Take(first);
                has = LoadHead(first);
                if (!has || CompareForms(first.key, classKey.data()) != 0) break;
            }
            tree.Set(size_t(top), has);
            continue;
        }
        member.clear();
        handDown.clear();
        if (stays) {
            member.push_back(top);
            handDown.push_back(true);
        }
        for (; x >= 0 && CompareForms(src[size_t(x)].key, classKey.data()) == 0; x = tree.Winner()) {
            member.push_back(x);
            handDown.push_back(false);
            tree.Set(size_t(x), false);
        }
        int k = int(member.size());
        below.resize(size_t(k));
        above.resize(size_t(k));
        for (int j = 0; j < k; ++j) {
            below[size_t(j)] = j + 1 < k ? j + 1 : -1;
            above[size_t(j)] = j - 1;
        }
        int head = 0;
        while (head >= 0) {
            int j = head;
            for (;;) {
                int b = below[size_t(j)];
                if (b < 0) break;
                if (!handDown[size_t(j)]) {
                    handDown[size_t(j)] = true;
                    break;
                }
                handDown[size_t(j)] = false;
                j = b;
            }
            Source& s = src[size_t(member[size_t(j)])];
            emit(s);
            Take(s);
            has = LoadHead(s);
            if (has && CompareForms(s.key, classKey.data()) == 0) continue;
            int a = above[size_t(j)], b = below[size_t(j)];
            if (a >= 0)
                below[size_t(a)] = b;
            else
                head = b;
            if (b >= 0) above[size_t(b)] = a;
            tree.Set(size_t(member[size_t(j)]), has);
        }
    }
}

// Buffer entries for each of `count` runs read at once with memory bytes.
size_t RunBufferEntries(int64_t count, int64_t memory = sortState.mergeMemory) {
    int64_t e = sortState.workEntryWidth;
    int64_t bytes = memory / std::max<int64_t>(count, 1) - kRunOverhead - FormWidth();
    bytes = std::clamp<int64_t>(bytes, sortState.blockLength, kMaxRunBuffer);
    return size_t(std::max<int64_t>(bytes / e, 1));
}

Source& AddRun(std::vector<Source>& src, int64_t first, int64_t entries, size_t bufferEntries, int64_t* bytesRead = nullptr) {
    Source& s = src.emplace_back();
    s.left = entries;
    s.reader.Start(first, size_t(std::min<int64_t>(int64_t(bufferEntries), std::max<int64_t>(entries, 1))), bytesRead);
    if (sortState.pointersOnly) s.rebuilt.assign(size_t(sortState.sortKeyWidth), 0);
    return s;
}

int64_t WorkEnd() { return sortState.runPlan.runs * sortState.runPlan.groupSize; }

void MergePass(const RunPlan::Pass& pass) {
    std::vector<Source> src;
    int64_t count = pass.lastRun - pass.firstRun + 2;
    src.reserve(size_t(count));
    size_t buffer = RunBufferEntries(count);
    AddRun(src, pass.baseStart, WorkEnd() - pass.baseStart + 1, buffer);
    for (int64_t g = pass.firstRun; g <= pass.lastRun; ++g)
        AddRun(src, sortState.runPlan.start[size_t(g)], sortState.runPlan.groupSize, buffer);
    WorkWriter writer;
    writer.Start(pass.newStart);
    MergeSources(src, [&](const Source& s) { writer.PutEntry(s.entry); });
    writer.Finish();
}

// --- the last merge on several threads ---
//
// The keys are cut into ranges at a few of them, and each thread merges the
// entries of one range from every source and writes them where they go in
// the new index. A class of equal keys lies wholly in one range and is
// walked there exactly as the one merge walks it, so the index is the same.
// A thread finds where its range starts in a run from the run's fences (the
// forms of every fenceSpacing-th entry, kept as the run was stored), reading
// from the fence before it; and the place of its piece in the index from the
// entries before its range in all sources.

constexpr int64_t kMaxFenceSpacing = 64;
// A thread's buffer for each run reads at least this much at a time.
constexpr int64_t kMinThreadBuffer = 256;
// Samples of the keys from which the ranges are cut, per range.
constexpr int64_t kSamplesPerRange = 256;

int64_t FenceBytes() { return int64_t(sortState.runFences.size()); }

uint8_t* Fence(int64_t g, int64_t j) {
    return sortState.runFences.data() + size_t(((g - 1) * sortState.fencesPerRun + j) * FormWidth());
}

// A thread reads from the fence before its range to the one after it in
// every run: fences a quarter of a range apart (at most kMaxFenceSpacing)
// keep that to a little more than the range; but they take at most a
// quarter of the merge's memory.
void PlanFences() {
    sortState.fenceSpacing = sortState.fencesPerRun = 0;
    sortState.runFences.clear();
    const RunPlan& plan = sortState.runPlan;
    const int64_t fw = FormWidth();
    if (sortState.mergeThreads <= 1 || sortState.pointersOnly || !plan.passes.empty() || fw == 0 || plan.groupSize <= 0) return;
    const int64_t budget = std::max<int64_t>(sortState.mergeMemory / 4, 1);
    const int64_t near = std::clamp<int64_t>(plan.groupSize / (4 * sortState.mergeThreads), 1, kMaxFenceSpacing);
    int64_t spacing = std::max(near, (plan.runs * plan.groupSize * fw + budget - 1) / budget);
    spacing = std::min(spacing, plan.groupSize);
    sortState.fenceSpacing = spacing;
    sortState.fencesPerRun = (plan.groupSize + spacing - 1) / spacing;
    sortState.runFences.resize(size_t(plan.runs * sortState.fencesPerRun * fw));
}

void KeepFences(int64_t g) {
    if (sortState.fenceSpacing == 0) return;
    const size_t fw = size_t(FormWidth());
    for (int64_t j = 0; j < sortState.fencesPerRun; ++j)
        std::memcpy(Fence(g, j), GroupForm(int(1 + j * sortState.fenceSpacing)), fw);
}

// What the threads' run buffers may take together: the merge's memory
// but the fences.
int64_t ThreadBufferMemory() { return sortState.mergeMemory - FenceBytes(); }

int64_t ThreadSourceBytes(int threads) {
    return ThreadBufferMemory() / ((sortState.runPlan.runs + 1) * threads) - kRunOverhead - FormWidth();
}

size_t ThreadBufferEntries(int threads) {
    const int64_t bytes = std::min(ThreadSourceBytes(threads), kMaxRunBuffer);
    return size_t(std::max<int64_t>(bytes / sortState.workEntryWidth, 1));
}

// Threads for the last merge: as many as have at least kMinThreadBuffer
// for each source within the memory (1: the one merge).
int MergeRangeThreads() {
    if (sortState.fenceSpacing == 0 || sortState.runPlan.baseGroups > 0 || !IndexEntriesCached()) return 1;
    int threads = sortState.mergeThreads;
    while (threads > 1 && ThreadSourceBytes(threads) < kMinThreadBuffer) --threads;
    return threads;
}

bool FormLess(const uint8_t* a, const uint8_t* b) { return CompareForms(a, b) < 0; }

// Up to ranges - 1 distinct forms cutting the keys into ranges of about
// equal size, from a sample of the fences and of the group in memory, one
// after another in cuts.
std::vector<uint8_t> RangeCuts(int ranges) {
    const RunPlan& plan = sortState.runPlan;
    const size_t fw = size_t(FormWidth());
    const int64_t fences = plan.runs * sortState.fencesPerRun;
    const int64_t step = std::max<int64_t>(1, fences / (kSamplesPerRange * ranges));
    std::vector<const uint8_t*> sample;
    for (int64_t k = 0; k < fences; k += step) sample.push_back(sortState.runFences.data() + size_t(k) * fw);
    for (int64_t i = 1; i <= sortState.groupEntries; i += step * sortState.fenceSpacing) sample.push_back(GroupForm(int(i)));
    std::sort(sample.begin(), sample.end(), FormLess);
    std::vector<uint8_t> cuts;
    const uint8_t* last = nullptr;
    for (int t = 1; t < ranges && !sample.empty(); ++t) {
        const uint8_t* c = sample[sample.size() * size_t(t) / size_t(ranges)];
        if (last && CompareForms(c, last) == 0) continue;
        cuts.insert(cuts.end(), c, c + fw);
        last = c;
    }
    return cuts;
}

// Merges the entries with forms from lo (null: the first) to below hi
// (null: the last) into their piece of the index.
void MergeRange(const uint8_t* lo, const uint8_t* hi, size_t bufferEntries, std::atomic<int64_t>& written, int64_t& bytesRead) {
    const RunPlan& plan = sortState.runPlan;
    std::vector<Source> src;
    src.reserve(size_t(plan.runs + 1));
    std::vector<uint8_t> probe(static_cast<size_t>(FormWidth()));
    int64_t before = 0;  // entries below lo in all sources
    for (int64_t g = 1; g <= plan.runs; ++g) {
        // Fences below a key: [0, a).
        auto below = [&](const uint8_t* key) {
            int64_t a = 0, b = sortState.fencesPerRun;
            while (a < b) {
                const int64_t m = (a + b) / 2;
                if (FormLess(Fence(g, m), key))
                    a = m + 1;
                else
                    b = m;
            }
            return a;
        };
        // From the last fence below lo (the entries before it are all
        // below) to the first one not below hi (it and those after are not).
        int64_t skip = 0, end = plan.groupSize;
        if (lo) skip = std::max<int64_t>(below(lo) - 1, 0) * sortState.fenceSpacing;
        if (hi) end = std::min(end, below(hi) * sortState.fenceSpacing);
        Source& s = AddRun(src, plan.start[size_t(g)] + skip, std::max<int64_t>(end - skip, 0), bufferEntries, &bytesRead);
        s.limit = hi;
        s.key = probe.data();
        if (lo)
            while (LoadHead(s) && FormLess(s.key, lo)) {
                Take(s);
                ++skip;
            }
        before += skip;
    }
    Source& last = src.emplace_back();
    last.memory = true;
    last.limit = hi;
    int below = 0;
    if (lo) {
        int a = 0, b = sortState.groupEntries;
        while (a < b) {
            const int m = (a + b) / 2;
            if (FormLess(GroupForm(m + 1), lo))
                a = m + 1;
            else
                b = m;
        }
        below = a;
    }
    last.next = below + 1;
    last.left = sortState.groupEntries - below;
    before += below;
    IndexPieceWriter piece(before + 1, written);
    MergeSources(src, [&](const Source& s) { piece.Put(s.record); });
    piece.Finish();
}

// The last merge on `ranges` threads; this one shows the progress.
void MergeOnThreads(int ranges) {
    const std::vector<uint8_t> cuts = RangeCuts(ranges);
    const size_t fw = size_t(FormWidth());
    const int threads = int(cuts.size() / std::max<size_t>(fw, 1)) + 1;
    const size_t buffer = ThreadBufferEntries(threads);
    std::atomic<int64_t> written{0};
    std::vector<int64_t> bytesRead(static_cast<size_t>(threads), 0);
    std::vector<std::exception_ptr> errors(static_cast<size_t>(threads));
    std::mutex m;
    std::condition_variable ended;
    int running = threads;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        const uint8_t* lo = t > 0 ? cuts.data() + size_t(t - 1) * fw : nullptr;
        const uint8_t* hi = t + 1 < threads ? cuts.data() + size_t(t) * fw : nullptr;
        workers.emplace_back([&, t, lo, hi] {
            try {
                MergeRange(lo, hi, buffer, written, bytesRead[size_t(t)]);
            } catch (...) {
                errors[size_t(t)] = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(m);
            --running;
            ended.notify_all();
        });
    }
    {
        std::unique_lock<std::mutex> lock(m);
        while (!ended.wait_for(lock, std::chrono::milliseconds(20), [&] { return running == 0; })) {
            lock.unlock();
            ShowIndexProgress(written);
            lock.lock();
        }
    }
    for (std::thread& w : workers) w.join();
    for (int64_t b : bytesRead) sortState.sortStats.workBytesRead += b;
    for (const std::exception_ptr& e : errors)
        if (e) std::rethrow_exception(e);
    IndexPiecesDone(written);
}

}  // namespace

RunPlan PlanRuns(int64_t runs, int64_t groupSize, int fanIn) {
    RunPlan p;
    p.runs = runs;
    p.groupSize = groupSize;
    p.fanIn = fanIn = std::max(fanIn, kMinFanIn);
    p.start.assign(size_t(runs + 1), 0);
    int64_t z = groupSize;
    if (runs + 1 <= fanIn) {
        for (int64_t g = 1; g <= runs; ++g) p.start[size_t(g)] = (g - 1) * z + 1;
        return p;
    }
    // The base starts as the first run at the end of the work area and grows
    // towards its front; each pass needs its runs and as much free room again
    // in front of the base, so a pass takes at most half the runs still to
    // come, and the last merge (the base, the rest and the last group) at
    // most fanIn sources.
    int64_t s = runs * z - z + 1;
    p.start[1] = s;
    int64_t done = 1, rest = runs - 1, lastRest = fanIn - 2;
    while (rest > lastRest) {
        int64_t q = rest <= 2 * lastRest ? rest - lastRest : std::min<int64_t>(fanIn - 1, rest / 2);
        int64_t m = q * z;
        for (int64_t j = 0; j < q; ++j) p.start[size_t(done + 1 + j)] = s - 2 * m + j * z;
        p.passes.push_back({done + 1, done + q, s, s - m});
        s -= m;
        done += q;
        rest -= q;
    }
    for (int64_t j = 0; j < rest; ++j) p.start[size_t(done + 1 + j)] = 1 + j * z;
    p.baseGroups = done;
    p.baseStart = s;
    return p;
}

int MergeFanIn() {
    int64_t perRun = sortState.blockLength + FormWidth() + kRunOverhead;
    // The tournament numbers its sources in 16 bits.
    return int(std::clamp<int64_t>(sortState.mergeMemory / perRun, kMinFanIn, kMaxFanIn));
}

void BeginRuns(int64_t runs) {
    sortState.runPlan = PlanRuns(runs, sortState.groupSize, MergeFanIn());
    sortState.nextPass = 0;
    OpenWorkFile();
    PlanFences();
}

void StoreRun(int64_t g, int64_t runs, bool written) {
    if (g == 1) {
        if (!WorkFileOpen()) BeginRuns(runs);
        Host().WritingFirstRun();
    } else {
        Host().MergingToDisk();
    }
    if (sortState.groupEntries != sortState.runPlan.groupSize) KX_THROW(errBadFormat, "a group before the last of another size");
    if (written && !sortState.runPlan.passes.empty()) KX_THROW(errBadFormat, "a run written before its passes");
    if (!written) WriteGroupAsRun(sortState.runPlan.start[size_t(g)]);
    KeepFences(g);
    if (sortState.nextPass < sortState.runPlan.passes.size() && sortState.runPlan.passes[sortState.nextPass].lastRun == g)
        MergePass(sortState.runPlan.passes[sortState.nextPass++]);
}

void FinalMultiWayMerge() {
    PrepareIndex(IndexFrom::Merge);
    if (const int threads = MergeRangeThreads(); threads > 1) {
        MergeOnThreads(threads);
        CompleteIndex();
        RemoveWorkFile();
        return;
    }
    std::vector<Source> src;
    int64_t first = sortState.runPlan.baseGroups > 0 ? sortState.runPlan.baseGroups + 1 : 1;
    int64_t count = (sortState.runPlan.baseGroups > 0 ? 1 : 0) + sortState.runPlan.runs - first + 1;
    src.reserve(size_t(count + 1));
    size_t buffer = RunBufferEntries(count);
    if (sortState.runPlan.baseGroups > 0) AddRun(src, sortState.runPlan.baseStart, WorkEnd() - sortState.runPlan.baseStart + 1, buffer);
    for (int64_t g = first; g <= sortState.runPlan.runs; ++g) AddRun(src, sortState.runPlan.start[size_t(g)], sortState.runPlan.groupSize, buffer);
    Source& last = src.emplace_back();
    last.memory = true;
    last.left = sortState.groupEntries;
    MergeSources(src, [](const Source& s) { QueueIndexEntryFor(s.record); });
    FlushIndexEntries();
    CompleteIndex();
    RemoveWorkFile();
}

}  // namespace kx::csort
