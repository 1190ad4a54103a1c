// The two roads by which a results page reaches the parser: fetched from the search address
// with the page getter, or taken from the clipboard; both end in the same processing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "net/http_getter.h"
#include "net/retry_pause.h"
#include "net/retry_rule.h"
#include "platform/code_page.h"

namespace lovidar {

class ClipboardReader;
class SaveFolder;
class SearchAddress;
class UrlExport;
class UrlList;

// The debug window as the roads see it.
class PageDebugView {
public:
    virtual ~PageDebugView() = default;
    // The query line shows the search address, and the page text is emptied.
    virtual void startRun(const std::string& searchAddressText) = 0;
    virtual void showByteCount(std::uint64_t total) = 0;
    virtual void showPageText(const std::string& text) = 0;
};

// The page-fetch lamp. Each call is a change of state, after which the implementation
// handles the window events waiting at that moment (the fetch then holds the thread).
class PageFetchLamp {
public:
    virtual ~PageFetchLamp() = default;
    virtual void setLit(bool lit) = 0;
};

class PageSource {
public:
    struct Parts {
        SearchAddress& searchAddress;
        UrlList& urlList;
        SaveFolder& saveFolder;
        UrlExport& urlExport;
        ClipboardReader& clipboard;
        PageDebugView& debugView;
        PageFetchLamp& lamp;
        std::function<bool()> urlOnly;  // the check box "Только url"
        std::function<void()> resetRun; // the dispatcher's resetRun
        std::function<void()> startRun; // the dispatcher's startRun
        // The code page of the tool's texts: the page text, the addresses and what is shown.
        std::string_view codePage = kSystemCodePage;
    };

    explicit PageSource(Parts parts);
    PageSource(const PageSource&) = delete;
    PageSource& operator=(const PageSource&) = delete;

    // What a page puts into the URL list: its results, or, from a search by picture, the
    // copies of the searched picture itself that the service found on other sites.
    enum class Yield { Results, SearchedPictureCopies };
    void setYield(Yield yield) { m_yield = yield; }
    // Addresses for which `leftOut` answers true are not taken from a page, neither as a
    // picture nor as another copy of one: the service's own copy of a picture sent to it.
    void setLeftOut(std::function<bool(const std::string& address)> leftOut) {
        m_leftOut = std::move(leftOut);
    }

    void fetchByAddress();    // "Закачать по запросу"
    void takeFromClipboard(); // "Закачать из буфера"
    // A results page given as text (the clipboard's, a page file's), handled as a fetched one.
    void takePageText(const std::string& text);
    // With the page as well-formed UTF-8 (cleanPageUtf8): the state of today's pages is read
    // from it, and what it yields is converted; everything else sees the page text in the
    // code page.
    void processPage(const std::string& pageUtf8);

    // Whether the page of the latest run was the service's "are you a robot" check: the
    // answer carried the captcha header, the fetch ended at the check's address, or a page
    // that yielded no address carries a sign of the captcha page.
    bool lastPageWasCaptcha() const { return m_captcha; }
    // The decoded addresses of the latest page that were refused for their control bytes.
    const std::vector<std::string>& rejectedAddresses() const { return m_rejected; }

    // How the fetch of the latest address road failed: no answer, an error status, or a body
    // cut off (what arrived of it was processed all the same), or a clipboard page longer than
    // a fetched page may be (its start was processed). Empty after a fetch that delivered its
    // page, after an abort, and after a clipboard page within the limit.
    const std::optional<HttpOutcome>& lastFetchFailure() const { return m_fetchFailure; }
    // The latest page yielded no address and is no captcha, and a page state on it could not
    // be read: the byte offset in the page as it came (in UTF-8) where it broke off.
    std::optional<std::size_t> lastStateUnreadableAt() const { return m_stateUnreadableAt; }

    // A fetch that fails in passing (no connection, HTTP 429 or 503, a body cut off) is made
    // again by this rule; only the last attempt's page is processed. None: a single try (the
    // window, which the fetch holds while it runs).
    void setRetryRule(std::optional<RetryRule> rule) { m_retryRule = rule; }
    // Told, on the calling thread, before each pause of the retry rule.
    using RetryNotice = std::function<void(const HttpOutcome& failed, std::chrono::milliseconds)>;
    void setRetryNotice(RetryNotice notice) { m_retryNotice = std::move(notice); }
    // From any thread: the fetch in progress, or its pause before the next attempt, ends at
    // once, and so does every later one (exit, Ctrl-C).
    void abortFetch();

    // For a test's trusted CA.
    HttpGetter& pageGetter() { return m_getter; }

private:
    void pageArrived(std::string_view body);
    void fetchEnded();
    void newRun();
    // A taken page's run starts: false when the save folder is not ready.
    bool startTakenPage();
    void putLampOut();
    std::optional<std::chrono::milliseconds> retryPause() const;

    Parts m_parts;
    Yield m_yield = Yield::Results;
    std::function<bool(const std::string&)> m_leftOut;
    HttpGetter m_getter;
    std::optional<RetryRule> m_retryRule;
    RetryNotice m_retryNotice;
    std::size_t m_retries = 0; // of the fetch in progress
    RetryPause m_pause;
    bool m_lampLit = false;
    bool m_captchaHeader = false;
    bool m_captchaAddress = false;
    bool m_captcha = false;
    std::optional<HttpOutcome> m_fetchFailure;
    std::optional<std::size_t> m_stateUnreadableAt;
    std::vector<std::string> m_rejected;
};

} // namespace lovidar
