#include "ui/ShellOpener.h"

#include "helpers/ShellCommand.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

struct CShellOpener::Child {
    pid_t pid = 0;
    int pidfd = -1;
    Done done;
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> poll;

    ~Child()
    {
        notifier.reset();
        if (pidfd >= 0)
            ::close(pidfd);
    }
};

CShellOpener::CShellOpener(QObject* parent) : QObject(parent) {}

CShellOpener::~CShellOpener()
{
    // Openers still running are left alone; reap the ones that ended meanwhile.
    for (const auto& child : m_children)
        ::waitpid(child->pid, nullptr, WNOHANG);
}

void CShellOpener::Open(const std::string& target, Done done)
{
    pid_t pid = 0;
    try {
        pid = HELPERS::StartShellCommand(target, "");
    } catch (const std::exception& e) {
        done(e.what());
        return;
    }

    auto child = std::make_unique<Child>();
    child->pid = pid;
    child->done = std::move(done);
    Child* raw = child.get();
    child->pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (child->pidfd >= 0) {
        child->notifier = std::make_unique<QSocketNotifier>(child->pidfd, QSocketNotifier::Read);
        connect(child->notifier.get(), &QSocketNotifier::activated, this, [this, raw] { Reap(raw); });
    } else {
        // A kernel without pidfds: look for the end a few times a second instead.
        child->poll = std::make_unique<QTimer>();
        child->poll->setInterval(50);
        connect(child->poll.get(), &QTimer::timeout, this, [this, raw] { Reap(raw); });
        child->poll->start();
    }
    m_children.push_back(std::move(child));
}

void CShellOpener::Reap(Child* child)
{
    int status = 0;
    const pid_t waited = ::waitpid(child->pid, &status, WNOHANG);
    if (waited == 0 || (waited < 0 && errno == EINTR))
        return; // still running
    const std::intptr_t code = waited < 0 ? -1 : HELPERS::ShellCodeFromWaitStatus(status);

    const auto it = std::find_if(m_children.begin(), m_children.end(),
                                 [child](const std::unique_ptr<Child>& c) { return c.get() == child; });
    if (it == m_children.end())
        return;
    // Off the list before the report, which may open a box and run a nested event loop.
    std::unique_ptr<Child> ended = std::move(*it);
    m_children.erase(it);
    // Reap runs inside their signal: they go once it has returned.
    if (ended->notifier) {
        ended->notifier->setEnabled(false);
        ended->notifier.release()->deleteLater();
    }
    if (ended->poll) {
        ended->poll->stop();
        ended->poll.release()->deleteLater();
    }
    const Done done = std::move(ended->done);
    ended.reset();
    done(code > 32 ? std::string() : std::string(HELPERS::ShellErrorMessage(code)));
}
