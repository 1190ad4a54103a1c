// The page-by-page run of lovidar-cli.
#include "app/cli_run.h"

#include <QMetaObject>

#include <cstdio>
#include <cstring>

#include "app/cli_progress.h"
#include "app/engine.h"

namespace lovidar {

namespace {

// Takes the results pages one at a time from the event loop. startPage has the engine read a page
// and adds up its addresses; the slots' signals then feed the progress display and lead to
// checkPageEnded, which queues the next page or ends the run once all slots are idle. Folder
// problems, list save failures and interrupts come in from the side. The ways out meet in end,
// which sets m_ended, and steps that were still queued test that flag before doing anything.
const char* const kCaptchaText =
    "Сервис поиска ответил проверкой «я не робот». Откройте адрес в браузере, пройдите "
    "проверку, скопируйте код страницы и нажмите «Закачать из буфера».";

} // namespace

CliRun::CliRun(CliOptions options, Engine& engine, CliProgress& progress)
    : m_options(std::move(options)), m_engine(engine), m_progress(progress) {
    for (int number = 1; number <= Engine::kSlotCount; ++number) {
        DownloadSlot& slot = m_engine.slot(number);
        connect(&slot, &DownloadSlot::downloadStarted, this,
                [this, number](const std::string& address, const std::string&) {
                    m_progress.slotStarted(number, address);
                    updateCounts();
                });
        // Capturing slot by reference reaches the engine's own object, so the capture outlives
        // this turn of the loop; number has to be copied.
        connect(&slot, &DownloadSlot::captionChanged, this,
                [this, number, &slot] { m_progress.slotSeconds(number, slot.elapsedSeconds()); });
        connect(
            &slot, &DownloadSlot::downloadEnded, this,
            [this, number](const std::string& address, const std::string& target, bool abandoned) {
                m_progress.slotEnded(number, target, address, abandoned);
            });
        connect(&slot, &DownloadSlot::nothingLeft, this, &CliRun::checkPageEnded);
    }
    m_engine.saveFolder().setProblemReport(
        [this](const FolderProblem& problem) { folderProblem(problem); });
    m_engine.setListSaveFailureReport(
        [this](const ListSaveFailure& failure) { listSaveFailed(failure); });
}

void CliRun::folderProblem(const FolderProblem& problem) {
    // The window's text, then which folder and why.
    m_progress.clear();
    if (problem.kind == FolderProblem::Kind::Busy)
        std::fprintf(stderr, "%s: %s\n", problem.text.c_str(), problem.folder.c_str());
    else
        std::fprintf(stderr, "%s %s: %s\n", problem.text.c_str(), problem.folder.c_str(),
                     std::strerror(problem.error));
}

void CliRun::listSaveFailed(const ListSaveFailure& failure) {
    // Said once; the addresses stay known for the rest of the run.
    if (m_listNotSaved)
        return;
    m_listNotSaved = true;
    m_progress.clear();
    std::fprintf(stderr,
                 "lovidar-cli: cannot save %s: %s. The folder will forget the addresses of "
                 "this run.\n",
                 failure.path.c_str(), std::strerror(failure.error));
}

void CliRun::start() {
    // Queued, because finished could otherwise be emitted before the application's event loop
    // runs, where a call to its exit has no effect.
    QMetaObject::invokeMethod(this, &CliRun::startPage, Qt::QueuedConnection);
}

void CliRun::startPage() {
    if (m_ended)
        return;
    ++m_page;
    // The first page uses the address as it was set, so a run of 3 pages steps twice.
    if (m_page > 1)
        m_engine.stepPage();
    m_progress.clear();
    m_progress.pageStarted(m_page, m_options.pages, m_engine.searchAddress().text());

    const bool fromFile = m_options.pageFile.has_value();
    // The page file road adds to the list without clearing it, so only the growth is counted: 40
    // entries before and 65 after add 25 to m_found.
    const int before = fromFile ? m_engine.urlList().count() : 0;
    // While this is set, checkPageEnded ignores idle slots, so the page cannot end before its
    // addresses and a captcha have been noted below.
    m_inRoad = true;
    m_pageOpen = true;
    if (fromFile)
        m_engine.takeFromClipboard();
    else
        m_engine.fetchByAddress();
    m_inRoad = false;
    if (m_ended)
        return;
    // The queued interrupt may not have run yet. Ending here keeps the page from being counted,
    // and the queued call then finds m_ended set.
    if (m_interruptRequested.load()) {
        interrupt();
        return;
    }
    if (!m_engine.saveFolder().saveFolderReady()) {
        end(kNoSaveFolder);
        return;
    }
    m_found += m_engine.urlList().count() - before;
    // Stays set once a page was a captcha. It is acted on only when the slots are idle, so
    // downloads already started finish first.
    m_captcha = m_captcha || m_engine.pageSource().lastPageWasCaptcha();
    updateCounts();
    checkPageEnded();
}

void CliRun::checkPageEnded() {
    // After the road, a slot becomes idle only when the dispatcher has nothing left for it, so
    // all slots idle means the page's list is exhausted (or no download was started at all).
    if (m_ended || m_inRoad || !m_pageOpen || m_interruptRequested.load() ||
        !m_engine.allSlotsIdle())
        return;
    // Closed before anything else, so that a further nothingLeft signal cannot count the same page
    // twice.
    m_pageOpen = false;
    ++m_pagesHandled;
    if (m_captcha) {
        end(kCaptcha);
        return;
    }
    // Queued so that the next page starts from the event loop and not inside the slot signal that
    // led here.
    if (m_page < m_options.pages)
        QMetaObject::invokeMethod(this, &CliRun::startPage, Qt::QueuedConnection);
    else
        end(0);
}

void CliRun::requestInterrupt() {
    // The flag goes first: it stops checkPageEnded from finishing the page at once, while the
    // queued call does the real work on this object's own thread.
    m_interruptRequested.store(true);
    QMetaObject::invokeMethod(this, "interrupt", Qt::QueuedConnection);
}

void CliRun::interrupt() {
    if (m_ended)
        return;
    m_engine.abandonAll();
    end(kInterrupted);
}

void CliRun::updateCounts() {
    m_progress.counts(m_found, m_engine.dispatcher().handedOut(),
                      m_engine.dispatcher().skippedKnown());
}

void CliRun::end(int exitCode) {
    m_ended = true;
    m_progress.clear();
    // Without a save folder the totals are left out.
    if (exitCode != kNoSaveFolder) {
        if (exitCode == kCaptcha)
            std::fprintf(stderr, "%s\n", kCaptchaText);
        std::fprintf(stderr,
                     "pages %d, addresses found %lld, handed out %lld, skipped as known %lld\n",
                     m_pagesHandled, m_found, m_engine.dispatcher().handedOut(),
                     m_engine.dispatcher().skippedKnown());
    }
    // Addresses the folder will forget weigh more than a captcha; an interrupt says itself.
    if (m_listNotSaved && (exitCode == 0 || exitCode == kCaptcha))
        exitCode = kListNotSaved;
    // The code may have been replaced above: a captcha (3) with an unsaved list leaves as 5, while
    // 130 stays 130.
    emit finished(exitCode);
}

} // namespace lovidar
