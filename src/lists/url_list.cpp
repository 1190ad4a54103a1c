// The ordered list of image addresses found on results pages, with at most one selected
// entry. A view (the list box) observes it; the list itself knows no widgets.
#include "lists/url_list.h"

#include <utility>

#include "desktop/desktop.h"

namespace lovidar {

UrlList::UrlList() : m_entries{"_123"} {}

void UrlList::setView(UrlListView* view) {
    m_view = view;
}

void UrlList::setShell(ShellOpener* shell) {
    m_shell = shell;
}

void UrlList::add(std::string text) {
    m_entries.push_back(std::move(text));
    if (m_view)
        m_view->entryAdded(lastIndex(), m_entries.back());
}

void UrlList::clear() {
    m_entries.clear();
    m_selected = -1;
    m_alternates.clear();
    m_sizes.clear();
    m_sources.clear();
    if (m_view)
        m_view->cleared();
}

int UrlList::count() const {
    return static_cast<int>(m_entries.size());
}

int UrlList::lastIndex() const {
    return count() - 1;
}

std::optional<std::string> UrlList::entryAt(int index) const {
    if (index < 0 || index >= count())
        return std::nullopt;
    return m_entries[static_cast<std::size_t>(index)];
}

void UrlList::select(int index) {
    m_selected = index >= 0 && index < count() ? index : -1;
    // Told even when unchanged: selecting the same line again still scrolls it into sight.
    if (m_view)
        m_view->selectionChanged(m_selected);
}

int UrlList::selectedIndex() const {
    return m_selected;
}

std::string UrlList::selectedText() const {
    return m_selected < 0 ? std::string() : m_entries[static_cast<std::size_t>(m_selected)];
}

void UrlList::openSelected() {
    // With nothing selected the opener is asked with the empty text, which it refuses.
    if (m_shell)
        m_shell->open(selectedText());
}

void UrlList::setSource(int index, PictureSource source) {
    if (source == PictureSource{})
        m_sources.erase(index);
    else
        m_sources[index] = std::move(source);
}

PictureSource UrlList::sourceAt(int index) const {
    const auto found = m_sources.find(index);
    return found == m_sources.end() ? PictureSource{} : found->second;
}

} // namespace lovidar
