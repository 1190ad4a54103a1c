// What lovidar-cli says of a picture file given to --like or --same, and of its upload.
#pragma once

#include <string>

#include "picture/picture_for_upload.h"
#include "search/picture_upload.h"

namespace lovidar {

// The one line for a picture file that gives nothing to send: "cannot read the picture
// cat.jpg: No such file or directory", "not a picture: notes.txt", "cat.heic: HEIC pictures
// cannot be read here; convert it ...".
std::string pictureProblemText(const std::string& path, const PictureForUpload& picture);

// The line for an upload that found no results page (neither a captcha nor an interrupt, which
// are said as every run says them): "the service did not take the picture: <its answer>", ...
std::string uploadFailureText(const PictureUpload::Outcome& outcome);

} // namespace lovidar
