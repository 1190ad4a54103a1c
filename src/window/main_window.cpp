// The main window: every control the user works with, each at a fixed position and size in
// the client area. It handles only its own controls; the application object binds the rest.
#include "window/main_window.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QValidator>
#include <string>

#include "window/address_label.h"
#include "window/page_lamp.h"
#include "window/program_resources.h"
#include "window/search_address_box.h"
#include "window/slot_button.h"
#include "window/start_number_edit.h"
#include "window/up_down_arrows.h"
#include "window/url_list_box.h"
#include "window/window_fonts.h"

namespace lovidar {

namespace {

template <typename Control> Control* place(Control* control, const char* name, QRect geometry) {
    control->setObjectName(QLatin1String(name));
    control->setGeometry(geometry);
    return control;
}

QPushButton* button(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* result = place(new QPushButton(text, parent), name, geometry);
    result->setAutoDefault(false);
    return result;
}

QLabel* caption(QWidget* parent, const char* name, const QString& text, QRect geometry, bool bold) {
    auto* label = place(new QLabel(text, parent), name, geometry);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (bold) {
        label->setFont(boldWindowFont());
    }
    return label;
}

template <typename Field>
Field* edit(Field* field, const char* name, const QString& text, QRect geometry) {
    place(field, name, geometry);
    field->setText(text);
    field->setAlignment(Qt::AlignLeft);
    return field;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text, QRect geometry,
                    const QString& hint) {
    auto* box = place(new QCheckBox(text, parent), name, geometry);
    box->setToolTip(hint);
    return box;
}

SlotButton* makeSlotButton(QWidget* parent, int index) {
    const std::string name = "slotButton" + std::to_string(index + 1);
    auto* result =
        place(new SlotButton(index + 1, parent), name.c_str(), QRect(5, 270 + 35 * index, 65, 35));
    result->setAutoDefault(false);
    return result;
}

// The name prefix is part of a file name: "/" would lead out of the save folder, and "\\" and
// NUL are no better in a name, so each becomes "_" as it is typed or pasted.
class FileNamePartValidator : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override {
        for (QChar& c : input) {
            if (c == u'/' || c == u'\\' || c == QChar(u'\0')) {
                c = u'_';
            }
        }
        return Acceptable;
    }
};

AddressLabel* makeAddressLabel(QWidget* parent, int index) {
    auto* label = new AddressLabel(parent);
    label->setObjectName(QStringLiteral("addressLabel%1").arg(index + 1));
    label->move(75, 285 + 35 * index);
    return label;
}

} // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    mapWindowsFonts();
    setWindowTitle(tr("Ловидар"));
    setWindowIcon(programIcon());
    setFont(windowFont());

    // Created in the design's order, which is also the order of the Tab key.
    // Each caption fits its control in every language: a translation is shortened rather than
    // a control moved.
    //: a push button of 130 x 30 pixels
    m_queryDownload =
        button(this, "queryDownload", tr("Закачать по запросу"), QRect(5, 115, 130, 30));
    //: the save folder field's caption, 86 pixels wide
    m_saveFolderCaption =
        caption(this, "saveFolderCaption", tr("Куда сохранять:"), QRect(5, 35, 86, 17), false);
    m_saveFolder = edit(new QLineEdit(this), "saveFolder", {}, QRect(90, 30, 485, 20));
    //: the one letter of a 20 x 20 pixel button that empties the save folder field
    m_clearFolder = button(this, "clearFolder", tr("Ч"), QRect(575, 30, 20, 20));
    m_clearFolder->setToolTip(tr("Очистка"));
    m_urlList = place(new UrlListBox(this), "urlList", QRect(5, 150, 590, 115));
    m_urlList->setFont(urlListFont());
    //: a push button of 130 x 30 pixels: the results page's code from the clipboard
    m_clipboardDownload =
        button(this, "clipboardDownload", tr("Закачать из буфера"), QRect(140, 115, 130, 30));
    m_slotButtons[0] = makeSlotButton(this, 0);
    m_startNumber =
        edit(new StartNumberEdit(this), "startNumber", QStringLiteral("1"), QRect(65, 80, 70, 20));
    m_digitCount =
        edit(new QLineEdit(this), "digitCount", QStringLiteral("2"), QRect(80, 55, 35, 20));
    m_digitCount->setReadOnly(true);
    m_digitCountArrows =
        place(new UpDownArrows(1, 10, 2, this), "digitCountArrows", QRect(115, 55, 20, 20));
    m_prefix = edit(new QLineEdit(this), "prefix", {}, QRect(245, 55, 100, 20));
    m_prefix->setValidator(new FileNamePartValidator(m_prefix));
    //: a check box of 155 pixels, bold
    m_keepName = checkBox(this, "keepName", tr("Сохранять имя файла"), QRect(150, 80, 155, 20),
                          tr("Добавлять номер, не удаляя имени"));
    m_keepName->setFont(boldWindowFont());
    //: the caption of the file number's digit count, 73 pixels wide, bold
    m_digitCountCaption =
        caption(this, "digitCountCaption", tr("Знакомест:"), QRect(5, 60, 73, 17), true);
    //: 95 pixels wide, bold
    m_prefixCaption =
        caption(this, "prefixCaption", tr("Префикс имён:"), QRect(150, 60, 95, 17), true);
    //: the caption of the first file number, 61 pixels wide, bold
    m_startNumberCaption =
        caption(this, "startNumberCaption", tr("Начать с:"), QRect(5, 85, 61, 17), true);
    m_pageStep = button(this, "pageStep", QStringLiteral("+1"), QRect(575, 5, 20, 20));
    //: a push button of 65 x 20 pixels that shows the debug window
    m_debug = button(this, "debug", tr("Отладка"), QRect(505, 125, 65, 20));
    m_slotButtons[1] = makeSlotButton(this, 1);
    m_addressLabels[0] = makeAddressLabel(this, 0);
    m_addressLabels[1] = makeAddressLabel(this, 1);
    m_slotButtons[2] = makeSlotButton(this, 2);
    m_addressLabels[2] = makeAddressLabel(this, 2);
    m_addressLabels[3] = makeAddressLabel(this, 3);
    m_slotButtons[3] = makeSlotButton(this, 3);
    m_addressLabels[4] = makeAddressLabel(this, 4);
    m_slotButtons[4] = makeSlotButton(this, 4);
    m_pageLamp = place(new PageLamp(this), "pageLamp", QRect(280, 120, 25, 25));
    //: the hint of the lamp that is lit while the results page is fetched
    m_pageLamp->setToolTip(tr("Закачка страницы Я.Картинок"));
    m_searchAddress = place(new SearchAddressBox(this), "searchAddress", QRect(5, 5, 570, 21));
    //: a check box of 75 pixels
    m_urlOnly = checkBox(this, "urlOnly", tr("Только url"), QRect(360, 60, 75, 20),
                         tr("Не закачивать картинки, а только сохранять url (например, для "
                            "передачи ссылок другой качалке)"));
    m_menu = button(this, "menu", QStringLiteral("?"), QRect(575, 125, 20, 20));

    connect(m_clearFolder, &QPushButton::clicked, this, &MainWindow::clearSaveFolder);
    connect(m_saveFolder, &QLineEdit::textChanged, this, &MainWindow::saveFolderChanged);
    connect(m_digitCountArrows, &UpDownArrows::stepped, m_digitCount,
            [this](int position) { m_digitCount->setText(QString::number(position)); });

    resize(kClientSize);
}

void MainWindow::placeAtScreenCentre() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
#ifdef Q_OS_WIN
    // The outer size holds the frame, whose width the system's style sets: the native window
    // is made here so that the frame is known. A platform without frames keeps the client
    // size of a classic frame.
    winId();
    const QSize frame = frameGeometry().size() - geometry().size();
    if (!frame.isEmpty()) {
        resize(kOuterSize - frame);
    }
#endif
    const QSize area = screen->geometry().size();
    move((area.width() - kOuterSize.width()) / 2, (area.height() - kOuterSize.height()) / 2);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    emit closing();
    QWidget::closeEvent(event);
}

std::optional<std::string> MainWindow::saveFolderText() const {
    const QString text = m_saveFolder->text();
    // The system's encoder may put a look-alike (or "?") in place of a character its code page
    // lacks without telling: a text that does not come back whole is not held.
    QStringEncoder encoder(QStringEncoder::System);
    QByteArray local = encoder.encode(text);
    QStringDecoder decoder(QStringDecoder::System);
    const QString back = decoder.decode(local);
    if (encoder.hasError() || decoder.hasError() || back != text)
        return std::nullopt;
    return local.toStdString();
}

void MainWindow::clearSaveFolder() {
    if (m_saveFolder->text().isEmpty()) {
        // Emptying an empty field is still a change of it.
        emit saveFolderChanged();
    } else {
        m_saveFolder->clear();
    }
}

} // namespace lovidar
