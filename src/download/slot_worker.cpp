// The worker thread's loop: wait for a job, run it, report it, until retired.
#include "download/slot_worker.h"

#include "naming/part_name.h"

namespace lovidar {

SlotWorker::SlotWorker(Finished finished)
    : m_finished(std::move(finished)), m_thread([this] { loop(); }) {}

SlotWorker::~SlotWorker() {
    retire();
    m_thread.join();
}

void SlotWorker::run(std::shared_ptr<DownloadJob> job) {
    {
        std::lock_guard lock(m_lock);
        m_next = std::move(job);
    }
    m_wake.notify_one();
}

void SlotWorker::retire() {
    {
        std::lock_guard lock(m_lock);
        m_retiring = true;
    }
    m_wake.notify_one();
}

void SlotWorker::loop() {
    for (;;) {
        std::shared_ptr<DownloadJob> job;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_next || m_retiring; });
            if (!m_next) {
                break;
            }
            job = std::move(m_next);
        }
        job->outcome = job->run();
        // Decoded here, off the main thread, where the picture stands: under its name, or
        // under its temporary one while it waits for a free name.
        if (job->outcome.result == DownloadOutcome::Result::Done && job->digest)
            job->outcome.digest = job->digest(
                job->outcome.savedAs.empty() ? partName(job->targetName) : job->outcome.savedAs);
        job->ended.store(true, std::memory_order_release);
        m_finished(*job);
    }
    m_done.store(true, std::memory_order_release);
}

} // namespace lovidar
