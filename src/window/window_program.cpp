// The application object of the window program: owns the main window, the debug window, the
// help menu and the engine, and binds every user action to the one step that handles it.
#include "window/window_program.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <optional>
#include <string>
#include <type_traits>

#include "build_settings.h"
#include "window/address_label.h"
#include "window/debug_window.h"
#include "window/message_texts.h"
#include "window/page_lamp.h"
#include "window/search_address_box.h"
#include "window/slot_button.h"
#include "window/start_number_edit.h"
#include "window/url_list_box.h"

namespace lovidar {

namespace {

std::string localText(const QString& text) {
    return text.toLocal8Bit().toStdString();
}

} // namespace

WindowProgram::WindowProgram() : WindowProgram(Desktop{}) {}

WindowProgram::WindowProgram(Desktop desktop)
    : m_window(std::make_unique<MainWindow>()), m_qtMessages(m_window.get()),
      m_messages(desktop.messages ? *desktop.messages : m_qtMessages),
      m_shell(desktop.shell ? *desktop.shell : m_qtShell),
      m_clipboard(desktop.clipboard ? *desktop.clipboard : m_qtClipboard),
      m_debugWindow(new DebugWindow(m_window.get())) {
    m_engine = std::make_unique<Engine>(
        windowFields(),
        Engine::Services{m_shell, m_clipboard, m_debugWindow, m_window->pageLamp()});
    m_startNumber = std::make_unique<StartNumberField>(m_engine->counter());
    m_helpMenu = std::make_unique<HelpMenu>(m_messages, m_shell, m_window.get(), build::kSiteUrl);
    // What a page road brought is said once it has ended: for a fetched page, after the press,
    // from the event loop.
    m_engine->setPageRoadEndReport([this] {
        if (m_notifying)
            afterPageRoad();
    });
    // A save fails in the middle of handing out entries: the box waits until that step is
    // over, so that its event loop never runs inside the dispatcher.
    m_engine->setListSaveFailureReport([this](const ListSaveFailure& failure) {
        QMetaObject::invokeMethod(
            this,
            [this, text = MessageTexts::listNotSaved(
                       failure, m_window->urlOnlyBox()->isChecked())] { showError(text); },
            Qt::QueuedConnection);
    });
    m_engine->saveFolder().setProblemReport(
        [this](const FolderProblem& problem) { showError(MessageTexts::folderProblem(problem)); });
    realizeViews();
    connectActions();
}

WindowProgram::~WindowProgram() {
    m_notifying = false;
    // Reverse order of creation, the main window (with the debug window) last.
    m_helpMenu.reset();
    m_startNumber.reset();
    m_engine.reset();
    m_window.reset();
}

Engine::Fields WindowProgram::windowFields() {
    MainWindow* window = m_window.get();
    return {
        // A folder the tool cannot name is no folder: the save folder step says so in its box.
        [window] { return window->saveFolderText().value_or(std::string()); },
        [window] { return localText(window->prefixField()->text()); },
        [window] { return localText(window->digitCountField()->text()); },
        [this] { return m_startNumber ? m_startNumber->startNumber() : std::int64_t{1}; },
        [window] { return window->urlOnlyBox()->isChecked(); },
        [window] { return window->keepNameBox()->isChecked(); },
    };
}

void WindowProgram::realizeViews() {
    SearchAddress& address = m_engine->searchAddress();
    m_window->searchAddressField()->setTemplates(address.templates());
    m_window->searchAddressField()->showText(address.text());
    address.setView(m_window->searchAddressField());

    UrlList& list = m_engine->urlList();
    UrlListBox* box = m_window->urlListBox();
    box->cleared();
    for (int i = 0; i < list.count(); ++i) {
        box->entryAdded(i, *list.entryAt(i));
    }
    box->selectionChanged(list.selectedIndex());
    list.setView(box);

    m_window->startNumberField()->showText(m_startNumber->text(), m_startNumber->caret());
    m_startNumber->setView(m_window->startNumberField());

    for (int i = 0; i < MainWindow::kSlotCount; ++i) {
        const DownloadSlot& slot = m_engine->slot(i + 1);
        m_window->slotButton(i)->showClock(slot.clockUnset(), slot.elapsedSeconds());
        m_window->addressLabel(i)->setAddress(slot.addressLabel());
    }
}

template <typename Sender, typename Signal, typename Step>
void WindowProgram::bind(Sender* sender, Signal signal, Step step) {
    connect(sender, signal, this, [this, step](const auto&... arguments) {
        if (!m_notifying) {
            return;
        }
        // A step that wants nothing of the signal (a button's "checked") is called bare.
        if constexpr (std::is_invocable_v<Step, decltype(arguments)...>) {
            step(arguments...);
        } else {
            step();
        }
    });
}

void WindowProgram::connectActions() {
    MainWindow* window = m_window.get();
    Engine* engine = m_engine.get();

    bind(window->queryDownloadButton(), &QPushButton::clicked,
         [engine] { engine->fetchByAddress(); });
    bind(window->clipboardDownloadButton(), &QPushButton::clicked,
         [engine] { engine->takeFromClipboard(); });
    bind(window->pageStepButton(), &QPushButton::clicked, [engine] { engine->stepPage(); });
    bind(window->searchAddressField(), &SearchAddressBox::textEditedByUser,
         [engine](const std::string& text) { engine->searchAddress().userEdited(text); });
    bind(window, &MainWindow::saveFolderChanged, [engine] { engine->saveFolderChanged(); });
    bind(window->startNumberField(), &StartNumberEdit::userChanged,
         [this](const std::string& text, int caret) { m_startNumber->userChanged(text, caret); });
    bind(window->keepNameBox(), &QCheckBox::clicked,
         [engine] { engine->naming().togglePattern(); });
    bind(window->debugButton(), &QPushButton::clicked, [this] { m_debugWindow->show(); });
    bind(window->menuButton(), &QPushButton::clicked, [this] { m_helpMenu->open(); });
    bind(window->urlListBox(), &UrlListBox::lineSelected,
         [engine](int index) { engine->urlList().select(index); });
    bind(window->urlListBox(), &UrlListBox::doubleClickedAnywhere,
         [engine] { engine->urlList().openSelected(); });

    for (int i = 0; i < MainWindow::kSlotCount; ++i) {
        DownloadSlot* slot = &engine->slot(i + 1);
        bind(window->slotButton(i), &QPushButton::clicked, [slot] { slot->stop(); });
        bind(window->addressLabel(i), &AddressLabel::clicked, [slot] { slot->openAddress(); });
        SlotButton* button = window->slotButton(i);
        AddressLabel* label = window->addressLabel(i);
        connect(slot, &DownloadSlot::clockChanged, button,
                [slot, button] { button->showClock(slot->clockUnset(), slot->elapsedSeconds()); });
        connect(slot, &DownloadSlot::addressLabelChanged, label, &AddressLabel::setAddress);
    }

    bind(window, &MainWindow::closing, [this] { end(); });
}

void WindowProgram::afterPageRoad() {
    const PageSource& page = m_engine->pageSource();
    if (page.lastPageWasCaptcha()) {
        m_messages.showInformation(localText(MessageTexts::captcha()),
                                   localText(MessageTexts::captchaCaption()));
    } else if (page.lastFetchFailure()) {
        showError(MessageTexts::pageNotFetched(*page.lastFetchFailure()));
    } else if (const std::optional<std::size_t> at = page.lastStateUnreadableAt()) {
        showError(MessageTexts::pageStateUnreadable(*at));
    }
}

void WindowProgram::showError(const QString& text) {
    m_messages.showError(localText(text), localText(MessageTexts::errorCaption()));
}

void WindowProgram::start() {
    m_notifying = true;
    m_window->placeAtScreenCentre();
    m_window->show();
}

void WindowProgram::end() {
    // Nothing may hold the program: a fetch in progress and every download are abandoned, and
    // a page that comes back all the same starts no download and shows no box.
    m_notifying = false;
    m_engine->halt();
    m_engine->abortPageFetch();
    // What a close cuts off is no picture: removed, and its address forgotten so that the
    // next run into the folder fetches it. A picture already whole stays.
    m_engine->setRemoveAbandonedFiles(true);
    m_engine->abandonAll();
    m_debugWindow->hide();
    emit ended();
    QCoreApplication::quit();
}

} // namespace lovidar
