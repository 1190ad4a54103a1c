// The URL list's view on the main window: one line per entry, the selection mirrored from
// the list, the user's selection and double clicks reported back.
#include "window/url_list_box.h"

#include <QMouseEvent>

namespace lovidar {

UrlListBox::UrlListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSortingEnabled(false);
    setUniformItemSizes(true);
    setTextElideMode(Qt::ElideNone);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_mirroring && row >= 0) {
            emit lineSelected(row);
        }
    });
}

void UrlListBox::entryAdded(int, const std::string& text) {
    addItem(QString::fromLocal8Bit(text));
}

void UrlListBox::cleared() {
    m_mirroring = true;
    clear();
    m_mirroring = false;
}

void UrlListBox::selectionChanged(int index) {
    m_mirroring = true;
    if (index >= 0 && index < count()) {
        setCurrentRow(index);
        scrollToItem(item(index));
    } else {
        setCurrentRow(-1);
        clearSelection();
    }
    m_mirroring = false;
}

void UrlListBox::mousePressEvent(QMouseEvent* event) {
    // Only the left button selects; a right or middle click leaves the selection alone.
    if (event->button() == Qt::LeftButton) {
        QListWidget::mousePressEvent(event);
    } else {
        event->accept();
    }
}

void UrlListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        QListWidget::mouseDoubleClickEvent(event);
    }
    event->accept();
    emit doubleClickedAnywhere();
}

QItemSelectionModel::SelectionFlags UrlListBox::selectionCommand(const QModelIndex& index,
                                                                 const QEvent* event) const {
    // Control with a click or Space would take the highlight off the selected line while the
    // list keeps it selected (the line stays current, so nothing is reported): such a press
    // selects the line like a plain one.
    const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
    if (command.testFlag(QItemSelectionModel::Deselect)) {
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    }
    return command;
}

} // namespace lovidar
