// Recognising the search service's "I am not a robot" check by the page it sends and by the
// address it sends the browser to.
#pragma once

#include <string_view>

namespace lovidar {

// True when the page text carries a sign of the captcha page: the captcha form
// ("form__captcha", "checkbox-captcha-form", "captcha__image"), the class names of its
// variants ("CheckboxCaptcha", "AdvancedCaptcha", "SmartCaptcha"), an address of the check
// ("showcaptcha") or its plea in Russian (UTF-8 text, as pages reach the parser on this
// platform). Only a page that yielded no address counts as a captcha by these signs: a
// result may well talk about captchas.
bool pageLooksLikeCaptcha(std::string_view pageText);

// True for an http(s) address whose path begins with "/showcaptcha" or "/checkcaptcha".
bool addressIsCaptchaCheck(std::string_view address);

} // namespace lovidar
