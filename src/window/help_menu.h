// The "?" button's popup menu: "Справка" shows the help text in a message box, "На сайт"
// opens the maker's web site in the user's browser.
#pragma once

#include <QObject>
#include <QPointer>
#include <string>

class QMenu;
class QWidget;

namespace lovidar {

class MessageBoxService;
class ShellOpener;

class HelpMenu : public QObject {
    Q_OBJECT
public:
    // window: brought to the foreground before the menu opens.
    HelpMenu(MessageBoxService& messages, ShellOpener& shell, QWidget* window,
             std::string siteAddress);
    ~HelpMenu() override;

    // Opens the menu at the mouse pointer and runs the chosen entry; closing the menu
    // without a choice does nothing.
    void open();
    // 0: "Справка", 1: "На сайт"; any other index does nothing.
    void choose(int index);

    QMenu* menu() const { return m_menu; }
    const std::string& helpText() const { return m_helpText; }

private:
    MessageBoxService& m_messages;
    ShellOpener& m_shell;
    QPointer<QWidget> m_window;
    std::string m_siteAddress;
    std::string m_helpText;
    QMenu* m_menu;
};

} // namespace lovidar
