// The search address: its templates, the text the view mirrors, and the "+1" page step.
#include "search/search_address.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lovidar {
namespace {

class RecordingView : public SearchAddressView {
public:
    void showTextSelected(const std::string& text) override { shown.push_back(text); }
    std::vector<std::string> shown;
};

const std::string kText = "https://example.net/images/search?p=0&text=<запрос>";
const std::string kSimilar =
    "https://example.net/images/search?p=0&rpt=imagelike&img_url=<url картинки>";

TEST(SearchAddress, TemplatesAndInitialText) {
    SearchAddress address("example.net");
    EXPECT_EQ(address.templates(), (std::vector<std::string>{kText, kSimilar}));
    EXPECT_EQ(address.text(), kText);
}

TEST(SearchAddress, SetTextSelectsAllButTypingOnlyChangesTheText) {
    SearchAddress address("example.net");
    RecordingView view;
    address.setView(&view);
    address.userEdited("typed");
    EXPECT_EQ(address.text(), "typed");
    EXPECT_TRUE(view.shown.empty());
    address.setText("set");
    EXPECT_EQ(address.text(), "set");
    EXPECT_EQ(view.shown, std::vector<std::string>{"set"});
    address.setView(nullptr);
    address.setText("unseen");
    EXPECT_EQ(address.text(), "unseen");
}

struct StepCase {
    std::string before;
    std::string after;
};

TEST(SearchAddress, StepPage) {
    const StepCase cases[] = {
        {kText, "https://example.net/images/search?p=1&text=<запрос>"},
        {kSimilar, "https://example.net/images/search?p=1&rpt=imagelike&img_url=<url картинки>"},
        {"s?p=9&t=x", "s?p=10&t=x"},
        {"s?p=99&t=x", "s?p=100&t=x"},
        {"s?text=x&p=4", "s?text=x&p=4"},
        {"s?p=&t=x", "s?p=1&t=x"},
        {"s?p=-1&t=x", "s?p=0&t=x"},
        {"s?p=3a&t=x", "s?p=4&t=x"},
        {"s?p=1.5&t=x", "s?p=2&t=x"},
        {"s?p=2.5&t=x", "s?p=4&t=x"},
        // Every "p=" with an "&" after it, also at the end of a longer key and inside a value.
        {"s?p=1&rp=5&x", "s?p=2&rp=6&x"},
        {"s?p=0&rpt=imagelike&img_url=http://h/a?p=7&q=1",
         "s?p=1&rpt=imagelike&img_url=http://h/a?p=8&q=1"},
        {"s?p=0&img_url=http://h/a?p=7", "s?p=1&img_url=http://h/a?p=7"},
        // The "&" need not follow at once: the block runs to the next "&".
        {"s?p=1/x=2&y", "s?p=13&y"},
        {"p=1&", "p=2&"},
        {"p=&p=&", "p=1&p=1&"},
        {"no page here", "no page here"},
        {"", ""},
        // A number too long to write out stays as it was.
        {"s?p=1e99999&t", "s?p=1e99999&t"},
    };
    for (const StepCase& c : cases) {
        SearchAddress address("example.net");
        RecordingView view;
        address.setView(&view);
        address.userEdited(c.before);
        address.stepPage();
        EXPECT_EQ(address.text(), c.after) << c.before;
        EXPECT_EQ(view.shown, std::vector<std::string>{c.after}) << "selected after every step";
    }
}

TEST(SearchAddress, RepeatedStepsCountUp) {
    SearchAddress address("example.net");
    for (int i = 0; i < 12; ++i)
        address.stepPage();
    EXPECT_EQ(address.text(), "https://example.net/images/search?p=12&text=<запрос>");
}

} // namespace
} // namespace lovidar
