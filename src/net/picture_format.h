// The usual file name extension of a picture's format, read from its leading bytes, so that a
// picture is named for what it is rather than for what its address says.
#pragma once

#include <string_view>

namespace lovidar {

// "jpg", "png", "gif", "webp", "bmp", "tif", "ico", "jxl", "svg", and for ISO media by brand
// "avif", "heic" or "heif"; empty when `leading` starts no format the downloads keep.
std::string_view pictureExtension(std::string_view leading);

// Whether `extension` (without its dot, any case) is a way of writing the format whose usual
// extension is `usual`: "JPG" and "jpeg" for "jpg", "tiff" for "tif".
bool spellsFormat(std::string_view extension, std::string_view usual);

} // namespace lovidar
