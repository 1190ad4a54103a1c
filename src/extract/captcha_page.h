// Recognising the search service's "I am not a robot" check by the page it sends.
#pragma once

#include <string_view>

namespace lovidar {

// True when the page text holds the captcha form ("form__captcha") or an address of the
// captcha check ("showcaptcha").
bool pageLooksLikeCaptcha(std::string_view pageText);

} // namespace lovidar
