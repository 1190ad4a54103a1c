#include "extract/captcha_page.h"

#include <gtest/gtest.h>

#include <string>

namespace lovidar {
namespace {

TEST(CaptchaPageTest, RecognisesTheCaptchaMarkers) {
    const struct {
        std::string page;
        bool captcha;
    } cases[] = {
        {R"(<form class="form__captcha" action="/checkcaptcha">)", true},
        {R"(<meta http-equiv="refresh" content="0; url=https://host/showcaptcha?retpath=x">)",
         true},
        {R"(<html><body>data-bem='{"serp-item":{"img_href":"//a"}}'</body></html>)", false},
        {"", false},
        {"FORM__CAPTCHA ShowCaptcha", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pageLooksLikeCaptcha(c.page), c.captcha) << c.page;
    }
}

} // namespace
} // namespace lovidar
