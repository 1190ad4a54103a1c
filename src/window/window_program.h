// The application object of the window program: owns the main window, the debug window, the
// help menu and the engine, and binds every user action to the one step that handles it.
#pragma once

#include <QObject>
#include <memory>

#include "engine/engine.h"
#include "naming/start_number_field.h"
#include "window/help_menu.h"
#include "window/main_window.h"
#include "window/qt_clipboard_reader.h"
#include "window/qt_message_boxes.h"
#include "window/qt_shell_opener.h"

namespace lovidar {

class DebugWindow;

class WindowProgram : public QObject {
    Q_OBJECT
public:
    // The desktop services; a missing one is the Qt implementation.
    struct Desktop {
        MessageBoxService* messages = nullptr;
        ShellOpener* shell = nullptr;
        ClipboardReader* clipboard = nullptr;
    };

    // Builds and connects everything with notifications off; shows nothing.
    WindowProgram();
    explicit WindowProgram(Desktop desktop);
    // Abandons running downloads; nothing waits for a server.
    ~WindowProgram() override;

    // Turns notifications on and shows the main window, centred on the screen.
    void start();

    MainWindow& window() { return *m_window; }
    DebugWindow& debugWindow() { return *m_debugWindow; }
    Engine& engine() { return *m_engine; }
    HelpMenu& helpMenu() { return *m_helpMenu; }

signals:
    // The main window was closed: the event loop is asked to end.
    void ended();

private:
    // Connects a user action to its step; the step runs only once notifications are on.
    template <typename Sender, typename Signal, typename Step>
    void bind(Sender* sender, Signal signal, Step step);
    Engine::Fields windowFields();
    void realizeViews();
    void connectActions();
    void afterPageRoad();
    void showError(const QString& text);
    void end();

    bool m_notifying = false;
    std::unique_ptr<MainWindow> m_window;
    QtMessageBoxes m_qtMessages;
    QtShellOpener m_qtShell;
    QtClipboardReader m_qtClipboard;
    MessageBoxService& m_messages;
    ShellOpener& m_shell;
    ClipboardReader& m_clipboard;
    DebugWindow* m_debugWindow; // owned by the main window
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<StartNumberField> m_startNumber;
    std::unique_ptr<HelpMenu> m_helpMenu;
};

} // namespace lovidar
