// The download slot: its steps on the main thread and its one-download workers.
#include "download/download_slot.h"

#include <QMetaObject>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>
#include <utility>

#include "naming/format_str.h"
#include "net/http_get.h"
#include "desktop/desktop.h"

namespace lovidar {

struct DownloadSlot::Worker {
    // The worker's own copies, fixed before the thread starts.
    std::string address;
    std::string targetName;
    THIHTTP_Get getter; // a new one per download: an abort is sticky
    std::atomic<bool> ended{false};
    std::thread thread;
    // Written by the worker, read only after the join.
    bool createdFile = false;
    // Set on the main thread before the join: the file goes with the worker.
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
        worker->getter.abort();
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
    m_address = std::move(entry->address);
    m_targetName = std::move(entry->targetName);
    ++m_ticket;
    m_busy = true;
    setLabel(m_address);
    m_timer.start();

    reapEnded();
    if (m_worker)
        retire(std::move(m_worker));

    auto worker = std::make_unique<Worker>();
    worker->address = m_address;
    worker->targetName = m_targetName;
    Worker* w = worker.get();
    w->getter.setAddressSource([w] { return w->address; });
    w->getter.setFileNameSource([w] {
        // Asked for just before the getter creates the file: a file already there is not
        // this download's, and must never be removed with it.
        struct stat status {};
        if (::lstat(w->targetName.c_str(), &status) != 0 && errno == ENOENT)
            w->createdFile = true;
        return w->targetName;
    });
    const std::uint64_t ticket = m_ticket;
    THIHTTP_Get::Notices notices;
    notices.end = [this, ticket] {
        // Posted, not sent: the worker never waits for the main thread.
        QMetaObject::invokeMethod(this, "completionNotice", Qt::QueuedConnection,
                                  Q_ARG(quint64, ticket));
    };
    w->getter.setNotices(std::move(notices));
    if (m_getterSetup)
        m_getterSetup(w->getter);
    m_worker = std::move(worker);
    emit downloadStarted(m_address, m_targetName);
    w->thread = std::thread(&DownloadSlot::runWorker, w);
}

void DownloadSlot::runWorker(Worker* worker) {
    std::this_thread::yield();
    worker->getter.download();
    worker->ended.store(true, std::memory_order_release);
}

void DownloadSlot::tick() {
    ++m_elapsed;
    setCaption(THIFormatStr::format(m_busyMask, {std::to_string(m_elapsed)}));
}

void DownloadSlot::finish() {
    m_timer.stop();
    m_elapsed = 0;
    setCaption(THIFormatStr::format(m_busyMask, {std::string()}));
    setLabel(std::string());
    const bool wasBusy = m_busy;
    m_busy = false;
    if (wasBusy)
        emit downloadEnded(m_address, m_targetName, false);
    requestStart();
}

void DownloadSlot::stop() {
    if (m_busy) {
        abandonCurrent();
        emit downloadEnded(m_address, m_targetName, true);
    }
    finish();
}

void DownloadSlot::abandon() {
    if (!m_busy)
        return;
    abandonCurrent();
    m_timer.stop();
    emit downloadEnded(m_address, m_targetName, true);
}

void DownloadSlot::abandonCurrent() {
    if (m_worker) {
        // A worker that has already ended was not cut off by this abandon.
        m_worker->removeFile =
            m_removeAbandoned && !m_worker->ended.load(std::memory_order_acquire);
        m_worker->getter.abort();
        retire(std::move(m_worker));
    }
    // Whatever the worker still posts carries this ticket and is ignored from now on.
    m_busy = false;
}

void DownloadSlot::completionNotice(quint64 ticket) {
    reapEnded();
    if (!m_busy || ticket != m_ticket) {
        ++m_ignoredNotices;
        return;
    }
    finish();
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
    if (worker.removeFile && worker.createdFile)
        ::unlink(worker.targetName.c_str());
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
