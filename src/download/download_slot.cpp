// The download slot: its steps on the main thread, its worker and the downloads it abandoned.
#include "download/download_slot.h"

#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

#include "desktop/desktop.h"
#include "naming/part_name.h"
#include "net/target_file.h"

namespace lovidar {

DownloadSlot::DownloadSlot(int number, DownloadDispatcher& dispatcher, QObject* parent)
    : QObject(parent), m_number(number), m_dispatcher(dispatcher) {
    m_timer.setInterval(1000);
    m_timer.setTimerType(Qt::CoarseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DownloadSlot::tick);
}

DownloadSlot::~DownloadSlot() {
    // Whoever listens may be going too: what ends only now is left to the folder's journal.
    blockSignals(true);
    m_timer.stop();
    if (m_busy)
        abandonCurrent();
    // Every job has been cancelled or has ended: the workers' joins return promptly.
    m_worker.reset();
    m_retiredWorkers.clear();
    reapEnded();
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
    m_entry = *entry;
    ++m_ticket;
    m_busy = true;
    setLabel(m_address);
    m_timer.start();

    reapEnded();
    m_job = std::make_shared<DownloadJob>(std::move(*entry), m_retryDelays, m_ticket);
    m_job->fetch.getter().setMinimumSize(m_dispatcher.minimumSize());
    m_job->fetch.setKeepCutFile(!m_removeAbandoned);
    if (m_creationReport)
        m_job->fetch.setCreationReport(m_creationReport);
    m_job->digest = m_wholeDigest;
    if (m_getterSetup)
        m_getterSetup(m_job->fetch.getter());
    if (!m_worker) {
        m_worker = std::make_unique<SlotWorker>([this](const DownloadJob& job) {
            // Posted, not sent: the worker never waits for the main thread. By name, so that
            // everything shared on the way lives inside Qt.
            QMetaObject::invokeMethod(this, "completionNotice", Qt::QueuedConnection,
                                      Q_ARG(quint64, job.ticket));
        });
    }
    emit downloadStarted(m_address, m_targetName);
    m_worker->run(m_job);
}

void DownloadSlot::tick() {
    setElapsed(m_elapsed + 1);
}

void DownloadSlot::finish() {
    finishWith(std::nullopt);
}

void DownloadSlot::finishWith(std::optional<DownloadOutcome> outcome) {
    m_timer.stop();
    setElapsed(0);
    setLabel(std::string());
    m_busy = false;
    if (outcome)
        nameWaitingPicture(m_address, m_targetName, *outcome);
    if (outcome && outcome->result == DownloadOutcome::Result::Done && m_wholePicture) {
        DownloadEntry saved = m_entry;
        saved.targetName = outcome->savedAs;
        m_wholePicture(saved, *outcome);
    }
    if (outcome)
        emit downloadEnded(m_address, m_targetName, *outcome);
    requestStart();
}

void DownloadSlot::setRemoveAbandonedFiles(bool remove) {
    m_removeAbandoned = remove;
    if (m_busy && m_job)
        m_job->fetch.setKeepCutFile(!remove);
}

void DownloadSlot::stop() {
    // An idle slot has nothing to stop, and its click must not start anything either.
    if (!m_busy)
        return;
    // The slot is free at once; the download's end is told when its worker has let it go.
    abandonCurrent();
    finish();
}

void DownloadSlot::abandon() {
    m_timer.stop();
    if (m_busy)
        abandonCurrent();
    // Every job is cancelled: the joins return as soon as the transfers have let go.
    m_retiredWorkers.clear();
    reapEnded();
}

void DownloadSlot::abandonCurrent() {
    if (m_job) {
        m_job->fetch.cancel();
        m_abandonedJobs.push_back(std::move(m_job));
        // The worker may take a while to notice; the next download starts on a new one.
        m_worker->retire();
        m_retiredWorkers.push_back(std::move(m_worker));
    }
    // Whatever the worker still posts carries this ticket and is ignored from now on.
    m_busy = false;
}

void DownloadSlot::completionNotice(quint64 ticket) {
    reapEnded();
    if (!m_busy || !m_job || ticket != m_job->ticket ||
        !m_job->ended.load(std::memory_order_acquire)) {
        ++m_ignoredNotices;
        return;
    }
    const DownloadOutcome outcome = m_job->outcome;
    m_job.reset();
    finishWith(outcome);
}

void DownloadSlot::openAddress() {
    if (!m_label.empty() && m_shell)
        m_shell->open(m_label);
}

bool DownloadSlot::holdsName(const std::string& path) const {
    if (m_busy && m_targetName == path)
        return true;
    return std::any_of(m_abandonedJobs.begin(), m_abandonedJobs.end(), [&](const auto& job) {
        return job->targetName == path && !job->ended.load(std::memory_order_acquire);
    });
}

int DownloadSlot::workerCount() const {
    return static_cast<int>(m_retiredWorkers.size()) + (m_worker ? 1 : 0);
}

void DownloadSlot::reapEnded() {
    // A retired worker's thread has ended: its join returns at once.
    std::erase_if(m_retiredWorkers, [](const auto& worker) { return worker->done(); });
    // An abandoned job that has ended has settled its file: its end is told now, with how it
    // really ended (a picture that became whole just as it was abandoned is done).
    std::vector<std::shared_ptr<DownloadJob>> ended;
    std::erase_if(m_abandonedJobs, [&ended](const auto& job) {
        if (!job->ended.load(std::memory_order_acquire))
            return false;
        ended.push_back(job);
        return true;
    });
    for (const auto& job : ended) {
        nameWaitingPicture(job->address, job->targetName, job->outcome);
        emit downloadEnded(job->address, job->targetName, job->outcome);
    }
}

void DownloadSlot::nameWaitingPicture(const std::string& address, const std::string& targetName,
                                      DownloadOutcome& outcome) const {
    if (outcome.result != DownloadOutcome::Result::Done || !outcome.savedAs.empty())
        return;
    const std::string part = partName(targetName);
    // Each name is free when the naming looks; a file that appears there meanwhile only sends
    // the picture on to the next number. The same name twice means none is left.
    std::string tried;
    for (;;) {
        const std::optional<std::string> name =
            m_freeName ? m_freeName(address, outcome.extension) : std::nullopt;
        HttpOutcome failed;
        failed.failure = HttpOutcome::Failure::NameTaken;
        if (name && *name != tried) {
            failed.systemError = TargetFile::renameWithoutReplacing(part, *name);
            if (failed.systemError == 0) {
                outcome.savedAs = *name;
                return;
            }
            if (failed.systemError == EEXIST) {
                tried = *name;
                continue;
            }
            failed.failure = HttpOutcome::Failure::FileError;
        }
        TargetFile::removeFile(part);
        outcome = DownloadOutcome{};
        outcome.result = DownloadOutcome::Result::Failed;
        outcome.localFailure = true;
        outcome.reason = describeFailure(failed);
        return;
    }
}

void DownloadSlot::setElapsed(int seconds) {
    m_elapsed = seconds;
    m_clockUnset = false;
    emit clockChanged();
}

void DownloadSlot::setLabel(std::string label) {
    if (label == m_label)
        return;
    m_label = std::move(label);
    emit addressLabelChanged(m_label);
}

} // namespace lovidar
