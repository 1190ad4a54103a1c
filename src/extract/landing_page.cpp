// The landing page of a search by a picture the service could not read.
#include "extract/landing_page.h"

#include "extract/results_parser.h"

namespace lovidar {

bool pictureNotLoaded(std::string_view pageText) {
    if (pageText.find(kPictureNotLoadedText) != std::string_view::npos)
        return true;
    bool shown = false;
    const auto seen = [&shown](PageImage) { shown = true; };
    PageSinks sinks{seen, {}};
    sinks.searchedCopy = seen;
    parseResultsPage(pageText, sinks);
    return !shown;
}

} // namespace lovidar
