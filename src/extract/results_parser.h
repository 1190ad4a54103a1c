// Turns the text of a results page into the image addresses it carries, in page order.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/picture_source.h"

namespace lovidar {

// One result of a page: the picture's address and other copies of the same picture, best
// first, for when the address delivers none.
struct PageImage {
    std::string address;
    std::vector<std::string> alternates;
    PictureSource source; // from a page state; empty where the page does not say

    bool operator==(const PageImage&) const = default;
};

struct PageSinks {
    std::function<void(PageImage image)> image;
    // A decoded address that holds control bytes: it is no result, only told about.
    std::function<void(std::string address)> rejected;
    // The copies of the searched picture that a search by picture found on other sites, for
    // a front end that hands those out in place of the results (none: they are not read out).
    std::function<void(PageImage image)> searchedCopy = {};
    // The width and height the page gives an address it delivers (a copy's "w" and "h",
    // originalImage's "width" and "height"), told before the image that holds it.
    std::function<void(const std::string& address, double width, double height)> size = {};
};

// What reading a page tells besides its pictures.
struct PageRead {
    // Where the first page state that was no JSON broke off: a byte offset in the page text.
    std::optional<std::size_t> stateUnreadableAt;
};

// Receives each delivered image address, in text order: percent-decoded from result blocks,
// or as the page state holds it on pages of the current layout.
using AddressSink = std::function<void(std::string address)>;

PageRead parseResultsPage(std::string_view pageText, const PageSinks& sinks);
// The result blocks alone; false when the page has none (then it is read as the current
// layout's page, whose state may need the page in another form than its blocks).
bool parseResultBlocks(std::string_view pageText, const PageSinks& sinks);
// The addresses alone.
void parseResultsPage(std::string_view pageText, const AddressSink& deliver);

// A byte below 0x20 or 0x7F: such a text would break a list file's lines or drive a
// terminal, so it is never taken as an image address.
bool holdsControlBytes(std::string_view address);

} // namespace lovidar
