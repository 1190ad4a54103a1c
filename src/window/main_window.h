// The main window: every control the user works with, each at a fixed position and size in
// the client area. It handles only its own controls; the application object binds the rest.
#pragma once

#include <QWidget>
#include <array>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace lovidar {

class AddressLabel;
class PageLamp;
class SearchAddressBox;
class SlotButton;
class StartNumberEdit;
class UpDownArrows;
class UrlListBox;

class MainWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 5;
    // The design's outer size and its client area inside a classic frame.
    static constexpr QSize kOuterSize{610, 479};
    static constexpr QSize kClientSize{602, 451};

    explicit MainWindow(QWidget* parent = nullptr);

    // Centres the design's outer size on the primary screen, each half rounded toward zero.
    void placeAtScreenCentre();

    SearchAddressBox* searchAddressField() const { return m_searchAddress; }
    QPushButton* pageStepButton() const { return m_pageStep; }
    QLineEdit* saveFolderField() const { return m_saveFolder; }
    // The save folder field's text as local 8-bit text (the tool's texts); none when the
    // system's code page lacks one of its characters, since a look-alike ("Jörg" as "Jorg")
    // would name another folder.
    std::optional<std::string> saveFolderText() const;
    QPushButton* clearButton() const { return m_clearFolder; }
    QLineEdit* digitCountField() const { return m_digitCount; }
    UpDownArrows* digitCountArrows() const { return m_digitCountArrows; }
    QLineEdit* prefixField() const { return m_prefix; }
    QCheckBox* urlOnlyBox() const { return m_urlOnly; }
    StartNumberEdit* startNumberField() const { return m_startNumber; }
    QCheckBox* keepNameBox() const { return m_keepName; }
    QPushButton* queryDownloadButton() const { return m_queryDownload; }
    QPushButton* clipboardDownloadButton() const { return m_clipboardDownload; }
    PageLamp* pageLamp() const { return m_pageLamp; }
    QPushButton* debugButton() const { return m_debug; }
    QPushButton* menuButton() const { return m_menu; }
    UrlListBox* urlListBox() const { return m_urlList; }
    SlotButton* slotButton(int index) const { return m_slotButtons.at(index); }       // 0 … 4
    AddressLabel* addressLabel(int index) const { return m_addressLabels.at(index); } // 0 … 4

signals:
    // The save folder field's text changed: typed, pasted, or emptied by the clear button
    // (also when it was empty already).
    void saveFolderChanged();
    // The user closes the window: the program ends.
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void clearSaveFolder();

    QPushButton* m_queryDownload = nullptr;
    QLabel* m_saveFolderCaption = nullptr;
    QLineEdit* m_saveFolder = nullptr;
    QPushButton* m_clearFolder = nullptr;
    UrlListBox* m_urlList = nullptr;
    QPushButton* m_clipboardDownload = nullptr;
    StartNumberEdit* m_startNumber = nullptr;
    QLineEdit* m_digitCount = nullptr;
    UpDownArrows* m_digitCountArrows = nullptr;
    QLineEdit* m_prefix = nullptr;
    QCheckBox* m_keepName = nullptr;
    QLabel* m_digitCountCaption = nullptr;
    QLabel* m_prefixCaption = nullptr;
    QLabel* m_startNumberCaption = nullptr;
    QPushButton* m_pageStep = nullptr;
    QPushButton* m_debug = nullptr;
    PageLamp* m_pageLamp = nullptr;
    SearchAddressBox* m_searchAddress = nullptr;
    QCheckBox* m_urlOnly = nullptr;
    QPushButton* m_menu = nullptr;
    std::array<SlotButton*, kSlotCount> m_slotButtons{};
    std::array<AddressLabel*, kSlotCount> m_addressLabels{};
};

} // namespace lovidar
