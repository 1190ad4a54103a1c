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
    // One entry per line of the menu's text.
    for (const QString& entry :
         QStringLiteral("Справка\r\nНа сайт").split(QStringLiteral("\r\n"))) {
        m_menu->addAction(entry);
    }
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
        m_messages.showInformation(m_helpText, "Справка");
    } else if (index == 1) {
        m_shell.open(m_siteAddress);
    }
}

} // namespace lovidar
