// Addresses built from words and pictures, the service base, and filters set on an address.
#include "search/search_query.h"

#include <gtest/gtest.h>

#include <string>

#include "search/search_address.h"

namespace lovidar {
namespace {

const std::string kBase = "https://yandex.com";
// The page number comes first and is followed by "&", the shape that SearchAddress::stepPage()
// looks for.
const std::string kSearch = kBase + "/images/search?p=0&";

// Letters, digits and "-", ".", "_", "~" stay; every other byte becomes "%" and two capital hex
// digits. The cat takes four such groups, one per UTF-8 byte. Bytes that are no valid UTF-8 are
// encoded the same way, and "%20" becomes "%2520", since input is not checked for being encoded
// already.
TEST(SearchQuery, WordsAreEncodedByteForByte) {
    struct Case {
        std::string words;
        std::string text;
    };
    const Case cases[] = {
        {"cats", "cats"},
        {"рыжий кот", "%D1%80%D1%8B%D0%B6%D0%B8%D0%B9%20%D0%BA%D0%BE%D1%82"},
        {"cats & dogs", "cats%20%26%20dogs"},
        {"c++ a+b", "c%2B%2B%20a%2Bb"},
        {"#1 p=2&x", "%231%20p%3D2%26x"},
        {"🐱", "%F0%9F%90%B1"},
        {"A-z_0.9~", "A-z_0.9~"},
        {"%20/?'\"<>\\", "%2520%2F%3F%27%22%3C%3E%5C"},
        {std::string("\x01\x7f\xff", 3), "%01%7F%FF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(textSearchAddress(kBase, c.words), kSearch + "text=" + c.text) << c.words;
}

TEST(SearchQuery, PictureSearchCarriesThePictureAddressWhole) {
    // The inner "&" and "#" must be encoded, or "y=2" would become a parameter of the search and
    // "f" its fragment.
    EXPECT_EQ(pictureSearchAddress(kBase, "https://h.example/a b.jpg?x=1&y=2#f"),
              kSearch +
                  "rpt=imageview&url=https%3A%2F%2Fh.example%2Fa%20b.jpg%3Fx%3D1%26y%3D2%23f");
}

TEST(SearchQuery, BuiltAddressesStepOnlyTheirPageNumber) {
    // Words that look like a page number must not be stepped with it.
    SearchAddress address("unused");
    // Encoding turns the words into "p%3D1%26p%3D2%26", which holds no literal "p=", so the step
    // finds just the leading "p=0&" and makes it "p=1&".
    address.setText(textSearchAddress(kBase, "p=1&p=2&"));
    address.stepPage();
    EXPECT_EQ(address.text(), kBase + "/images/search?p=1&text=p%3D1%26p%3D2%26");
    address.setText(pictureSearchAddress(kBase, "http://h/x?p=1&q=2"));
    address.stepPage();
    EXPECT_EQ(address.text(),
              kBase + "/images/search?p=1&rpt=imageview&url=http%3A%2F%2Fh%2Fx%3Fp%3D1%26q%3D2");
}

TEST(SearchQuery, ServiceBase) {
    struct Case {
        std::string given;
        // No value means the text is refused as a base. An accepted one comes back as written,
        // capitals in the scheme included, less one closing slash. A port has to be all digits and
        // at most 65535; a path, query, fragment or user name is refused.
        std::optional<std::string> base;
    };
    const Case cases[] = {
        {"https://yandex.com", "https://yandex.com"},
        {"https://yandex.com.tr/", "https://yandex.com.tr"},
        {"HTTP://127.0.0.1:8080", "HTTP://127.0.0.1:8080"},
        {"http://[::1]:80/", "http://[::1]:80"},
        {"ftp://yandex.com", std::nullopt},
        {"yandex.com", std::nullopt},
        {"https://", std::nullopt},
        {"https:///", std::nullopt},
        {"https://yandex.com/images", std::nullopt},
        {"https://yandex.com?x=1", std::nullopt},
        {"https://yandex.com#x", std::nullopt},
        {"https://user@yandex.com", std::nullopt},
        {"https://yan dex.com", std::nullopt},
        {"https://:80", std::nullopt},
        {"https://yandex.com:", std::nullopt},
        {"https://yandex.com:https", std::nullopt},
        {"https://yandex.com:8o", std::nullopt},
        {"https://yandex.com:65536", std::nullopt},
        {"https://yandex.com:+80", std::nullopt},
        {"http://[::1]:x/", std::nullopt},
        {"https://yandex.com:65535/", "https://yandex.com:65535"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(serviceBase(c.given), c.base) << c.given;
}

// The first parameter of that name takes the new value in place and later ones go:
// "isize=a&p=0&isize=b&x" becomes "isize=large&p=0&x". If there is none, it is added before any
// "#", and a "?" or "&" already at the end is not doubled.
TEST(SearchQuery, ParameterReplacedOrAdded) {
    struct Case {
        std::string address;
        std::string expected;
    };
    const Case cases[] = {
        // Added at the end of the query.
        {"https://h/s?p=0&text=cats", "https://h/s?p=0&text=cats&isize=large"},
        {"https://h/s", "https://h/s?isize=large"},
        {"https://h/s?", "https://h/s?isize=large"},
        {"https://h/s?p=0&", "https://h/s?p=0&isize=large"},
        {"https://h/s?p=0#top", "https://h/s?p=0&isize=large#top"},
        {"https://h/s#top?x", "https://h/s?isize=large#top?x"},
        // Replaced where it stands; later ones of the same name dropped.
        {"https://h/s?isize=small&p=0&", "https://h/s?isize=large&p=0&"},
        {"https://h/s?p=0&isize=&text=a", "https://h/s?p=0&isize=large&text=a"},
        {"https://h/s?isize&p=0", "https://h/s?isize=large&p=0"},
        {"https://h/s?isize=a&p=0&isize=b&x", "https://h/s?isize=large&p=0&x"},
        // Only the whole name counts.
        {"https://h/s?xisize=a&isize2=b", "https://h/s?xisize=a&isize2=b&isize=large"},
        // Empty parameters stay.
        {"https://h/s?&p=0&&x=1", "https://h/s?&p=0&&x=1&isize=large"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withParameter(c.address, "isize", "large"), c.expected) << c.address;
    // The value is encoded as well, so its "&" cannot start another parameter.
    EXPECT_EQ(withParameter("https://h/s?site=old", "site", "a b&c.example"),
              "https://h/s?site=a%20b%26c.example");
}

} // namespace
} // namespace lovidar
