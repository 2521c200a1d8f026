/*
 * Runs a program as a child with stdin from /dev/null and stdout and stderr sent to files in a
 * fresh folder under the sandbox root. The constructor forks and execs at once, and Signal reaches
 * the running child. Wait reaps the child under a deadline and reads both files. The destructor
 * kills a child that was never waited for and deletes the folder, so outcomes must be read before
 * the object goes away.
 */
#include "CliProcess.h"

#include "support/Sandbox.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <grp.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qtest {

namespace {

std::filesystem::path MakeOutputFolder()
{
    // mkdtemp overwrites the trailing XXXXXX inside the string's own buffer, so the returned
    // pattern is the path of the created folder.
    std::string pattern = (SandboxRoot() / "cli-run-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    return pattern;
}

} // namespace

CliProcess::CliProcess(const std::string& binary, const std::vector<std::string>& args, CliLaunch launch)
    : m_dir(MakeOutputFolder())
{
    const std::string outPath = (m_dir / "stdout").string();
    const std::string errPath = (m_dir / "stderr").string();
    // Argument strings and output paths are built before fork, so the child allocates nothing
    // before execv; argv[0] is the binary path and the list ends with the null pointer execv
    // needs.
    std::vector<std::string> argvStore;
    argvStore.push_back(binary);
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error("fork failed");
    if (m_pid == 0) {
        // The files are opened before any change of identity, so they are created as the parent's
        // user and the open descriptors keep working after setuid; exit code 126 reports a failed
        // open, and stdin from /dev/null keeps the child off the terminal.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // GoogleTest may run us with signals blocked or ignored; the child starts clean.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (const int sig : {SIGINT, SIGHUP, SIGTERM})
            ::signal(sig, SIG_DFL);
        if (launch.maxFileBytes > 0) {
            // Writes past the limit fail with EFBIG, as on a full disk, instead of a signal.
            ::signal(SIGXFSZ, SIG_IGN);
            // The current hard limit is read and kept and only the soft limit is lowered; if the
            // soft limit would exceed the hard one, setrlimit fails and the child exits 125.
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = launch.maxFileBytes;
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(125);
        }
        // Groups are dropped and the group id set before setuid, because after giving up root the
        // process may no longer change them.
        if (launch.uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(launch.uid) != 0 || ::setuid(launch.uid) != 0))
            ::_exit(125);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
}

CliProcess::~CliProcess()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

void CliProcess::Signal(int sig) const
{
    if (m_pid > 0)
        ::kill(m_pid, sig);
}

std::string CliProcess::OutSoFar() const { return ReadFile(m_dir / "stdout"); }

CliOutcome CliProcess::Wait(std::chrono::milliseconds timeout)
{
    CliOutcome outcome;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // waitpid with WNOHANG returns 0 while the child runs, so this polls every 5 ms until the
        // deadline; an interrupted call is simply retried.
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid)
            break;
        if (r < 0 && errno != EINTR)
            throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() > deadline) {
            outcome.timedOut = true;
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Marks the child as reaped, so Signal and the destructor never send a signal to a pid that
    // may since have been reused.
    m_pid = -1;
    // A timed-out child was killed above, so its SIGKILL shows in termSignal and exitCode is not
    // set from it.
    if (WIFEXITED(status) && !outcome.timedOut)
        outcome.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        outcome.termSignal = WTERMSIG(status);
    outcome.out = ReadFile(m_dir / "stdout");
    outcome.err = ReadFile(m_dir / "stderr");
    return outcome;
}

CliOutcome RunCli(const std::string& binary, const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                  CliLaunch launch)
{
    CliProcess process(binary, args, launch);
    return process.Wait(timeout);
}

} // namespace qtest
