// The page-by-page run of lovidar-cli.
#include "cli/cli_run.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "cli/cli_progress.h"
#include "cli/interrupt_watcher.h"
#include "cli/landing_watch.h"
#include "cli/list_failure_text.h"
#include "cli/terminal_text.h"
#include "engine/engine.h"

namespace lovidar {

#ifdef SIGPIPE
static_assert(CliRun::kPipeSignal == SIGPIPE);
#endif

CliRun::CliRun(CliOptions options, Engine& engine, CliProgress& progress)
    : m_options(std::move(options)), m_engine(engine), m_progress(progress) {
    if (m_options.limit) {
        m_engine.dispatcher().setLimit(*m_options.limit);
        m_engine.urlExport().setLimit(*m_options.limit);
        m_progress.setLimit(*m_options.limit);
        m_engine.dispatcher().setLimitCountsKept(m_options.limitCountsKept());
    }
    m_engine.dispatcher().setMinimumSize(m_options.minSize);
    // Each page is waited for (Ctrl-C aborts its fetch from the watcher's thread), and one
    // that fails in passing is asked for again, as a picture is.
    m_engine.setPageFetchWaits(true);
    m_engine.pageSource().setRetryRule(RetryRule{});
    m_engine.pageSource().setRetryNotice(
        [this](const HttpOutcome& failed, std::chrono::milliseconds pause) {
            if (m_options.quiet)
                return;
            m_progress.clear();
            const auto seconds = std::chrono::ceil<std::chrono::seconds>(pause).count();
            std::fprintf(stderr, "results page: %s; asking again in %lld s\n",
                         escapeControlBytes(describeFailure(failed)).c_str(),
                         static_cast<long long>(seconds));
        });
    // A download cut off by an interrupt leaves no file and no known address behind.
    m_engine.setRemoveAbandonedFiles(true);
    for (int number = 1; number <= m_engine.slotCount(); ++number) {
        DownloadSlot& slot = m_engine.slot(number);
        slot.setGetterSetup([maxBytes = m_options.maxBytes](HttpGetter& getter) {
            TransferLimits limits = getter.limits();
            limits.maxFileBytes = maxBytes;
            getter.setLimits(limits);
        });
        connect(&slot, &DownloadSlot::downloadStarted, this,
                [this, number](const std::string& address, const std::string&) {
                    m_progress.slotStarted(number, address, m_engine.dispatcher().handedOut());
                    updateCounts();
                });
        connect(&slot, &DownloadSlot::clockChanged, this,
                [this, number, &slot] { m_progress.slotSeconds(number, slot.elapsedSeconds()); });
        connect(&slot, &DownloadSlot::downloadEnded, this,
                [this, number](const std::string& address, const std::string& target,
                               const DownloadOutcome& outcome) {
                    switch (outcome.result) {
                    case DownloadOutcome::Result::Done:
                        m_fromCopy += outcome.copy > 0 ? 1 : 0;
                        m_duplicates += outcome.duplicateOf.empty() ? 0 : 1;
                        m_replaced += static_cast<long long>(outcome.replaced.size());
                        break;
                    case DownloadOutcome::Result::Failed:
                        ++(outcome.tooSmall ? m_tooSmall : m_failed);
                        break;
                    case DownloadOutcome::Result::Abandoned:
                        ++m_abandoned;
                        break;
                    }
                    m_progress.slotEnded(number, outcome.savedAs.empty() ? target : outcome.savedAs,
                                         address, outcome);
                    updateCounts();
                });
        connect(&slot, &DownloadSlot::nothingLeft, this, &CliRun::checkPageEnded);
    }
    // A closed pipe (`lovidar-cli ... 2>&1 | head`) ends the run as SIGPIPE would, but in order.
    connect(&m_progress, &CliProgress::outputFailed, this,
            [this] { requestInterrupt(kPipeSignal); });
    m_engine.saveFolder().setProblemReport(
        [this](const FolderProblem& problem) { folderProblem(problem); });
    // Line 1 of the lists at the run's start and end; the addresses between are appended.
    m_engine.setStampsAtRunEdges(true);
    m_engine.setListSaveFailureReport(
        [this](const ListSaveFailure& failure) { listSaveFailed(failure); });
    m_engine.setCollection({m_options.unique, m_options.metadata});
    m_engine.setCollectionProgress(
        [this](int done, int total) { m_progress.hashing(done, total); });
    m_engine.setCollectionUnreadableReport([this](const PictureKeeper::Unreadable& file) {
        // Comparing with a folder whose hashes cannot be read would keep copies unseen.
        m_engine.halt();
        folderProblem(
            {FolderProblem::Kind::ListUnreadable, m_options.folder, file.error, file.path});
    });
}

void CliRun::folderProblem(const FolderProblem& problem) {
    // The window's box says it in the window's language; here which folder and why, in English.
    m_progress.clear();
    switch (problem.kind) {
    case FolderProblem::Kind::Busy:
        std::fprintf(stderr,
                     "lovidar-cli: the save folder is in use by another copy of the program: "
                     "%s\n",
                     problem.folder.c_str());
        break;
    case FolderProblem::Kind::NoFolder:
        std::fprintf(stderr, "lovidar-cli: no save folder, and it cannot be made: %s: %s\n",
                     problem.folder.c_str(), std::strerror(problem.error));
        break;
    case FolderProblem::Kind::ListUnreadable:
        m_listNotRead = true;
        std::fprintf(stderr, "lovidar-cli: cannot read %s: %s\n", problem.file.c_str(),
                     listErrorText(problem.error).c_str());
        break;
    case FolderProblem::Kind::Unlocked:
        std::fprintf(stderr,
                     "lovidar-cli: cannot lock %s: %s; another copy could write there too\n",
                     problem.folder.c_str(), std::strerror(problem.error));
        break;
    }
}

void CliRun::listSaveFailed(const ListSaveFailure& failure) {
    // Said once a file, with what is lost with it; the addresses stay known for the rest of
    // the run.
    if (std::find(m_listsNotSaved.begin(), m_listsNotSaved.end(), failure.path) !=
        m_listsNotSaved.end())
        return;
    m_listsNotSaved.push_back(failure.path);
    m_progress.clear();
    std::fprintf(stderr, "lovidar-cli: cannot save %s: %s. %s\n", failure.path.c_str(),
                 listErrorText(failure.error).c_str(),
                 listLossText(listLoss(failure.path, m_options.onlyUrls)));
}

void CliRun::start() {
    QMetaObject::invokeMethod(this, &CliRun::startPage, Qt::QueuedConnection);
}

long long CliRun::newAddresses() const {
    return m_options.onlyUrls
               ? m_engine.urlExport().written()
               : m_engine.dispatcher().handedOut() + m_engine.dispatcher().tooSmallOnPage();
}

long long CliRun::limitCount() const {
    if (!m_options.onlyUrls && m_options.limitCountsKept())
        return m_engine.dispatcher().kept();
    return newAddresses();
}

void CliRun::startPage() {
    if (m_ended)
        return;
    ++m_page;
    m_progress.clear();
    if (m_landing && m_page == 1)
        m_landing->arm();
    const int cap = m_options.pageCap();
    m_progress.pageStarted(m_page, cap == INT_MAX ? 0 : cap, m_engine.searchAddress().text());

    const bool fromFile = m_options.pageFile.has_value();
    const int before = fromFile ? m_engine.urlList().count() : 0;
    m_newBeforePage = newAddresses();
    m_inRoad = true;
    m_pageOpen = true;
    if (fromFile)
        m_engine.takePageText(m_pageFileText);
    else
        m_engine.fetchByAddress();
    m_inRoad = false;
    if (m_ended)
        return;
    if (interruptRequested()) {
        interrupt();
        return;
    }
    if (!m_engine.saveFolder().saveFolderReady() || m_listNotRead) {
        end(m_listNotRead ? kListFileFailed : kNoSaveFolder);
        return;
    }
    ++m_pagesRead; // also when an interrupt then cuts its downloads short
    m_foundOnPage = m_engine.urlList().count() - before;
    m_found += m_foundOnPage;
    if (!m_options.quiet) {
        m_progress.clear();
        for (const std::string& address : m_engine.pageSource().rejectedAddresses())
            std::fprintf(stderr, "lovidar-cli: not an image address (control bytes): %s\n",
                         escapeControlBytes(address).c_str());
    }
    m_captcha = m_captcha || m_engine.pageSource().lastPageWasCaptcha();
    if (const auto& failure = m_engine.pageSource().lastFetchFailure())
        m_pageFailure = describeFailure(*failure);
    else if (const auto at = m_engine.pageSource().lastStateUnreadableAt())
        m_pageFailure = "its state could not be read at byte " + std::to_string(*at);
    m_pictureNotLoaded = m_landing && m_page == 1 && m_landing->pictureNotLoaded();
    updateCounts();
    checkPageEnded();
}

void CliRun::checkPageEnded() {
    // After the road, a slot becomes idle only when the dispatcher has nothing left for it, so
    // all slots idle means the page's list is exhausted (or no download was started at all).
    if (m_ended || m_inRoad || !m_pageOpen || interruptRequested() || !m_engine.allSlotsIdle())
        return;
    m_pageOpen = false;
    if (m_captcha) {
        end(kCaptcha);
        return;
    }
    if (!m_pageFailure.empty()) {
        // What arrived of a page cut off has been handled; no further page is asked for.
        end(kPageFailed, "results page: " + escapeControlBytes(m_pageFailure));
        return;
    }
    if (m_pictureNotLoaded) {
        end(kPageFailed, "the service could not read the picture: its results page shows "
                         "nothing of it");
        return;
    }
    const int done = m_pageCut ? kPageFailed : 0;
    if (m_options.limit && limitCount() >= *m_options.limit) {
        end(done);
        return;
    }
    if (m_page >= m_options.pageCap()) {
        end(done);
        return;
    }
    // A limit sets no page bound: a page that brings nothing new (the results have run out,
    // or the folder knows them all) ends the run rather than asking for page after page.
    if (m_options.limit && newAddresses() == m_newBeforePage) {
        const std::string page = "page " + std::to_string(m_page) + " brought no new address: ";
        if (m_foundOnPage == 0)
            end(done, page + "the results have run out");
        else
            end(done, page + "all " + std::to_string(m_foundOnPage) + " of its addresses are " +
                          (m_options.onlyUrls ? "in urls.txt already" : "known in this folder"));
        return;
    }
    const std::string address = m_engine.searchAddress().text();
    m_engine.stepPage();
    if (m_engine.searchAddress().text() == address) {
        end(done, "the address has no page number to step (\"p=N&\"): stopping after page " +
                      std::to_string(m_page));
        return;
    }
    QMetaObject::invokeMethod(this, &CliRun::startPage, Qt::QueuedConnection);
}

void CliRun::requestInterrupt(int signal) {
    int none = 0;
    if (!m_interruptSignal.compare_exchange_strong(none, signal))
        return;      // the first request stands
    m_engine.halt(); // a page being handled starts no download any more
    m_engine.abortPageFetch();
    QMetaObject::invokeMethod(this, "interrupt", Qt::QueuedConnection);
}

void CliRun::interrupt() {
    if (m_ended)
        return;
    // Each download ends as it really did; the cut ones leave no file and their addresses are
    // forgotten (the steps are Engine::abandonAll's).
    m_engine.abandonAll();
    end(InterruptWatcher::exitStatus(m_interruptSignal.load()));
}

void CliRun::updateCounts() {
    m_progress.counts(m_found, m_engine.dispatcher().handedOut(),
                      m_engine.dispatcher().skippedKnown());
    if (m_options.minSize)
        m_progress.tooSmall(m_tooSmall + m_engine.dispatcher().tooSmallOnPage());
}

void CliRun::end(int exitCode, const std::string& reason) {
    m_ended = true;
    m_progress.clear();
    if (exitCode == kNoSaveFolder) {
        emit finished(exitCode);
        return;
    }
    // However the run ends, line 1 names the last page it went to.
    m_engine.stampListsAtRunEnd();
    if (!reason.empty())
        std::fprintf(stderr, "%s\n", reason.c_str());
    if (exitCode == kCaptcha)
        std::fprintf(stderr, "%s\n", kCaptchaText);
    std::string summary =
        "pages " + std::to_string(m_pagesRead) + ", addresses found " + std::to_string(m_found);
    if (m_options.onlyUrls) {
        summary += ", written to urls.txt " + std::to_string(m_engine.urlExport().written());
    } else {
        summary += ", handed out " + std::to_string(m_engine.dispatcher().handedOut()) +
                   ", skipped as known " + std::to_string(m_engine.dispatcher().skippedKnown()) +
                   ", failed " + std::to_string(m_failed) + ", from another copy " +
                   std::to_string(m_fromCopy);
        // Said where it happened: an address that gets no safe name is neither fetched nor known.
        if (const long long noName = m_engine.dispatcher().noName(); noName > 0)
            summary += ", no name " + std::to_string(noName);
        if (m_options.minSize)
            summary += ", too small " +
                       std::to_string(m_tooSmall + m_engine.dispatcher().tooSmallOnPage());
        if (m_options.limitCountsKept())
            summary += ", kept " + std::to_string(m_engine.dispatcher().kept());
        if (m_options.unique)
            summary += ", duplicates removed " + std::to_string(m_duplicates) +
                       ", near copies replaced " + std::to_string(m_replaced);
        if (interruptRequested())
            summary += ", abandoned " + std::to_string(m_abandoned);
    }
    std::fprintf(stderr, "%s\n", summary.c_str());
    // Addresses the folder will forget weigh more than a captcha or a page not fetched; an
    // ending signal says itself.
    if (!m_listsNotSaved.empty() &&
        (exitCode == 0 || exitCode == kCaptcha || exitCode == kPageFailed))
        exitCode = kListFileFailed;
    emit finished(exitCode);
}

} // namespace lovidar
