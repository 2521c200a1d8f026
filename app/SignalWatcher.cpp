#include "app/SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// Shared with the handler, so plain file descriptors and a sig_atomic_t only.
int g_pipe[2] = {-1, -1};
volatile std::sig_atomic_t g_caught = 0;

extern "C" void OnSignal(int sig)
{
    if (g_caught) {
        // The second signal: end now, by that signal, as if none had been caught.
        std::signal(sig, SIG_DFL);
        std::raise(sig);
        return;
    }
    g_caught = sig;
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t written = write(g_pipe[1], &number, 1);
    errno = savedErrno;
}

} // namespace

CSignalWatcher::CSignalWatcher(Handler onSignal) : m_onSignal(std::move(onSignal))
{
    if (g_pipe[0] >= 0)
        return; // another watcher has the signals
    if (pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    g_caught = 0;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CSignalWatcher::OnReadable);

    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (const int sig : kSignals)
        sigaddset(&action.sa_mask, sig);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
        if (sigaction(kSignals[i], nullptr, &m_previous[i]) != 0 || m_previous[i].sa_handler == SIG_IGN)
            continue;
        m_installed[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
    // A parent that blocked these (a launcher, a script's harness) would leave them pending
    // for good, and `kill` would seem to do nothing: this thread takes them.
    sigset_t watched;
    sigemptyset(&watched);
    for (const int sig : kSignals)
        sigaddset(&watched, sig);
    m_maskSaved = pthread_sigmask(SIG_UNBLOCK, &watched, &m_previousMask) == 0;
}

CSignalWatcher::~CSignalWatcher()
{
    if (!m_notifier)
        return;
    for (std::size_t i = 0; i < std::size(kSignals); ++i)
        if (m_installed[i])
            sigaction(kSignals[i], &m_previous[i], nullptr);
    if (m_maskSaved)
        pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
    delete m_notifier;
    close(g_pipe[0]);
    close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
    g_caught = 0;
}

void CSignalWatcher::OnReadable()
{
    unsigned char number = 0;
    bool first = false;
    while (read(g_pipe[0], &number, 1) == 1) {
        if (m_received == 0) {
            m_received = number;
            first = true;
        }
    }
    if (first && m_onSignal)
        m_onSignal(m_received);
}
