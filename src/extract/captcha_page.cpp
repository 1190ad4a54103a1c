// The captcha page markers and the addresses of the check.
#include "extract/captcha_page.h"

#include <algorithm>
#include <array>

namespace lovidar {

// Recognises a captcha check in two independent, stateless ways: by fixed pieces of text anywhere
// in a page, and by how the path of an address begins.
bool pageLooksLikeCaptcha(std::string_view pageText) {
    static constexpr std::array<std::string_view, 9> kSigns{
        "form__captcha",         "showcaptcha",
        "checkbox-captcha-form", "captcha__image",
        "CheckboxCaptcha",       "AdvancedCaptcha",
        "SmartCaptcha",          "Подтвердите, что запросы отправляли вы",
        "Вы не робот",
    };
    return std::any_of(kSigns.begin(), kSigns.end(), [pageText](std::string_view sign) {
        return pageText.find(sign) != std::string_view::npos;
    });
}

bool addressIsCaptchaCheck(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string_view::npos) {
        return false;
    }
    const std::size_t path = address.find_first_of("/?#", scheme + 3);
    if (path == std::string_view::npos || address[path] != '/') {
        return false;
    }
    const std::string_view rest = address.substr(path);
    return rest.starts_with("/showcaptcha") || rest.starts_with("/checkcaptcha");
}

} // namespace lovidar
