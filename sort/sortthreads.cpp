// Groups sorted on worker threads. The main thread reads each group's
// records into a job of its own and hands it to a worker, which builds the
// sort keys and the cached index keys and sorts the group; the main thread
// takes the sorted groups back in loading order and stores them as runs or
// merges them, as one thread does. Workers touch no screen, file or key:
// the main thread tells the host of each pass of the group sort (the host
// polls for a cancel there, as on one thread).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/suite/common_area.h"
#include "platform/system.h"
#include "sort/keyform.h"
#include "sort/sortengine.h"
#include "sort/sortruns.h"
#include "sort/sortthreads.h"

namespace kx::csort {

namespace {

struct GroupJob {
    int n = 0;
    size_t recordLength = 0;
    std::vector<char> records;  // n data records one after another
    std::vector<uint8_t> key, form;
    std::array<int, kGroupMax + 1> slot{};
    std::array<double, kGroupMax + 1> record{};
    // A run the worker writes itself once sorted, from this entry of the
    // work file on (0: the main thread stores it).
    int64_t runStart = 0;
    std::vector<uint8_t> run;
    // Under the pool's lock:
    int passesStarted = 0;
    bool done = false, sorted = false;
    std::exception_ptr error;
};

class GroupSorters {
public:
    explicit GroupSorters(int threads) {
        for (int t = 0; t < threads; ++t) threads_.emplace_back([this] { Work(); });
    }
    ~GroupSorters() {
        cancel_ = true;
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        work_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    void Submit(GroupJob& job) {
        {
            std::lock_guard<std::mutex> lock(m_);
            job.passesStarted = 0;
            job.done = job.sorted = false;
            job.error = nullptr;
            queue_.push_back(&job);
        }
        work_.notify_one();
    }
    // Waits until the job has begun pass k (from 1) or ended.
    void WaitPass(GroupJob& job, int k) {
        std::unique_lock<std::mutex> lock(m_);
        progress_.wait(lock, [&] { return job.done || job.passesStarted >= k; });
    }
    void WaitDone(GroupJob& job) {
        std::unique_lock<std::mutex> lock(m_);
        progress_.wait(lock, [&] { return job.done; });
        if (job.error) std::rethrow_exception(job.error);
    }
    void Cancel() { cancel_ = true; }

private:
    void Work() {
        for (;;) {
            GroupJob* job;
            {
                std::unique_lock<std::mutex> lock(m_);
                work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
                if (queue_.empty()) return;
                job = queue_.front();
                queue_.pop_front();
            }
            bool sorted = false;
            std::exception_ptr error;
            try {
                sorted = !cancel_ && Sort(*job);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> lock(m_);
                job->done = true;
                job->sorted = sorted;
                job->error = error;
            }
            progress_.notify_all();
        }
    }
    bool Sort(GroupJob& job) {
        const size_t w = size_t(sortState.sortKeyWidth);
        for (int i = 1; i <= job.n; ++i) {
            const char* rec = job.records.data() + size_t(i - 1) * job.recordLength;
            BuildSortKey(rec, job.record[i], job.key.data() + size_t(i - 1) * w);
            const int64_t r = int64_t(job.record[i]);
            if (r <= sortState.cacheRecords) CacheIndexKey(r, rec);
        }
        const bool sorted = SortEntries(job.n, job.key.data(), job.form.data(), job.slot.data(), job.record.data(), [&](int) {
            if (cancel_) return false;
            {
                std::lock_guard<std::mutex> lock(m_);
                ++job.passesStarted;
            }
            progress_.notify_all();
            return true;
        });
        if (sorted && job.runStart > 0) {
            // Here, where the keys are in the cache: taken in sorted order
            // from another thread they cost a fetch from this core each.
            const size_t e = size_t(sortState.workEntryWidth);
            job.run.resize(size_t(job.n) * e);
            for (int i = 1; i <= job.n; ++i)
                MakeWorkEntry(job.key.data() + size_t(job.slot[i]) * w, job.record[i], job.run.data() + size_t(i - 1) * e);
            WriteWorkEntries(job.runStart, job.run.data(), job.n);
        }
        return sorted;
    }

    std::mutex m_;
    std::condition_variable work_, progress_;
    std::deque<GroupJob*> queue_;
    bool stop_ = false;
    std::atomic<bool> cancel_{false};
    std::vector<std::thread> threads_;
};

double Seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int SortThreads() {
    const std::string v = plat::GetEnv("KESTRIX_SORT_THREADS");
    if (!v.empty()) {
        char* end = nullptr;
        const long t = std::strtol(v.c_str(), &end, 10);
        if (end != v.c_str() && t >= 1) return int(std::min<long>(t, kMaxSortThreads));
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return int(std::clamp<unsigned>(cores > 1 ? cores - 1 : 1, 1, kDefaultSortThreads));
}

bool RunGroupsOnThreads(int64_t n, int64_t runs, const GroupPlan& plan, int threads) {
    std::vector<std::unique_ptr<GroupJob>> jobs;  // outlives the workers
    GroupSorters sorters(threads);
    const size_t w = size_t(sortState.sortKeyWidth), fw = size_t(FormWidth()), length = DataRecordLength();
    // Group number g (from 1) lies in jobs[(g - 1) % threads].
    std::deque<std::pair<int64_t, GroupJob*>> pending;
    sortState.groupForm.resize(size_t(kGroupMax) * fw);

    // Takes the oldest group back: its passes told to the host, then its run
    // or, for the last group, the final merge. False when the host cancelled.
    auto collect = [&]() {
        auto [g, job] = pending.front();
        pending.pop_front();
        double t0 = Seconds();
        Host().SortingGroup();
        int gap = job->n;
        for (int k = 1; gap > 1; ++k) {
            gap /= 2;
            sorters.WaitPass(*job, k);
            if (!Host().PassBegins(PassNumber(gap))) {
                sorters.Cancel();
                return false;
            }
        }
        sorters.WaitDone(*job);
        if (!job->sorted) return false;
        sortState.groupEntries = job->n;
        std::swap(sortState.groupKey, job->key);
        std::swap(sortState.groupForm, job->form);
        std::copy_n(job->slot.begin(), job->n + 1, sortState.groupSlot.begin());
        std::copy_n(job->record.begin(), job->n + 1, sortState.groupRecord.begin());
        double t1 = Seconds();
        sortState.sortStats.sortSeconds += t1 - t0;
        if (g > runs) {
            FinalMultiWayMerge();
            sortState.sortStats.indexSeconds += Seconds() - t1;
        } else {
            if (job->runStart > 0) sortState.sortStats.workBytesWritten += int64_t(job->n) * sortState.workEntryWidth;
            StoreRun(++sortState.sortStats.merges, runs, job->runStart > 0);
            sortState.sortStats.mergeSeconds += Seconds() - t1;
        }
        return true;
    };

    // Without passes the workers write the runs where they go.
    BeginRuns(runs);
    const bool workersWrite = sortState.runPlan.passes.empty();
    int64_t g = 0;
    for (int64_t first = 1, end = std::min(sortState.groupSize, n); first <= n;
         first = end + 1, end = end >= n ? n + 1 : NextGroupEnd(end, plan, n)) {
        ++g;
        if (int64_t(pending.size()) == threads && !collect()) return false;
        const double t0 = Seconds();
        const size_t slot = size_t((g - 1) % threads);
        if (jobs.size() <= slot) jobs.push_back(std::make_unique<GroupJob>());
        GroupJob& job = *jobs[slot];
        job.n = int(end - first + 1);
        job.runStart = workersWrite && g <= runs ? sortState.runPlan.start[size_t(g)] : 0;
        job.recordLength = length;
        job.records.resize(size_t(job.n) * length);
        job.key.resize(std::max(job.key.size(), size_t(job.n) * w));
        job.form.resize(size_t(kGroupMax) * fw);
        Host().LoadingGroup(first, end);
        ReadGroupRecordsInto(first, end, job.records.data());
        for (int i = 1; i <= job.n; ++i) {
            job.record[size_t(i)] = double(first + i - 1);
            job.slot[size_t(i)] = i - 1;
        }
        sortState.sortStats.loadSeconds += Seconds() - t0;
        sorters.Submit(job);
        pending.emplace_back(g, &job);
    }
    while (!pending.empty())
        if (!collect()) return false;
    return true;
}

}  // namespace kx::csort
