// Recognising the landing page of a search by a picture that the service could not read.
#pragma once

#include <string_view>

namespace lovidar {

// The service's words on such a page, in the code page of the page text (UTF-8 on Linux).
inline constexpr std::string_view kPictureNotLoadedText = "Изображение не загрузилось";

// True when the page says kPictureNotLoadedText, or when it shows nothing of a search by
// picture: no result, no similar picture and no copy of the searched one (the page's empty
// skeleton).
bool pictureNotLoaded(std::string_view pageText);

} // namespace lovidar
