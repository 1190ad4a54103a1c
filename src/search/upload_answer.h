// Reading the search service's answers to a picture sent to it, and the results page of the
// search by that picture.
#pragma once

#include <string>
#include <string_view>

namespace lovidar {

struct UploadAnswer {
    enum class Kind {
        Search,  // the service took the picture: its search is `cbirId`
        Captcha, // the service asked "are you a robot"
        Other,   // anything else: no JSON, or JSON of another shape
    };
    Kind kind = Kind::Other;
    std::string cbirId;
    // The service's own copy of the picture; empty when the answer named none that is an
    // http(s) address.
    std::string pictureAddress;
};

// The answer to the form upload: {"blocks":[{"params":{"cbirId":…,"originalImageUrl":…}}]},
// or, in older answers, a ready query in params.url ("cbir_id=…&rpt=imageview&url=…"); the
// first block that gives a search counts. {"type":"captcha"} is the captcha.
UploadAnswer readFormUploadAnswer(std::string_view body);

// The answer to the raw upload: {"cbir_id":…,"sizes":{"orig":{"path":…}}}, or the captcha.
UploadAnswer readRawUploadAnswer(std::string_view body);

// BASE/images/search?p=0&cbir_id=<id>&rpt=imageview&url=<picture address> (each value
// percent-encoded; no url without a picture address): the landing page of the search by an
// uploaded picture, with a page number to step.
std::string uploadedPictureSearchAddress(std::string_view base, std::string_view cbirId,
                                         std::string_view pictureAddress);

// Whether `address` is the service's copy at `pictureAddress` or another size of it (the same
// address up to its last "/" when that names a folder of its own, as ".../<id>/orig" and
// ".../<id>/preview" do).
bool isServiceCopy(std::string_view address, std::string_view pictureAddress);

} // namespace lovidar
