// The ordered list of image addresses found on results pages, with at most one selected
// entry. A view (the list box) observes it; the list itself knows no widgets.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "extract/picture_source.h"
#include "lists/url_alternates.h"
#include "lists/url_sizes.h"

namespace lovidar {

class ShellOpener;

class UrlListView {
public:
    virtual ~UrlListView() = default;
    virtual void entryAdded(int index, const std::string& text) = 0;
    virtual void cleared() = 0;
    // index -1: no selection; otherwise the view selects that line and scrolls it into sight.
    virtual void selectionChanged(int index) = 0;
};

class UrlList {
public:
    UrlList(); // starts with the single entry "_123", nothing selected

    void setView(UrlListView* view);   // nullptr: no view
    void setShell(ShellOpener* shell); // used by openSelected

    void add(std::string text);
    void clear();
    int count() const;
    int lastIndex() const;
    std::optional<std::string> entryAt(int index) const; // nullopt: no such entry
    void select(int index); // also the user's click on a line of the view
    int selectedIndex() const;
    std::string selectedText() const;
    void openSelected();

    // The entries' other copies; emptied with the list.
    UrlAlternates& alternates() { return m_alternates; }
    const UrlAlternates& alternates() const { return m_alternates; }
    // The sizes pages gave the entries and their copies; emptied with the list.
    UrlSizes& sizes() { return m_sizes; }
    const UrlSizes& sizes() const { return m_sizes; }
    // Where the entry's picture was found; emptied with the list.
    void setSource(int index, PictureSource source);
    PictureSource sourceAt(int index) const;

private:
    std::vector<std::string> m_entries;
    int m_selected = -1;
    UrlAlternates m_alternates;
    UrlSizes m_sizes;
    std::unordered_map<int, PictureSource> m_sources;
    UrlListView* m_view = nullptr;
    ShellOpener* m_shell = nullptr;
};

} // namespace lovidar
