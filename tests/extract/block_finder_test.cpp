/*
 * Checks what BlockFinder reports and returns as it scans a text for blocks between two markers,
 * in search mode and in replace mode. The table tests run each row through runLogged, which
 * flattens the three callbacks into one list, so their order is compared along with their text.
 * The other tests cover what such a log can't show: where the views point, a replacement that
 * changes during a run, and the result of runToText.
 */
#include "extract/block_finder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lovidar {
namespace {

using namespace std::string_literals;
using Log = std::vector<std::string>;

// Every output of a run, in the order the finder produced them.
Log runLogged(const BlockFinder& finder, std::string_view text,
              const BlockFinder::BlockHandler& alsoOnBlock = {}) {
    Log log;
    finder.run(text, {[&](std::string_view block) {
                          // Copied with the view's length, so NUL bytes inside a block survive and
                          // the entry outlives the view.
                          log.push_back("block:" + std::string(block));
                          // Runs after the logging and is optional; it may change the finder
                          // before this block is replaced.
                          if (alsoOnBlock) {
                              alsoOnBlock(block);
                          }
                      },
                      [&] { log.push_back("not found"); },
                      [&](std::string_view finalText) {
                          log.push_back("final:" + std::string(finalText));
                      }});
    return log;
}

// One row of the search table; `expected` ends with the final text even when nothing was found.
struct SearchCase {
    const char* what;
    std::string start;
    std::string end;
    bool include;
    std::string text;
    Log expected;
};

// The scan resumes after the end marker, so in 'a'b'c' the second quote closes a and can't open b.
// The end marker must lie wholly past the start marker: in "aba" the ba at index 1 overlaps ab and
// doesn't count, while "ababa" has one at 3. "not found" stands for no block at all or a last
// start marker left open, not for plain text after the last block.
TEST(BlockFinderTest, SearchModeFollowsTheScanRules) {
    const SearchCase cases[] = {
        {"markers included",
         "[",
         "]",
         true,
         "A[x]B[y]C",
         {"block:[x]", "block:[y]", "final:A[x]B[y]C"}},
        {"markers left out",
         "[",
         "]",
         false,
         "A[x]B[y]C",
         {"block:x", "block:y", "final:A[x]B[y]C"}},
        {"empty text", "[", "]", true, "", {"not found", "final:"}},
        {"no start marker", "[", "]", true, "abc]", {"not found", "final:abc]"}},
        {"last block unterminated",
         "[",
         "]",
         true,
         "[x] [y",
         {"block:[x]", "not found", "final:[x] [y"}},
        {"only block unterminated", "[", "]", false, "a [b", {"not found", "final:a [b"}},
        {"no nesting: inner start marker is content",
         "[",
         "]",
         false,
         "[a[b]c]",
         {"block:a[b", "final:[a[b]c]"}},
        {"block right after the previous one",
         "[",
         "]",
         false,
         "[a][b]",
         {"block:a", "block:b", "final:[a][b]"}},
        {"empty block", "[", "]", false, "[]", {"block:", "final:[]"}},
        {"end marker searched after the whole start marker",
         "ab",
         "ba",
         true,
         "aba",
         {"not found", "final:aba"}},
        {"overlapping markers", "ab", "ba", true, "ababa", {"block:ababa", "final:ababa"}},
        {"end marker equal to start marker is skipped",
         "'",
         "'",
         false,
         "'a'b'c'",
         {"block:a", "block:c", "final:'a'b'c'"}},
        {"case-sensitive",
         "<B>",
         "</B>",
         false,
         "<b>x</b><B>y</B>",
         {"block:y", "final:<b>x</b><B>y</B>"}},
        {"NUL bytes are ordinary",
         "\0["s,
         "]\0"s,
         false,
         "x\0[a\0b]\0y"s,
         {"block:a\0b"s, "final:x\0[a\0b]\0y"s}},
        {"empty start marker finds nothing", "", "]", false, "a]b", {"not found", "final:a]b"}},
        {"empty end marker closes at once",
         "[",
         "",
         true,
         "[a[b",
         {"block:[", "block:[", "final:[a[b"}},
    };
    for (const auto& c : cases) {
        // Replacing is off here, so the last argument must leave no trace in the final text.
        const BlockFinder finder({c.start, c.end, c.include, false, "ignored"});
        EXPECT_EQ(runLogged(finder, c.text), c.expected) << c.what;
    }
}

// The views must point into the caller's buffer, not a copy: in a[b]c the block starts at index 2.
TEST(BlockFinderTest, SearchModeHandsOverTheInputItself) {
    const std::string text = "a[b]c";
    const BlockFinder finder({"[", "]", false, false, {}});
    const char* blockData = nullptr;
    const char* finalData = nullptr;
    finder.run(text, {[&](std::string_view block) { blockData = block.data(); },
                      {},
                      [&](std::string_view finalText) { finalData = finalText.data(); }});
    EXPECT_EQ(blockData, text.data() + 2);
    EXPECT_EQ(finalData, text.data());
    EXPECT_EQ(finder.runToText(text, {}), text);
}

struct ReplaceCase {
    const char* what;
    std::string start;
    std::string end;
    bool include;
    std::string replacement;
    std::string text;
    Log expected;
};

// Inserted text is passed over: p=1& with the replacement p=& gives p=p=&&, and the new p= opens
// no block. A start marker without an end leaves its tail as it was, so p=1&p=2 keeps its 2.
TEST(BlockFinderTest, ReplaceModeFollowsTheScanRules) {
    const ReplaceCase cases[] = {
        {"markers stay",
         "[",
         "]",
         false,
         "_",
         "a[x]b[yy]c",
         {"block:x", "block:yy", "final:a[_]b[_]c"}},
        {"markers go",
         "[",
         "]",
         true,
         "_",
         "a[x]b[yy]c",
         {"block:[x]", "block:[yy]", "final:a_b_c"}},
        {"empty replacement, markers stay",
         "[",
         "]",
         false,
         "",
         "a[x]b",
         {"block:x", "final:a[]b"}},
        {"empty replacement, markers go", "[", "]", true, "", "a[x]b", {"block:[x]", "final:ab"}},
        {"no start marker",
         "p=",
         "&",
         false,
         "9",
         "search?text=x",
         {"not found", "final:search?text=x"}},
        {"last start marker unterminated",
         "p=",
         "&",
         false,
         "9",
         "p=1&p=2",
         {"block:1", "not found", "final:p=9&p=2"}},
        {"replacement never searched again",
         "p=",
         "&",
         false,
         "p=&",
         "p=1&x",
         {"block:1", "final:p=p=&&x"}},
        {"replacement with the whole block",
         "<",
         ">",
         true,
         "<<>>",
         "<a><b>",
         {"block:<a>", "block:<b>", "final:<<>><<>>"}},
        // The kept end marker is where the next search starts, so it can open the next block;
        // the last one then has no end marker after it.
        {"kept end marker opens the next block",
         "'",
         "'",
         false,
         "X",
         "'a'b'c'",
         {"block:a", "block:b", "block:c", "not found", "final:'X'X'X'"}},
        {"empty text", "[", "]", true, "_", "", {"not found", "final:"}},
    };
    for (const auto& c : cases) {
        const BlockFinder finder({c.start, c.end, c.include, true, c.replacement});
        EXPECT_EQ(runLogged(finder, c.text), c.expected) << c.what;
    }
}

TEST(BlockFinderTest, ReplacementReadAtEachReplacement) {
    // The page number finder's use: the block handler sets the text that replaces its block.
    BlockFinder finder({"p=", "&", false, true, {}});
    // Holds the finder by reference because the running scan must see the new text. std::stoi
    // throws on a block without a leading number, so this handler suits numeric blocks only.
    const auto step = [&finder](std::string_view block) {
        finder.setReplacementText(std::to_string(std::stoi(std::string(block)) + 1));
    };
    EXPECT_EQ(runLogged(finder, "search?p=4&text=x", step),
              (Log{"block:4", "final:search?p=5&text=x"}));
    // Markers match as plain text, so the p= inside mp= counts too and 99 becomes 100. The longer
    // numbers don't disturb the blocks that follow.
    EXPECT_EQ(finder.runToText("a?p=9&mp=99&img_url=x?p=0&", step), "a?p=10&mp=100&img_url=x?p=1&");

    // The handler runs before its own block is replaced: the second call's change already applies
    // to b, and it stays in force for c.
    int calls = 0;
    finder.setReplacementText("first");
    EXPECT_EQ(finder.runToText("p=a&p=b&p=c&",
                               [&](std::string_view) {
                                   if (++calls == 2) {
                                       finder.setReplacementText("second");
                                   }
                               }),
              "p=first&p=second&p=second&");
    EXPECT_EQ(finder.replacementText(), "second");
}

// The counter spans both runs: p=0 without its & is reported and comes back unchanged, p=0& is
// replaced without a report, so the count ends at 1.
TEST(BlockFinderTest, RunToTextReportsNotFound) {
    const BlockFinder finder({"p=", "&", false, true, "1"});
    int notFound = 0;
    EXPECT_EQ(finder.runToText("x?p=0", {}, [&] { ++notFound; }), "x?p=0");
    EXPECT_EQ(finder.runToText("x?p=0&", {}, [&] { ++notFound; }), "x?p=1&");
    EXPECT_EQ(notFound, 1);
}

} // namespace
} // namespace lovidar
