// The texts of a picture file's problems and of an upload's failures.
#include "cli/cli_upload.h"

#include <cstring>

#include "cli/terminal_text.h"

namespace lovidar {

namespace {

// A format as people call it, from the extension pictureExtension gives.
std::string formatName(const std::string& extension) {
    // These four are spelled out because upper-casing alone would give JXL, WEBP, TIF and JPG.
    if (extension == "jxl")
        return "JPEG XL";
    if (extension == "webp")
        return "WebP";
    if (extension == "tif")
        return "TIFF";
    if (extension == "jpg")
        return "JPEG";
    std::string name = extension;
    // Shifts only ASCII a to z and so does not depend on the locale: heic becomes HEIC, while
    // digits and other bytes stay as they are.
    for (char& c : name)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name;
}

} // namespace

std::string pictureProblemText(const std::string& path, const PictureForUpload& picture) {
    using Problem = PictureForUpload::Problem;
    // Escaped once for every message below: a file name may hold control bytes, and a newline
    // among them would split the one line.
    const std::string file = escapeControlBytes(path);
    switch (picture.problem) {
    case Problem::None:
        break;
    case Problem::Missing:
    case Problem::Unreadable:
        // picture.error has to hold an errno value for both problems, since strerror words it.
        return "cannot read the picture " + file + ": " + std::strerror(picture.error);
    case Problem::NotPicture:
        return "not a picture: " + file;
    case Problem::NoReader:
        return file + ": " + formatName(picture.format) +
               " pictures cannot be read here; convert it to JPEG or PNG first";
    case Problem::CannotDecode:
        return "cannot decode the picture " + file + " (" + formatName(picture.format) +
               "): it is damaged or cut short";
    case Problem::CannotEncode:
        return "cannot make a JPEG of at most " + std::to_string(kUploadMostBytes) +
               " bytes of the picture " + file;
    }
    // Problem::None ends here, so an empty text means there is nothing to report.
    return {};
}

std::string uploadFailureText(const PictureUpload::Outcome& outcome) {
    using Failure = PictureUpload::Outcome::Failure;
    switch (outcome.failure) {
    case Failure::NoAnswer:
        return "the picture could not be sent: " +
               escapeControlBytes(describeFailure(outcome.http));
    case Failure::TooLarge:
        return "the service refused the picture as too large (HTTP 413)";
    case Failure::Refused:
        // Without a body the line would end at its colon, so the HTTP status stands in for the
        // answer.
        if (outcome.answerStart.empty())
            return "the service did not take the picture: an empty answer, HTTP " +
                   std::to_string(outcome.http.status);
        return "the service did not take the picture: " + escapeControlBytes(outcome.answerStart);
    // These four give an empty text, which a caller must not print as a failure line.
    case Failure::None:
    case Failure::Picture:
    case Failure::Stopped:
    case Failure::Captcha:
        break;
    }
    return {};
}

} // namespace lovidar
