// Message boxes of the tool with Qt: modal, one OK button, the tool's own captions.
#pragma once

#include <QPointer>
#include <QWidget>

#include "desktop/desktop.h"

namespace lovidar {

class QtMessageBoxes : public MessageBoxService {
public:
    // owner: the window that owns error boxes (the main window); may be set later.
    explicit QtMessageBoxes(QWidget* owner = nullptr) : m_owner(owner) {}
    void setOwner(QWidget* owner) { m_owner = owner; }

    // No icon, owned by the main window.
    void showError(const std::string& text, const std::string& caption) override;
    // The information icon, owned by the program's currently active window (the owner when
    // the window system names none).
    void showInformation(const std::string& text, const std::string& caption) override;

private:
    QPointer<QWidget> m_owner;
};

} // namespace lovidar
