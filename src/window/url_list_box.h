// The URL list's view on the main window: one line per entry, the selection mirrored from
// the list, the user's selection and double clicks reported back.
#pragma once

#include <QListWidget>

#include "lists/url_list.h"

namespace lovidar {

class UrlListBox : public QListWidget, public UrlListView {
    Q_OBJECT
public:
    explicit UrlListBox(QWidget* parent = nullptr);

    void entryAdded(int index, const std::string& text) override;
    void cleared() override;
    void selectionChanged(int index) override;

signals:
    // The user selected a line by mouse or keyboard.
    void lineSelected(int index);
    // A double click anywhere inside the box, with any mouse button.
    void doubleClickedAnywhere();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    bool m_mirroring = false;
};

} // namespace lovidar
