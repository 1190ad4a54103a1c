// The search address field's content: the address templates, the text and the page stepper.
#include "search/search_address.h"

#include "extract/block_finder.h"
#include "search/number_text.h"

namespace lovidar {

SearchAddress::SearchAddress(std::string host) {
    const std::string base = "https://" + host + "/images/search?";
    m_templates = {base + "p=0&text=<запрос>", base + "p=0&rpt=imagelike&img_url=<url картинки>"};
    m_text = m_templates.front();
}

void SearchAddress::setText(std::string text) {
    m_text = std::move(text);
    if (m_view)
        m_view->showTextSelected(m_text);
}

void SearchAddress::userEdited(std::string text) {
    m_text = std::move(text);
}

void SearchAddress::setView(SearchAddressView* view) {
    m_view = view;
}

void SearchAddress::stepPage() {
    BlockFinder pageNumbers({.startMarker = "p=",
                             .endMarker = "&",
                             .includeMarkers = false,
                             .replace = true,
                             .replacementText = ""});
    std::string stepped = pageNumbers.runToText(m_text, [&pageNumbers](std::string_view block) {
        // A number too long to write out stays as it is.
        pageNumbers.setReplacementText(stepWhole(readNumber(block)).value_or(std::string(block)));
    });
    setText(std::move(stepped));
}

} // namespace lovidar
