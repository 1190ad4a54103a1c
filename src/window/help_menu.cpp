// The "?" button's popup menu: "Справка" shows the help text in a message box, "На сайт"
// opens the maker's web site in the user's browser.
#include "window/help_menu.h"

#include <QCursor>
#include <QMenu>
#include <QWidget>

#include "desktop/desktop.h"
#include "window/program_resources.h"

namespace lovidar {

HelpMenu::HelpMenu(MessageBoxService& messages, ShellOpener& shell, QWidget* window,
                   std::string siteAddress)
    : m_messages(messages), m_shell(shell), m_window(window), m_siteAddress(std::move(siteAddress)),
      m_helpText(lovidar::helpText()), m_menu(new QMenu) {
    m_menu->addAction(tr("Справка"));
    //: opens the maker's web site
    m_menu->addAction(tr("На сайт"));
}

HelpMenu::~HelpMenu() {
    delete m_menu;
}

void HelpMenu::open() {
    if (m_window) {
        m_window->raise();
        m_window->activateWindow();
    }
    QAction* chosen = m_menu->exec(QCursor::pos());
    if (chosen != nullptr) {
        choose(static_cast<int>(m_menu->actions().indexOf(chosen)));
    }
}

void HelpMenu::choose(int index) {
    if (index == 0) {
        m_messages.showInformation(m_helpText, tr("Справка").toLocal8Bit().toStdString());
    } else if (index == 1) {
        m_shell.open(m_siteAddress);
    }
}

} // namespace lovidar
