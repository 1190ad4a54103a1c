// One of the five download slots: takes the next entry from the dispatcher, downloads it into
// its target name on its worker thread (trying the entry's other copies and retrying passing
// failures), and reports back to the main thread how it ended.
#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "download/download_dispatcher.h"
#include "download/download_outcome.h"
#include "download/picture_fetch.h"
#include "download/slot_worker.h"

namespace lovidar {

class ShellOpener;
class HttpGetter;

// The slot's clock and address label are data; a view (the window's button and label, the
// command line's progress) observes them through the signals and words them itself. Every
// member runs on the main thread.
class DownloadSlot : public QObject, public EntryTaker {
    Q_OBJECT
public:
    DownloadSlot(int number, DownloadDispatcher& dispatcher, QObject* parent = nullptr);
    // Abandons a running download and joins every worker; never waits for a server.
    ~DownloadSlot() override;

    void requestStart() override;
    void tick();
    void finish();
    void stop(); // the slot button
    // Program exit, Ctrl-C: abandons a running download without taking the next entry, and
    // waits for every worker of the slot to end (which never waits for a server), so that each
    // of its downloads has ended, with its true outcome, when this returns.
    void abandon();
    // A click on the address label: opens the address shown, if any.
    void openAddress();

    void setShell(ShellOpener* shell) { m_shell = shell; }
    // Whether what a download abandoned while its transfer runs received is removed (the
    // command line, where such a file is a cut picture) rather than kept under its target
    // name. Its worker does it, before its download ends. Also for the download running now.
    void setRemoveAbandonedFiles(bool remove);
    // Told on a worker of each temporary file a download creates (for the folder's journal).
    void setFileCreationReport(TargetFile::CreationWatch::Told report) {
        m_creationReport = std::move(report);
    }
    // Applied to each new getter before its download starts (tests trust their own CA).
    void setGetterSetup(std::function<void(HttpGetter&)> setup) {
        m_getterSetup = std::move(setup);
    }
    // Reads the content of each whole picture on the worker (for a folder that compares
    // pictures or records them); none: not read.
    void setWholeDigest(std::function<PictureDigest(const std::string& path)> digest) {
        m_wholeDigest = std::move(digest);
    }
    // Told on the main thread of each whole picture before downloadEnded, with its entry; it
    // may remove the picture again and says so in the outcome (duplicateOf, replaced).
    using WholePicture = std::function<void(const DownloadEntry& entry, DownloadOutcome& outcome)>;
    void setWholePicture(WholePicture told) { m_wholePicture = std::move(told); }
    // On the main thread, for a whole picture whose number with its format's extension was
    // taken: the next free name with that extension for its address (none: no safe one).
    using FreeName = std::function<std::optional<std::string>(const std::string& address,
                                                              const std::string& extension)>;
    void setFreeName(FreeName freeName) { m_freeName = std::move(freeName); }
    // The pauses between attempts at an address after a passing failure (tests shorten them).
    void setRetryDelays(PictureFetch::RetryDelays delays) { m_retryDelays = delays; }

    int number() const { return m_number; }
    bool busy() const { return m_busy; }
    // The clock has not changed yet: no download of the slot has ticked or ended (the window's
    // button shows its mask as it stands until then).
    bool clockUnset() const { return m_clockUnset; }
    const std::string& addressLabel() const { return m_label; }
    const std::string& currentAddress() const { return m_address; }
    const std::string& currentTargetName() const { return m_targetName; }
    // Of the running download, counted by the one-second timer; 0 between downloads.
    int elapsedSeconds() const { return m_elapsed; }
    std::uint64_t ticket() const { return m_ticket; }
    bool timerActive() const { return m_timer.isActive(); }
    // Whether a download of this slot that may still create or write the file holds `path`:
    // the busy download, or an abandoned one that has not ended yet.
    bool holdsName(const std::string& path) const;
    // Worker threads that exist: the slot's own and those retired by an abandon that have
    // not been joined yet.
    int workerCount() const;
    // Completion notices that came too late (their download abandoned) and were ignored.
    int ignoredNotices() const { return m_ignoredNotices; }

    // The completion notice a worker posts to the main thread; ignored unless `ticket` is the
    // current download's and the slot is busy.
    Q_INVOKABLE void completionNotice(quint64 ticket);

signals:
    // A tick of the running download, or its end (the seconds go back to 0).
    void clockChanged();
    void addressLabelChanged(const std::string& label);
    void downloadStarted(const std::string& address, const std::string& targetName);
    // The download has ended for good: its file is gone or stands under its target name. For a
    // download the slot button abandoned, this comes once its worker has let it go.
    void downloadEnded(const std::string& address, const std::string& targetName,
                       const DownloadOutcome& outcome);
    // requestStart found no entry left; the slot stays idle.
    void nothingLeft();

private:
    void setElapsed(int seconds);
    void setLabel(std::string label);
    void abandonCurrent();
    void reapEnded();
    void finishWith(std::optional<DownloadOutcome> outcome);
    void nameWaitingPicture(const std::string& address, const std::string& targetName,
                            DownloadOutcome& outcome) const;

    const int m_number;
    DownloadDispatcher& m_dispatcher;
    ShellOpener* m_shell = nullptr;
    std::function<void(HttpGetter&)> m_getterSetup;
    PictureFetch::RetryDelays m_retryDelays = PictureFetch::kRetryDelays;
    bool m_removeAbandoned = false;
    TargetFile::CreationWatch::Told m_creationReport;
    std::function<PictureDigest(const std::string& path)> m_wholeDigest;
    WholePicture m_wholePicture;
    FreeName m_freeName;

    bool m_busy = false;
    std::string m_address;
    std::string m_targetName;
    DownloadEntry m_entry; // the busy download's
    int m_elapsed = 0;
    QTimer m_timer;
    std::uint64_t m_ticket = 0;
    int m_ignoredNotices = 0;
    bool m_clockUnset = true;
    std::string m_label;

    std::shared_ptr<DownloadJob> m_job;   // the busy download
    std::unique_ptr<SlotWorker> m_worker; // runs the downloads one after another
    // Retired by an abandon, joined once they have ended; the main thread never waits.
    std::vector<std::unique_ptr<SlotWorker>> m_retiredWorkers;
    std::vector<std::shared_ptr<DownloadJob>> m_abandonedJobs; // until they have ended
};

} // namespace lovidar
