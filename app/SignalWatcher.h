#pragma once
// Turns SIGTERM, SIGHUP and SIGINT into an ordinary call on the user-interface thread. The
// handler only writes the signal's number into a pipe that the event loop watches, so
// nothing unsafe runs inside it. After the first signal any further one ends the process
// at once: whoever sends it has waited long enough for the orderly close.
#include <QObject>

#include <csignal>
#include <functional>
#include <iterator>

class QSocketNotifier;

class CSignalWatcher : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(int signal)>;

    static constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

    // Installs the handlers and unblocks the signals on the calling thread; `onSignal` runs
    // on the event loop for the first signal only. A signal that was ignored at start-up
    // (nohup) stays ignored. One watcher at a time.
    explicit CSignalWatcher(Handler onSignal);
    // Puts back the dispositions and this thread's signal mask found at construction.
    ~CSignalWatcher() override;
    CSignalWatcher(const CSignalWatcher&) = delete;
    CSignalWatcher& operator=(const CSignalWatcher&) = delete;

    // False when the pipe could not be made; the signals then keep their default action.
    bool IsWatching() const { return m_notifier != nullptr; }
    // The first signal that arrived, or 0.
    int Received() const { return m_received; }

private:
    void OnReadable();

    Handler m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_previous[std::size(kSignals)] = {};
    bool m_installed[std::size(kSignals)] = {};
    sigset_t m_previousMask = {};
    bool m_maskSaved = false;
    int m_received = 0;
};
