// Splitting image addresses into source name and extension.
#include "naming/address_name_splitter.h"

#include <gtest/gtest.h>

#include <string>

namespace lovidar {
namespace {

using namespace std::string_literals;

// Each address is split into the last path segment's name and extension, divided at its last dot
// once the query and fragment are gone. The splitter keeps the parts, so tests call split() first
// and then read name() and ext(). Its return value tells whether there was an address to split,
// not whether a name was found.
struct SplitCase {
    std::string address;
    std::string name;
    std::string ext;
};

TEST(AddressNameSplitterTest, WorkedExamples) {
    const SplitCase cases[] = {
        {"https://host/photos/sunset.jpg", "sunset", "jpg"},
        {"https://host/photos/Sunset.JPG", "Sunset", "JPG"},
        {"https://host/a/photo.final.small.png", "photo.final.small", "png"},
        {"https://host/files/archive.tar.gz", "archive.tar", "gz"},
        // The query and the fragment never reach a name.
        {"https://host/img/view.php?id=42", "view", "php"},
        {"https://host/i/pic.jpg?w=600&h=400", "pic", "jpg"},
        {"https://host/get?file=cat.jpg", "get", ""},
        {"https://host/thumb?src=/x/y.png", "thumb", ""},
        {"https://host/i/pic.jpg#top", "pic", "jpg"},
        {"https://host/i/pic.jpg#a/b.png?c", "pic", "jpg"},
        {"https://host/vi/x/hq720.jpg?sqp=-oaymwEm&rs=AOn4", "hq720", "jpg"},
        {"https://host/a/27.jpeg?f=webp&q=90&s=2x&w=730", "27", "jpeg"},
        {"https://host/a/26?v=2.png", "26", ""},
        {"https://host/2.0/image", "image", ""},
        {"https://host/images/987", "987", ""},
        {"https://host/images/", "", ""},
        {"https://host/album/.hidden", "", "hidden"},
        {"https://host/album/name.", "name", ""},
        {"https://host/a\\b.jpg", "a\\b", "jpg"},
        {"C:\\Pictures\\old.bmp", "old", "bmp"},
        {"_123", "_123", ""},
        // Further edges: a lone dot, a lone separator, bytes the split knows nothing of.
        {"https://host/a/.", "", ""},
        {"/", "", ""},
        {"\\", "", ""},
        {".", "", ""},
        {"a.b\\c", "c", ""}, // "\" separates here: the dot lies in an earlier segment
        {"https://host/Мой кот.JPEG", "Мой кот", "JPEG"},
        {"https://host/x\0y.\1z"s, "x\0y"s, "\1z"},
    };
    for (const SplitCase& c : cases) {
        // A new splitter for each row, so parts kept from the row before cannot make a wrong
        // result pass.
        AddressNameSplitter splitter;
        // True even for "/", where both parts come out empty.
        EXPECT_TRUE(splitter.split(c.address));
        EXPECT_EQ(splitter.name(), c.name) << c.address;
        EXPECT_EQ(splitter.ext(), c.ext) << c.address;
    }
}

TEST(AddressNameSplitterTest, EmptyAddressKeepsThePreviousParts) {
    AddressNameSplitter splitter;
    EXPECT_FALSE(splitter.split(""));
    EXPECT_EQ(splitter.name(), "");
    EXPECT_EQ(splitter.ext(), "");

    EXPECT_TRUE(splitter.split("https://host/a/first.png"));
    // No dot here, so "png" from the first split must give way to an empty extension.
    EXPECT_TRUE(splitter.split("https://host/b/second"));
    EXPECT_EQ(splitter.name(), "second");
    EXPECT_EQ(splitter.ext(), "") << "the second split replaces both parts";
    // A refused address leaves "second" in place, so a caller must check the result before using
    // the parts.
    EXPECT_FALSE(splitter.split(""));
    EXPECT_EQ(splitter.name(), "second");
    // The same address is accepted again and gives the same name.
    EXPECT_TRUE(splitter.split("https://host/b/second"));
    EXPECT_EQ(splitter.name(), "second");
}

} // namespace
} // namespace lovidar
