// The search address field: an editable drop-down box with the address templates. It shows
// the text it is given and reports the user's typing and choices.
#include "window/search_address_box.h"

#include <QLineEdit>

namespace lovidar {

SearchAddressBox::SearchAddressBox(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    // The field is the address and nothing more: typed texts do not become items, and the
    // templates are not offered as completions while typing.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setMaxVisibleItems(8);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    connect(this, &QComboBox::editTextChanged, this, [this](const QString& text) {
        if (!m_mirroring) {
            emit textEditedByUser(text.toLocal8Bit().toStdString());
        }
    });
}

void SearchAddressBox::setTemplates(const std::vector<std::string>& templates) {
    m_mirroring = true;
    clear();
    for (const std::string& item : templates) {
        addItem(QString::fromLocal8Bit(item));
    }
    setCurrentIndex(templates.empty() ? -1 : 0);
    m_mirroring = false;
}

std::string SearchAddressBox::text() const {
    return currentText().toLocal8Bit().toStdString();
}

void SearchAddressBox::showText(const std::string& text) {
    m_mirroring = true;
    setEditText(QString::fromLocal8Bit(text));
    m_mirroring = false;
}

void SearchAddressBox::showTextSelected(const std::string& text) {
    showText(text);
    lineEdit()->selectAll();
}

} // namespace lovidar
