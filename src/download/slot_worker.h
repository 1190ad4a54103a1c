// A download slot's worker: one thread that runs the slot's downloads one after another, so
// that a picture costs no thread of its own. An abandoned download retires its worker, and the
// slot's next download starts on a new one at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "download/download_dispatcher.h"
#include "download/download_outcome.h"
#include "download/picture_fetch.h"

namespace lovidar {

// One download, with the worker's own copies of its address and target name.
struct DownloadJob {
    DownloadJob(DownloadEntry entry, PictureFetch::RetryDelays delays, std::uint64_t ticket)
        : address(entry.address), targetName(entry.targetName), ticket(ticket),
          fetch(std::move(entry.address), std::move(entry.alternates), entry.targetName, delays) {}

    const std::string address;
    const std::string targetName;
    const std::uint64_t ticket;
    PictureFetch fetch;
    DownloadOutcome outcome;        // written on the worker before `ended`
    std::atomic<bool> ended{false}; // the fetch has returned: its file is settled for good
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
