// The two upload routes of the search service, and what their answers mean.
#include "search/picture_upload.h"

#include <utility>

#include "extract/captcha_page.h"
#include "search/search_query.h"
#include "search/upload_answer.h"

namespace lovidar {

namespace {

// What the service's page asks for with its form: the block that answers with the search's id.
constexpr const char* kFormRequest =
    R"({"blocks":[{"block":"b-page_type_search-by-image__link"}]})";

using Failure = PictureUpload::Outcome::Failure;

} // namespace

// The body notice captures this, so the object must stay at one address; the deleted copy
// operations in the header rule out moving it as well.
PictureUpload::PictureUpload(std::string serviceBase) : m_base(std::move(serviceBase)) {
    m_getter.setLimits(TransferLimits::page());
    // Memory mode, as a results page: the answer is read whole, up to kPageLimit.
    m_getter.setNotices({{}, [this](std::string_view body) { m_answer.assign(body); }, {}});
    // As the service's own page asks, so that the answer is its JSON.
    m_getter.setHeaders({"Accept: application/json", "X-Requested-With: XMLHttpRequest"});
}

// m_aborted is never set back, so after one abort() every later call ends here as Stopped, before
// the file is touched.
PictureUpload::Outcome PictureUpload::sendFile(const std::string& path) {
    if (m_aborted) {
        Outcome stopped;
        stopped.failure = Failure::Stopped;
        return stopped;
    }
    PictureForUpload picture = preparePictureForUpload(path);
    if (picture.problem != PictureForUpload::Problem::None) {
        Outcome refused;
        refused.failure = Failure::Picture;
        refused.picture = std::move(picture);
        return refused;
    }
    return send(std::move(picture));
}

PictureUpload::Outcome PictureUpload::send(PictureForUpload picture) {
    // The bytes are taken out of `picture` first, so the copy handed back in the outcome is light,
    // while both routes send from the same `jpeg`.
    const std::string jpeg = std::exchange(picture.jpeg, {});
    Outcome outcome;
    // Only the form route can be judged without a result, so the raw route always ends the loop
    // with an outcome and the default one never leaves this method.
    for (const Route route : {Route::Form, Route::Raw}) {
        call(route, jpeg);
        if (std::optional<Outcome> judged = judge(route)) {
            outcome = std::move(*judged);
            break;
        }
    }
    outcome.picture = std::move(picture);
    return outcome;
}

// Returns nothing: what the last attempt brought stays in m_getter and m_answer, where judge()
// reads it before the next route overwrites it.
void PictureUpload::call(Route route, const std::string& jpeg) {
    PostBody body;
    body.bytes = jpeg;
    body.contentType = "image/jpeg";
    std::string address;
    if (route == Route::Form) {
        address = m_base +
                  "/images/search?rpt=imageview&format=json&request=" + percentEncode(kFormRequest);
        body.form = PostBody::Form::Multipart;
        body.fieldName = "upfile";
        body.fileName = "image.jpg";
    } else {
        address = m_base + "/images-apphost/image-download?cbird=37&images_avatars_size=preview"
                           "&images_avatars_namespace=images-cbir";
    }
    // Captured by value, since the getter keeps this function after the local `address` is gone.
    m_getter.setAddressSource([address] { return address; });
    m_getter.setPost(std::move(body));
    for (std::size_t retries = 0;; ++retries) {
        // An attempt that gets no answer brings no body notice, and without this the body of the
        // attempt before it would be judged in its place.
        m_answer.clear();
        m_getter.download();
        if (!m_retryRule || m_aborted)
            return;
        const auto pause = m_retryRule->pauseAfter(m_getter.outcome(), retries);
        if (!pause)
            return;
        if (m_retryNotice)
            m_retryNotice(m_getter.outcome(), *pause);
        if (!m_pause.wait(*pause))
            return;
    }
}

// The checks run from the most certain sign to the least: an abort, then the captcha, then a
// failed transfer, and only then the status and the body.
std::optional<PictureUpload::Outcome> PictureUpload::judge(Route route) {
    Outcome outcome;
    outcome.http = m_getter.outcome();
    outcome.answerStart = m_answer.substr(0, kAnswerStart);
    const HttpOutcome& http = outcome.http;
    // Moves `outcome` away, so every field must be filled in before this is called, and it can be
    // called only once.
    const auto ended = [&outcome](Failure failure) {
        outcome.failure = failure;
        return std::optional<Outcome>(std::move(outcome));
    };
    if (m_aborted || http.failure == HttpOutcome::Failure::Stopped)
        return ended(Failure::Stopped);
    // The header, or a redirect to the check, whatever the check's page then brought.
    if (m_getter.captchaHeaderSeen() || addressIsCaptchaCheck(m_getter.finalAddress()))
        return ended(Failure::Captcha);
    if (http.failure != HttpOutcome::Failure::None)
        return ended(Failure::NoAnswer);
    // Ends both routes, as the raw upload would send the same bytes again.
    if (http.status == 413)
        return ended(Failure::TooLarge);
    const UploadAnswer answer =
        route == Route::Form ? readFormUploadAnswer(m_answer) : readRawUploadAnswer(m_answer);
    if (answer.kind == UploadAnswer::Kind::Captcha)
        return ended(Failure::Captcha);
    // A body that names a search counts only under a 2xx status; with a 500, say, the form route
    // gives way to the raw one and the raw route ends as Refused.
    if (answer.kind == UploadAnswer::Kind::Search && http.status >= 200 && http.status <= 299) {
        outcome.resultsAddress =
            uploadedPictureSearchAddress(m_base, answer.cbirId, answer.pictureAddress);
        outcome.pictureAddress = answer.pictureAddress;
        return ended(Failure::None);
    }
    if (route == Route::Form)
        return std::nullopt; // the raw upload may still give a search
    return ended(Failure::Refused);
}

void PictureUpload::abort() {
    // Set before the pause and the getter are stopped, so that when call() wakes from either,
    // judge() already sees the abort.
    m_aborted = true;
    m_pause.cancel();
    m_getter.abort();
}

} // namespace lovidar
