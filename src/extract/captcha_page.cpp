// The captcha page markers.
#include "extract/captcha_page.h"

namespace lovidar {

bool pageLooksLikeCaptcha(std::string_view pageText) {
    return pageText.find("form__captcha") != std::string_view::npos ||
           pageText.find("showcaptcha") != std::string_view::npos;
}

} // namespace lovidar
