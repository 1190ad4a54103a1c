// The download slot: its steps on the main thread and its one-download workers.
#include "download/download_slot.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "desktop/desktop.h"
#include "naming/format_str.h"

namespace lovidar {

struct DownloadSlot::Worker {
    Worker(DownloadEntry entry, PictureFetch::RetryDelays delays)
        : targetName(entry.targetName),
          fetch(std::move(entry.address), std::move(entry.alternates), entry.targetName, delays) {}

    const std::string targetName; // the worker's own copy, fixed before the thread starts
    PictureFetch fetch;           // a new one per download: its cancel is final
    DownloadOutcome outcome;      // written by the worker before outcomeReady
    std::atomic<bool> outcomeReady{false};
    std::atomic<bool> ended{false};
    std::thread thread;
    // Set on the main thread when it abandons the download: what the download left on disk
    // goes once the worker has been joined.
    bool removeFile = false;
};

namespace {

std::string startCaption(int number) {
    return "П-" + std::to_string(number) + ": %1\r\nСТОП";
}

std::string busyMask(int number) {
    return "П-" + std::to_string(number) + ": %1c\r\nСТОП";
}

} // namespace

DownloadSlot::DownloadSlot(int number, DownloadDispatcher& dispatcher, QObject* parent)
    : QObject(parent), m_number(number), m_dispatcher(dispatcher), m_busyMask(busyMask(number)),
      m_caption(startCaption(number)) {
    m_timer.setInterval(1000);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DownloadSlot::tick);
}

DownloadSlot::~DownloadSlot() {
    m_timer.stop();
    if (m_busy)
        abandonCurrent();
    // Every worker has been aborted (or has ended by itself): the joins return promptly.
    if (m_worker)
        retire(std::move(m_worker));
    for (auto& worker : m_retired)
        worker->fetch.cancel();
    for (auto& worker : m_retired)
        join(*worker);
}

void DownloadSlot::requestStart() {
    if (m_busy)
        return;
    std::optional<DownloadEntry> entry = m_dispatcher.takeNextEntry();
    if (!entry) {
        emit nothingLeft();
        return;
    }
    m_address = entry->address;
    m_targetName = entry->targetName;
    ++m_ticket;
    m_busy = true;
    setLabel(m_address);
    m_timer.start();

    reapEnded();
    if (m_worker)
        retire(std::move(m_worker));

    auto worker = std::make_unique<Worker>(std::move(*entry), m_retryDelays);
    Worker* w = worker.get();
    if (m_getterSetup)
        m_getterSetup(w->fetch.getter());
    m_worker = std::move(worker);
    emit downloadStarted(m_address, m_targetName);
    w->thread = std::thread(&DownloadSlot::runWorker, this, w, m_ticket);
}

void DownloadSlot::runWorker(DownloadSlot* slot, Worker* worker, std::uint64_t ticket) {
    std::this_thread::yield();
    worker->outcome = worker->fetch.run();
    worker->outcomeReady.store(true, std::memory_order_release);
    // Posted, not sent: the worker never waits for the main thread.
    QMetaObject::invokeMethod(slot, "completionNotice", Qt::QueuedConnection,
                              Q_ARG(quint64, ticket));
    worker->ended.store(true, std::memory_order_release);
}

void DownloadSlot::tick() {
    ++m_elapsed;
    setCaption(THIFormatStr::format(m_busyMask, {std::to_string(m_elapsed)}));
}

void DownloadSlot::finish() {
    finishWith(std::nullopt);
}

void DownloadSlot::finishWith(std::optional<DownloadOutcome> outcome) {
    m_timer.stop();
    m_elapsed = 0;
    setCaption(THIFormatStr::format(m_busyMask, {std::string()}));
    setLabel(std::string());
    const bool wasBusy = m_busy;
    m_busy = false;
    if (wasBusy)
        emit downloadEnded(m_address, m_targetName, outcome.value_or(abandonedOutcome()));
    requestStart();
}

void DownloadSlot::stop() {
    if (m_busy) {
        abandonCurrent();
        emit downloadEnded(m_address, m_targetName, abandonedOutcome());
    }
    finish();
}

void DownloadSlot::abandon() {
    if (!m_busy)
        return;
    abandonCurrent();
    m_timer.stop();
    emit downloadEnded(m_address, m_targetName, abandonedOutcome());
}

DownloadOutcome DownloadSlot::abandonedOutcome() {
    DownloadOutcome outcome;
    outcome.result = DownloadOutcome::Result::Abandoned;
    return outcome;
}

void DownloadSlot::abandonCurrent() {
    if (m_worker) {
        m_worker->removeFile = m_removeAbandoned;
        m_worker->fetch.cancel();
        retire(std::move(m_worker));
    }
    // Whatever the worker still posts carries this ticket and is ignored from now on.
    m_busy = false;
}

void DownloadSlot::completionNotice(quint64 ticket) {
    reapEnded();
    if (!m_busy || ticket != m_ticket || !m_worker ||
        !m_worker->outcomeReady.load(std::memory_order_acquire)) {
        ++m_ignoredNotices;
        return;
    }
    finishWith(m_worker->outcome);
}

void DownloadSlot::openAddress() {
    if (!m_label.empty() && m_shell)
        m_shell->open(m_label);
}

bool DownloadSlot::holdsName(const std::string& path) const {
    if (m_busy && m_targetName == path)
        return true;
    return std::any_of(m_retired.begin(), m_retired.end(), [&](const auto& worker) {
        return worker->targetName == path && !worker->ended.load(std::memory_order_acquire);
    });
}

int DownloadSlot::workerCount() const {
    return static_cast<int>(m_retired.size()) + (m_worker ? 1 : 0);
}

void DownloadSlot::retire(std::unique_ptr<Worker> worker) {
    // A worker that has ended is joined at once; one still running (abandoned, or between its
    // notice and its end) is kept and joined once it has ended, so the main thread never waits.
    if (worker->ended.load(std::memory_order_acquire))
        join(*worker);
    else
        m_retired.push_back(std::move(worker));
}

void DownloadSlot::reapEnded() {
    auto ended = std::partition(m_retired.begin(), m_retired.end(), [](const auto& worker) {
        return !worker->ended.load(std::memory_order_acquire);
    });
    for (auto it = ended; it != m_retired.end(); ++it)
        join(**it);
    m_retired.erase(ended, m_retired.end());
}

void DownloadSlot::join(Worker& worker) {
    worker.thread.join();
    // Only a file this download created and left behind; a download that had finished its
    // picture before the abandon reached it keeps it.
    const DownloadOutcome& outcome = worker.outcome;
    if (worker.removeFile && outcome.result == DownloadOutcome::Result::Abandoned &&
        outcome.leftFile) {
        std::error_code ignored;
        std::filesystem::remove(worker.targetName, ignored);
    }
}

void DownloadSlot::setCaption(std::string caption) {
    m_caption = std::move(caption);
    emit captionChanged(m_caption);
}

void DownloadSlot::setLabel(std::string label) {
    if (label == m_label)
        return;
    m_label = std::move(label);
    emit addressLabelChanged(m_label);
}

} // namespace lovidar
