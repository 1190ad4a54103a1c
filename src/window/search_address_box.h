// The search address field: an editable drop-down box with the address templates. It shows
// the text it is given and reports the user's typing and choices.
#pragma once

#include <QComboBox>
#include <string>
#include <vector>

#include "search/search_address.h"

namespace lovidar {

class SearchAddressBox : public QComboBox, public SearchAddressView {
    Q_OBJECT
public:
    explicit SearchAddressBox(QWidget* parent = nullptr);

    // The drop-down items; the field's text becomes the first of them. Reports nothing.
    void setTemplates(const std::vector<std::string>& templates);
    std::string text() const;

    // The field's whole text becomes `text`; reports nothing.
    void showText(const std::string& text);
    void showTextSelected(const std::string& text) override;

signals:
    // The user typed in the field or chose an item: the field's whole new text.
    void textEditedByUser(const std::string& text);

private:
    bool m_mirroring = false;
};

} // namespace lovidar
