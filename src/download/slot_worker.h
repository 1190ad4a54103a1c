// A download slot's worker: one thread that runs the slot's downloads one after another, so
// that a picture costs no thread of its own. An abandoned download retires its worker, and the
// slot's next download starts on a new one at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/download_dispatcher.h"
#include "download/download_outcome.h"
#include "download/picture_fetch.h"

namespace lovidar {

// One download, with the worker's own copies of its address and target name.
struct DownloadJob {
    DownloadJob(DownloadEntry entry, PictureFetch::RetryDelays delays, std::uint64_t ticket)
        : address(entry.address), targetName(entry.targetName), ticket(ticket),
          ownCopy(ownPlace(entry)),
          // An entry whose copies were chosen by size fetches those, in their order.
          fetch(entry.copies.empty() ? std::move(entry.address) : entry.copies.front(),
                entry.copies.empty()
                    ? std::move(entry.alternates)
                    : std::vector<std::string>(entry.copies.begin() + 1, entry.copies.end()),
                entry.targetName, delays) {}

    const std::string address;
    const std::string targetName;
    const std::uint64_t ticket;
    // The own address's place in the order the copies are fetched; -1 when it is not fetched.
    const int ownCopy;
    PictureFetch fetch;
    DownloadOutcome outcome;        // written on the worker before `ended`
    std::atomic<bool> ended{false}; // the fetch has returned: its file is settled for good
    // Reads a whole picture's content on the worker, before `ended` (none: not read).
    std::function<PictureDigest(const std::string& path)> digest;

    // Runs the fetch; the outcome numbers the copy that delivered as the entry counts it: 0 for
    // its own address, N for the N-th other copy tried, wherever sizes put them.
    DownloadOutcome run() {
        DownloadOutcome result = fetch.run();
        if (result.result != DownloadOutcome::Result::Done)
            return result;
        if (result.copy == ownCopy)
            result.copy = 0;
        else if (ownCopy < 0 || result.copy < ownCopy)
            ++result.copy;
        return result;
    }

private:
    static int ownPlace(const DownloadEntry& entry) {
        if (entry.copies.empty())
            return 0;
        const auto at = std::find(entry.copies.begin(), entry.copies.end(), entry.address);
        return at == entry.copies.end() ? -1 : static_cast<int>(at - entry.copies.begin());
    }
};

class SlotWorker {
public:
    // Called on the worker after each job has ended; it posts the job's completion notice.
    using Finished = std::function<void(const DownloadJob&)>;

    explicit SlotWorker(Finished finished);
    // Retires the worker and waits for its thread: cancel the job in hand first.
    ~SlotWorker();
    SlotWorker(const SlotWorker&) = delete;
    SlotWorker& operator=(const SlotWorker&) = delete;

    // Hands over the next job; never waits for the job in hand. Not after retire().
    void run(std::shared_ptr<DownloadJob> job);
    // The thread ends once the job in hand (if any) has ended.
    void retire();
    // The thread has ended, so that a join returns at once.
    bool done() const { return m_done.load(std::memory_order_acquire); }

private:
    void loop();

    const Finished m_finished;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::shared_ptr<DownloadJob> m_next; // guarded by m_lock
    bool m_retiring = false;             // guarded by m_lock
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace lovidar
