#include "app/QuarrowApp.h"

#include "app/MainLoop.h"
#include "app/SignalWatcher.h"
#include "engine/HttpLibrary.h"
#include "ui/FileIconCache.h"
#include "ui/MainFrame.h"
#include "ui/TimerManager.h"

#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QThread>
#include <QTimer>

void CloseFromOutside(QWidget* window)
{
    // Menus and boxes run loops of their own, and the code they return to may still use
    // the window: dismiss them, and close only once every such loop has returned.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    if (QWidget* modal = QApplication::activeModalWidget()) {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
    if (QApplication::activePopupWidget() || QApplication::activeModalWidget() ||
        QThread::currentThread()->loopLevel() > 0) {
        QTimer::singleShot(50, window, [window] { CloseFromOutside(window); });
        return;
    }
    window->close();
}

void SaveAtSessionEnd(CMainFrame* frame)
{
    // Where the desktop has session management (XSMP on X11) it asks before logging out;
    // elsewhere the session's end arrives as a signal.
    const auto save = [frame] { frame->SaveConfiguration(); };
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, frame, save);
    QObject::connect(qApp, &QGuiApplication::saveStateRequest, frame, save);
}

int RunMainLoop(const StartupValues& values, const MainWindowFactory& createMainWindow)
{
    CMainLoop loop;
    CTimerManager* timer = CTimerManager::GetInstance();
    if (!timer || !timer->Init())
        return -1;
    // Watching before the window exists: with --url its constructor starts the harvest, and
    // a signal from then on must close it as File > Exit does. The watcher only calls back
    // from the event loop, by which time the window is there.
    QWidget* shown = nullptr;
    CSignalWatcher watcher([&shown](int) {
        if (shown)
            CloseFromOutside(shown);
    });
    std::unique_ptr<QWidget> window = createMainWindow(values);
    if (!window) {
        CTimerManager::DestroyInstance();
        return watcher.Received() ? 128 + watcher.Received() : 0;
    }
    shown = window.get();
    window->show();
    const int result = loop.Run();
    CTimerManager::DestroyInstance();
    window.reset();
    return watcher.Received() ? 128 + watcher.Received() : result;
}

int StartQuarrow(const std::vector<std::string>& args, const MainWindowFactory& createMainWindow)
{
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/quarrow.svg")));
    CFileIconCache::SetUpIconTheme();
    StartupValues values;
    if (!ParseCommandLine(args, values))
        return 99;
    InitHttpLibrary(); // a failure shows when a page is requested
    const int result = RunMainLoop(values, createMainWindow);
    CFileIconCache::Release();
    CleanupHttpLibrary();
    return result;
}

int RunQuarrow(int argc, char** argv)
{
    QApplication app(argc, argv);
    return StartQuarrow(std::vector<std::string>(argv + 1, argv + argc), [](const StartupValues& values) {
        auto frame = std::make_unique<CMainFrame>(values);
        SaveAtSessionEnd(frame.get());
        return std::unique_ptr<QWidget>(std::move(frame));
    });
}
