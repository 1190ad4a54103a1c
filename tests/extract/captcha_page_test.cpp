/*
 * Checks two predicates against tables of literals: pageLooksLikeCaptcha judges a page body by the
 * markers in it, addressIsCaptchaCheck judges an address by its path. The input is printed on
 * failure.
 */
#include "extract/captcha_page.h"

#include <gtest/gtest.h>

#include <string>

namespace lovidar {
namespace {

// Letter case counts: FORM__CAPTCHA and ShowCaptcha, spellings from the first two rows in another
// case, mark nothing. An empty page is no captcha.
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
        {R"(<div class="CheckboxCaptcha"><form id="checkbox-captcha-form">)", true},
        {R"(<div class="AdvancedCaptcha AdvancedCaptcha_silhouette">)", true},
        {R"(<div class="SmartCaptcha-Anchor"></div>)", true},
        {R"(<img class="captcha__image" src="/captchaimg?x">)", true},
        {"<h1>Подтвердите, что запросы отправляли вы, а не робот</h1>", true},
        {"<p>Вы не робот?</p>", true},
        {"<p>вы не робот</p><div class=\"smartcaptcha\">", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pageLooksLikeCaptcha(c.page), c.captcha) << c.page;
    }
}

TEST(CaptchaPageTest, RecognisesTheAddressesOfTheCheck) {
    const struct {
        const char* address;
        bool check;
    } cases[] = {
        {"https://yandex.ru/showcaptcha?cc=1&retpath=https%3A%2F%2Fyandex.ru%2Fimages", true},
        {"http://127.0.0.1:8080/checkcaptcha?key=1", true},
        {"https://yandex.ru/showcaptchafast?x", true},
        {"HTTPS://YANDEX.RU/showcaptcha", true},
        {"https://yandex.ru/images/search?text=showcaptcha", false},
        {"https://yandex.ru/images/showcaptcha", false},
        {"https://showcaptcha/", false},
        {"https://yandex.ru?/showcaptcha", false},
        {"/showcaptcha", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(addressIsCaptchaCheck(c.address), c.check) << c.address;
    }
}

} // namespace
} // namespace lovidar
