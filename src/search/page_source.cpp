// The two roads by which a results page reaches the parser, and the processing they share.
#include "search/page_source.h"

#include <functional>
#include <utility>

#include "desktop/desktop.h"
#include "extract/captcha_page.h"
#include "extract/results_parser.h"
#include "extract/serp_state.h"
#include "lists/save_folder.h"
#include "lists/url_export.h"
#include "lists/url_list.h"
#include "net/transfer_limits.h"
#include "search/search_address.h"
#include "search/utf8_to_ansi.h"

namespace lovidar {

namespace {

// The old layout's blocks are read in the page text, as they always were. Today's state is
// JSON, read in UTF-8 as JSON demands, and only what it yields is converted: one title in
// another script would otherwise spoil the whole state.
PageRead parsePage(std::string_view pageText, std::string_view pageUtf8, std::string_view codePage,
                   const PageSinks& sinks) {
    if (parseResultBlocks(pageText, sinks)) {
        return {};
    }
    if (isUtf8CodePage(codePage)) {
        return parseSerpStatePage(pageUtf8, sinks);
    }
    // A sink left unset stays unset: the state reads out only what is asked for.
    const auto inCodePage = [codePage](const std::function<void(PageImage)>& sink) {
        std::function<void(PageImage)> converted;
        if (sink) {
            converted = [&sink, codePage](PageImage found) {
                found.address = addressToAnsi(found.address, codePage);
                for (std::string& alternate : found.alternates) {
                    alternate = addressToAnsi(alternate, codePage);
                }
                // The title stays UTF-8: only the metadata file, UTF-8 itself, shows it.
                PictureSource& source = found.source;
                source.page = addressToAnsi(source.page, codePage);
                source.domain = addressToAnsi(source.domain, codePage);
                sink(std::move(found));
            };
        }
        return converted;
    };
    std::function<void(std::string)> rejected;
    if (sinks.rejected) {
        rejected = [&sinks, codePage](std::string address) {
            sinks.rejected(addressToAnsi(address, codePage));
        };
    }
    // Sizes are keyed by address: by the one the list will hold.
    std::function<void(const std::string&, double, double)> size;
    if (sinks.size) {
        size = [&sinks, codePage](const std::string& address, double width, double height) {
            sinks.size(addressToAnsi(address, codePage), width, height);
        };
    }
    return parseSerpStatePage(pageUtf8, PageSinks{inCodePage(sinks.image), rejected,
                                                  inCodePage(sinks.searchedCopy), size});
}

} // namespace

PageSource::PageSource(Parts parts) : m_parts(std::move(parts)) {
    m_getter.setLimits(TransferLimits::page());
    m_getter.setNotices({
        [this](std::uint64_t total) { byteCountArrived(total); },
        [this](std::string_view body) { pageArrived(body); },
        {},
    });
}

PageSource::~PageSource() {
    if (m_fetchThread.joinable()) {
        abortFetch();
        m_fetchThread.join();
    }
}

void PageSource::newRun() {
    m_captchaHeader = false;
    m_captchaAddress = false;
    m_captcha = false;
    m_fetchFailure.reset();
    m_stateUnreadableAt.reset();
    m_rejected.clear();
}

void PageSource::fetchByAddress() {
    if (m_fetching) {
        return;
    }
    newRun();
    m_parts.debugView.startRun(m_parts.searchAddress.text());
    m_parts.urlList.clear();
    m_parts.saveFolder.prepareSaveFolder();
    if (!m_parts.saveFolder.saveFolderReady()) {
        addressRoadEnded();
        return;
    }
    m_fetching = true;
    m_parts.lamp.setLit(true);
    // Read as the request starts, here: the field may change while the page comes.
    m_getter.setAddressSource([address = m_parts.searchAddress.text()] { return address; });
    if (!m_newsWaiting) {
        fetchPage();
        pageFetched();
        return;
    }
    m_countWaiting = kNoCount;
    m_fetchEnded = false;
    m_fetchThread = std::thread([this] {
        fetchPage();
        m_fetchEnded = true;
        tellNews();
    });
}

void PageSource::fetchPage() {
    m_fetched = {};
    for (m_retries = 0;; ++m_retries) {
        m_getter.download();
        const auto pause = retryPause();
        if (!pause) {
            return;
        }
        if (m_retryNotice) {
            m_retryNotice(m_getter.outcome(), *pause);
        }
        if (!m_pause.wait(*pause)) {
            m_fetched.cutInPause = true;
            return;
        }
    }
}

// Whether the attempt that has just ended is to be made again, and after what pause.
std::optional<std::chrono::milliseconds> PageSource::retryPause() const {
    if (!m_retryRule || m_pause.cancelled()) {
        return std::nullopt;
    }
    return m_retryRule->pauseAfter(m_getter.outcome(), m_retries);
}

void PageSource::abortFetch() {
    m_pause.cancel();
    m_getter.abort();
}

void PageSource::takeFromClipboard() {
    // The clipboard is read only once the folder is ready.
    if (!startTakenPage())
        return;
    std::string text = m_parts.clipboard.text();
    // Held as a fetched page is: its start is processed and the cut is said.
    std::optional<HttpOutcome> cut;
    if (text.size() > kPageLimit) {
        text.resize(kPageLimit);
        cut.emplace();
        cut->failure = HttpOutcome::Failure::TooLarge;
        cut->received = kPageLimit;
    }
    processPage(cleanPageUtf8(text));
    m_fetchFailure = cut;
}

void PageSource::takePageText(const std::string& text) {
    if (startTakenPage())
        processPage(cleanPageUtf8(text));
}

bool PageSource::startTakenPage() {
    if (m_fetching) {
        return false;
    }
    newRun();
    m_parts.debugView.startRun(m_parts.searchAddress.text());
    m_parts.saveFolder.prepareSaveFolder();
    return m_parts.saveFolder.saveFolderReady();
}

void PageSource::processPage(const std::string& pageUtf8) {
    const bool utf8 = isUtf8CodePage(m_parts.codePage);
    const std::string converted =
        utf8 ? std::string() : *codePageFromUtf8(pageUtf8, m_parts.codePage, Unmappable::Question);
    const std::string& pageText = utf8 ? pageUtf8 : converted;
    m_parts.debugView.showPageText(pageText);
    if (m_parts.resetRun) {
        m_parts.resetRun();
    }
    m_rejected.clear();
    bool yielded = false;
    const auto take = [this, &yielded](PageImage image) {
        if (m_leftOut) {
            if (m_leftOut(image.address))
                return;
            std::erase_if(image.alternates, m_leftOut);
        }
        yielded = true;
        UrlList& list = m_parts.urlList;
        list.add(image.address);
        list.alternates().set(list.lastIndex(), std::move(image.alternates));
        list.setSource(list.lastIndex(), std::move(image.source));
        if (m_parts.urlOnly && m_parts.urlOnly()) {
            m_parts.urlExport.exportUrl(image.address);
        }
    };
    PageSinks sinks{{}, [this](std::string address) { m_rejected.push_back(std::move(address)); }};
    sinks.size = [this](const std::string& address, double width, double height) {
        m_parts.urlList.sizes().set(address, {width, height});
    };
    (m_yield == Yield::Results ? sinks.image : sinks.searchedCopy) = take;
    const PageRead read = parsePage(pageText, pageUtf8, m_parts.codePage, sinks);
    // A page that yielded addresses is a results page, whatever its snippets say.
    m_captcha = m_captchaHeader || m_captchaAddress || (!yielded && pageLooksLikeCaptcha(pageText));
    m_stateUnreadableAt = yielded || m_captcha ? std::nullopt : read.stateUnreadableAt;
    m_parts.urlExport.stampUrlExport();
    const bool urlOnly = m_parts.urlOnly && m_parts.urlOnly();
    if (!urlOnly && m_parts.startRun) {
        m_parts.startRun();
    }
}

void PageSource::byteCountArrived(std::uint64_t total) {
    if (!m_newsWaiting) {
        m_parts.debugView.showByteCount(total);
        return;
    }
    m_countWaiting = total;
    tellNews();
}

void PageSource::tellNews() {
    // One call on its way at a time: what comes meanwhile is taken with it.
    if (!m_newsTold.exchange(true)) {
        m_newsWaiting();
    }
}

void PageSource::takeFetchNews() {
    m_newsTold = false;
    // The end is read before the count: every count came before the end, so the last one is
    // shown here, before the page.
    const bool ended = m_fetchEnded;
    if (const std::uint64_t total = m_countWaiting.exchange(kNoCount); total != kNoCount) {
        m_parts.debugView.showByteCount(total);
    }
    if (ended && m_fetchThread.joinable()) {
        m_fetchThread.join(); // it has nothing left to do but end
        pageFetched();
    }
}

void PageSource::pageArrived(std::string_view body) {
    if (retryPause()) {
        return; // an error page or a part: the page is asked for again
    }
    m_fetched.captchaHeader = m_getter.captchaHeaderSeen();
    m_fetched.captchaAddress = addressIsCaptchaCheck(m_getter.finalAddress());
    m_fetched.page = cleanPageUtf8(body);
}

void PageSource::pageFetched() {
    const Fetched fetched = std::exchange(m_fetched, {});
    if (fetched.page) {
        m_captchaHeader = fetched.captchaHeader;
        m_captchaAddress = fetched.captchaAddress;
        processPage(*fetched.page);
    }
    // Known for certain only now: without an answer there was no page.
    const HttpOutcome& outcome = m_getter.outcome();
    const bool delivered = outcome.failure == HttpOutcome::Failure::None && outcome.status >= 200 &&
                           outcome.status <= 299;
    if (!delivered && outcome.failure != HttpOutcome::Failure::Stopped && !fetched.cutInPause) {
        m_fetchFailure = outcome;
    }
    m_fetching = false;
    m_parts.lamp.setLit(false);
    addressRoadEnded();
}

void PageSource::addressRoadEnded() {
    if (m_addressRoadEnded) {
        m_addressRoadEnded();
    }
}

} // namespace lovidar
