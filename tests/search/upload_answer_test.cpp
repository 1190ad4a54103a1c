// The service's answers to an uploaded picture as the clients of 2025 and 2026 met them, and
// what is made of them: the results page, and the service's own copy that is no result.
#include "search/upload_answer.h"

#include <gtest/gtest.h>

#include <string>

namespace lovidar {
namespace {

using Kind = UploadAnswer::Kind;

// The slash is part of the id and has to turn into "%2F" in a results address.
const std::string kId = "1750003/3b0vSxdMM1c35SYVaZVFvw9718";
const std::string kCopy =
    "https://avatars.mds.yandex.net/get-images-cbir/1750003/3b0vSxdMM1c35SYVaZVFvw9718/orig";

// The id decides: it comes from "cbirId" or, in the older form, from the decoded "cbir_id" of the
// query in "url", and a later block may supply it. A copy's address is optional; one starting with
// "//" gets "https:", and one that is no web address is dropped while the search stands.
TEST(UploadAnswer, FormAnswersOfEitherAgeAndEverythingElse) {
    const struct Case {
        const char* name;
        // The body with "alert(1)" needs the longer raw string delimiter, because the )" inside it
        // would end a plain one.
        std::string body;
        Kind kind;
        // Both stay empty for Captcha and Other. The "no id" case does carry a copy, and the "cut
        // off" case a complete id, yet neither is handed out.
        std::string cbirId, picture;
    } cases[] = {
        {"today's",
         R"({"blocks":[{"params":{"cbirId":")" + kId + R"(","originalImageUrl":")" + kCopy +
             R"("}}]})",
         Kind::Search, kId, kCopy},
        {"before August 2025, a ready query",
         R"({"blocks":[{"block":"b-page_type_search-by-image__link","params":{"url":"cbir_id=1750003%2F3b0vSxdMM1c35SYVaZVFvw9718&rpt=imageview&url=https%3A%2F%2Favatars.mds.yandex.net%2Fget-images-cbir%2F1750003%2F3b0vSxdMM1c35SYVaZVFvw9718%2Forig"},"html":"<div>…</div>"}]})",
         Kind::Search, kId, kCopy},
        {"the query with its page's path",
         R"({"blocks":[{"params":{"url":"/images/search?cbir_id=7%2Fab&rpt=imageview"}}]})",
         Kind::Search, "7/ab", ""},
        {"the second block gives it",
         R"({"blocks":[{"block":"x","params":{"other":1}},{"params":{"cbirId":"7/ab","originalImageUrl":"//avatars.example/7/ab/orig"}}]})",
         Kind::Search, "7/ab", "https://avatars.example/7/ab/orig"},
        {"an escaped id, members in any order",
         R"({"extra":[1,{"a":null}],"blocks":[{"params":{"originalImageUrl":"https:\/\/a.example\/x","cbirId":"7\/ab"}}]})",
         Kind::Search, "7/ab", "https://a.example/x"},
        {"a copy that is no web address is left out",
         R"j({"blocks":[{"params":{"cbirId":"7/ab","originalImageUrl":"javascript:alert(1)"}}]})j",
         Kind::Search, "7/ab", ""},
        {"captcha", R"({"type":"captcha","captcha":{"img-url":"https://x/captcha"}})",
         Kind::Captcha, "", ""},
        {"no id", R"({"blocks":[{"params":{"originalImageUrl":")" + kCopy + R"("}}]})", Kind::Other,
         "", ""},
        {"an id with a line break", R"({"blocks":[{"params":{"cbirId":"7\nab"}}]})", Kind::Other,
         "", ""},
        {"an id that is no string", R"({"blocks":[{"params":{"cbirId":17}}]})", Kind::Other, "",
         ""},
        {"cut off", R"({"blocks":[{"params":{"cbirId":"7/ab","originalImageUrl":"https://a)",
         Kind::Other, "", ""},
        {"an error page", "<html><body>502 Bad Gateway</body></html>", Kind::Other, "", ""},
        {"empty", "", Kind::Other, "", ""},
        {"JSON of another shape", R"([{"cbirId":"7/ab"}])", Kind::Other, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UploadAnswer answer = readFormUploadAnswer(c.body);
        EXPECT_EQ(answer.kind, c.kind);
        EXPECT_EQ(answer.cbirId, c.cbirId);
        EXPECT_EQ(answer.pictureAddress, c.picture);
    }
}

TEST(UploadAnswer, RawAnswers) {
    // The raw route names its fields differently: "cbir_id" stands at the top and the copy is the
    // path under "orig". "preview" comes first here, so taking the first size would fail.
    const UploadAnswer answer = readRawUploadAnswer(
        R"({"cbir_id":"2212615/Bg2uyO4Uwyl-CzYpj3KvSw2850","sizes":{"preview":{"path":"https://avatars.mds.yandex.net/get-images-cbir/2212615/Bg2uyO4Uwyl-CzYpj3KvSw2850/preview"},"orig":{"path":"https://avatars.mds.yandex.net/get-images-cbir/2212615/Bg2uyO4Uwyl-CzYpj3KvSw2850/orig","width":800}}})");
    EXPECT_EQ(answer.kind, Kind::Search);
    EXPECT_EQ(answer.cbirId, "2212615/Bg2uyO4Uwyl-CzYpj3KvSw2850");
    EXPECT_EQ(answer.pictureAddress, "https://avatars.mds.yandex.net/get-images-cbir/2212615/"
                                     "Bg2uyO4Uwyl-CzYpj3KvSw2850/orig");
    EXPECT_EQ(readRawUploadAnswer(R"({"type":"captcha"})").kind, Kind::Captcha);
    // As with the form, a copy without an id gives no search.
    EXPECT_EQ(readRawUploadAnswer(R"({"sizes":{"orig":{"path":"https://a/x"}}})").kind,
              Kind::Other);
    EXPECT_EQ(readRawUploadAnswer("Internal Server Error").kind, Kind::Other);
}

TEST(UploadAnswer, ResultsPageAndTheServiceCopy) {
    // The id and the copy are each encoded whole, slashes and colon included, so the copy's
    // address stays one value of "url".
    EXPECT_EQ(uploadedPictureSearchAddress("https://yandex.ru", kId, kCopy),
              "https://yandex.ru/images/search?p=0&cbir_id=1750003%2F3b0vSxdMM1c35SYVaZVFvw9718"
              "&rpt=imageview&url=https%3A%2F%2Favatars.mds.yandex.net%2Fget-images-cbir%2F1750003"
              "%2F3b0vSxdMM1c35SYVaZVFvw9718%2Forig");
    // With no copy the "url" parameter is left out altogether, not sent empty. The base keeps its
    // port.
    EXPECT_EQ(uploadedPictureSearchAddress("http://127.0.0.1:8080", "7/ab", ""),
              "http://127.0.0.1:8080/images/search?p=0&cbir_id=7%2Fab&rpt=imageview");

    // The address of kCopy without its last part, "orig"; other sizes of the same picture lie
    // beside it.
    const std::string folder =
        "https://avatars.mds.yandex.net/get-images-cbir/1750003/3b0vSxdMM1c35SYVaZVFvw9718/";
    EXPECT_TRUE(isServiceCopy(kCopy, kCopy));
    // Another size in the folder of the same id counts as the service's copy, while the next check
    // swaps the id for "other" and must not match.
    EXPECT_TRUE(isServiceCopy(folder + "preview", kCopy));
    EXPECT_FALSE(
        isServiceCopy("https://avatars.mds.yandex.net/get-images-cbir/1750003/other/orig", kCopy));
    EXPECT_FALSE(isServiceCopy("https://site.example/cat.jpg", kCopy));
    // With no copy known, nothing is taken for one; an empty address must not act as a prefix that
    // fits everything.
    EXPECT_FALSE(isServiceCopy("https://site.example/cat.jpg", ""));
    // A copy without a folder of its own stands only for itself.
    EXPECT_TRUE(isServiceCopy("https://a.example/x/orig", "https://a.example/x/orig"));
    EXPECT_FALSE(isServiceCopy("https://a.example/x/other.jpg", "https://a.example/x/orig"));
}

} // namespace
} // namespace lovidar
