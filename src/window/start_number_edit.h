// The start number field "Начать с:" on the main window: an edit that reports the user's
// changes and shows the changes its digits-only model makes itself.
#pragma once

#include <QLineEdit>
#include <string>

#include "naming/start_number_field.h"

namespace lovidar {

class StartNumberEdit : public QLineEdit, public StartNumberFieldView {
    Q_OBJECT
public:
    explicit StartNumberEdit(QWidget* parent = nullptr);

    void showText(const std::string& text, int caret) override;

signals:
    // The user changed the text; caret: where the caret is now.
    void userChanged(const std::string& text, int caret);
};

} // namespace lovidar
