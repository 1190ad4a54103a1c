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
    // The address is read when the request starts, not when the road starts.
    m_getter.setAddressSource([this] { return m_parts.searchAddress.text(); });
    m_getter.setLimits(TransferLimits::page());
    m_getter.setNotices({
        [this](std::uint64_t total) { m_parts.debugView.showByteCount(total); },
        [this](std::string_view body) { pageArrived(body); },
        [this] { fetchEnded(); },
    });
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
    newRun();
    m_parts.debugView.startRun(m_parts.searchAddress.text());
    m_parts.urlList.clear();
    m_parts.saveFolder.prepareSaveFolder();
    if (!m_parts.saveFolder.saveFolderReady()) {
        return;
    }
    // A road started from the events handled here finds the lamp lit and does not handle
    // events again before its own fetch.
    if (!m_lampLit) {
        m_lampLit = true;
        m_parts.lamp.setLit(true);
    }
    for (m_retries = 0;; ++m_retries) {
        m_getter.download();
        const auto pause = retryPause();
        if (!pause) {
            break; // the end notice has put the lamp out
        }
        if (m_retryNotice) {
            m_retryNotice(m_getter.outcome(), *pause);
        }
        if (!m_pause.wait(*pause)) {
            putLampOut();
            break;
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

void PageSource::pageArrived(std::string_view body) {
    if (retryPause()) {
        return; // an error page or a part: the page is asked for again
    }
    m_captchaHeader = m_getter.captchaHeaderSeen();
    m_captchaAddress = addressIsCaptchaCheck(m_getter.finalAddress());
    processPage(cleanPageUtf8(body));
}

void PageSource::fetchEnded() {
    if (retryPause()) {
        return; // the lamp stays lit for the next attempt
    }
    // Known for certain only now: without an answer there was no body notice.
    const HttpOutcome& outcome = m_getter.outcome();
    const bool delivered = outcome.failure == HttpOutcome::Failure::None && outcome.status >= 200 &&
                           outcome.status <= 299;
    if (!delivered && outcome.failure != HttpOutcome::Failure::Stopped) {
        m_fetchFailure = outcome;
    }
    putLampOut();
}

void PageSource::putLampOut() {
    if (m_lampLit) {
        m_lampLit = false;
        m_parts.lamp.setLit(false);
    }
}

} // namespace lovidar
