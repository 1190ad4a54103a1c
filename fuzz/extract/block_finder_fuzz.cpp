// Fuzzes the block finder in both modes against a literal rendering of its scan, which works
// on a copied text with erase and insert and so costs quadratic time.
#include "extract/block_finder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using lovidar::BlockFinder;

// Cuts each input into settings and a text, runs BlockFinder on the text, and aborts unless its
// callbacks produced just what literalRun() gives. Both sides fill an Outputs, and the defaulted
// comparison covers blocks, the not-found signal and the final text at once. In the changing mode
// both derive the next replacement from the block just found through nextReplacement(), so they
// stay in step.
struct Outputs {
    std::vector<std::string> blocks;
    bool notFound = false;
    std::string finalText;
    bool operator==(const Outputs&) const = default;
};

// The replacement a handler sets after each block; it starts with the start marker so that a
// scan which searched replacements again would be caught.
std::string nextReplacement(const BlockFinder::Settings& s, std::string_view block) {
    // substr clamps, so a shorter block is taken whole. With the marker "ab" the block "xyzzy"
    // gives "abxyzz".
    return s.startMarker + std::string(block.substr(0, 4));
}

Outputs literalRun(const BlockFinder::Settings& s, std::string_view text, bool changing) {
    Outputs out;
    std::string work(text);
    std::string replacement = s.replacementText;
    const std::size_t ls = s.startMarker.size();
    const std::size_t le = s.endMarker.size();
    // Ends up true when no block was found, but also when the last start marker has no end: with
    // "<" and ">", the text "<a><b" yields one block and still reports not found.
    bool bIsZero = true;
    // An empty start marker would match everywhere, so it counts as never found and the text stays
    // as it is.
    std::size_t a = ls == 0 ? std::string::npos : work.find(s.startMarker);
    while (a != std::string::npos) {
        std::size_t b = work.find(s.endMarker, a + ls);
        if (b == std::string::npos) {
            bIsZero = true;
            break;
        }
        const std::string block =
            s.includeMarkers ? work.substr(a, b + le - a) : work.substr(a + ls, b - a - ls);
        out.blocks.push_back(block);
        if (changing) {
            replacement = nextReplacement(s, block);
        }
        if (!s.replace) {
            b += le;
        } else if (s.includeMarkers) {
            work.erase(a, b + le - a);
            work.insert(a, replacement);
            b = a + replacement.size();
        } else {
            // The end marker stays, and the search resumes on it, not behind it. With "'" as both
            // markers and an empty replacement, "'a'b'" gives the blocks "a" and "b"; without
            // replacing, the search passes the end marker and gives only "a".
            const std::size_t p = a + ls;
            work.erase(p, b - p);
            work.insert(p, replacement);
            b = p + replacement.size();
        }
        bIsZero = false;
        a = work.find(s.startMarker, b);
    }
    out.notFound = bIsZero;
    out.finalText = work;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const unsigned flags = data[0];
    const std::size_t lengths[3] = {data[1] % 5u, data[2] % 5u, data[3] % 6u};
    input.remove_prefix(4);
    std::string parts[3];
    for (int i = 0; i < 3; ++i) {
        parts[i] = std::string(input.substr(0, lengths[i]));
        // Advances by what was really taken, since a short input may hold less than the wanted
        // length and remove_prefix must not go past the end.
        input.remove_prefix(parts[i].size());
    }
    const bool changing = flags & 4u;
    BlockFinder finder({parts[0], parts[1], (flags & 1u) != 0, (flags & 2u) != 0, parts[2]});
    // A copy, so the replacements set during the run do not reach it and literalRun() starts from
    // the initial one.
    const BlockFinder::Settings settings = finder.settings();

    Outputs got;
    bool finalSeen = false;
    finder.run(input, {[&](std::string_view block) {
                           got.blocks.emplace_back(block);
                           if (got.notFound || finalSeen) {
                               std::abort(); // blocks come first
                           }
                           if (changing) {
                               finder.setReplacementText(nextReplacement(settings, block));
                           }
                       },
                       [&] {
                           if (got.notFound || finalSeen) {
                               std::abort();
                           }
                           got.notFound = true;
                       },
                       [&](std::string_view finalText) {
                           finalSeen = true;
                           got.finalText = finalText;
                       }});
    if (!finalSeen || got.blocks.size() > input.size() + 1) {
        std::abort();
    }
    // Needs no model: without replacing, the text must come back unchanged.
    if (!settings.replace && got.finalText != input) {
        std::abort();
    }
    if (got != literalRun(settings, input, changing)) {
        std::abort();
    }
    return 0;
}
