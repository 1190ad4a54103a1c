// The search address field's content: the two address templates, the current text and the
// "+1" page stepper. A view (the combo box) mirrors the text and reports the user's typing.
#pragma once

#include <string>
#include <vector>

namespace lovidar {

class SearchAddressView {
public:
    virtual ~SearchAddressView() = default;
    // The field's whole text becomes `text`, then all of it is selected (caret at its end).
    virtual void showTextSelected(const std::string& text) = 0;
};

class SearchAddress {
public:
    explicit SearchAddress(std::string host); // host of the search service (a build setting)

    const std::vector<std::string>& templates() const { return m_templates; }
    const std::string& text() const { return m_text; }
    void setText(std::string text);    // replaces the text and asks the view to select it all
    void userEdited(std::string text); // typing or choosing a template: only the text changes
    void stepPage();
    void setView(SearchAddressView* view);

private:
    std::vector<std::string> m_templates;
    std::string m_text;
    SearchAddressView* m_view = nullptr;
};

} // namespace lovidar
