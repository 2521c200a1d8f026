/*
 * Starts quarrow-browser-host as a child with two pipes, one on its standard input for requests
 * and one on its standard output for replies, and gives a test framed messages in and out. The
 * constructor starts the host; Send and SendMessage write to its input, and Reply reads one
 * length-prefixed reply under a deadline through ReadExactly. CloseInput gives the host end of
 * input. Exit reaps the host and sets the pid to -1, so the destructor, which closes every
 * descriptor and otherwise kills and reaps a host still running, does not signal that pid again.
 */
#include "HostSession.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qtest {

std::string Frame(const std::string& json)
{
    // The length is copied in the machine's own byte order, so "{}" gives 02 00 00 00 on a
    // little-endian machine, then the two characters.
    const auto length = static_cast<std::uint32_t>(json.size());
    std::string bytes(sizeof length, '\0');
    std::memcpy(bytes.data(), &length, sizeof length);
    return bytes + json;
}

HostSession::HostSession(const std::vector<std::string>& args, const std::string& workFolder)
{
    int toHost[2], fromHost[2];
    // O_CLOEXEC keeps our own pipe ends out of the host; the dup2 actions below give the host
    // fresh copies on 0 and 1 without that flag.
    if (::pipe2(toHost, O_CLOEXEC) != 0 || ::pipe2(fromHost, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toHost[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromHost[1], 1);
    if (!workFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workFolder.c_str());
    // Browsers leave descriptors of their own open in the host; so does this session, so
    // that a test sees whether the host hands them on.
    m_extra = ::open("/dev/zero", O_RDONLY);
    std::vector<std::string> store{QUARROW_BROWSER_HOST_PATH};
    store.insert(store.end(), args.begin(), args.end());
    // argv points into the strings in store, so store must outlive the spawn call.
    std::vector<char*> argv;
    for (std::string& a : store)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toHost[0]);
    ::close(fromHost[1]);
    m_in = toHost[1];
    m_out = fromHost[0];
    if (rc != 0)
        throw std::runtime_error(std::string("cannot start the host: ") + std::strerror(rc));
    // A host that stops reading must fail our writes, not end the test by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
}

HostSession::~HostSession()
{
    // Closing input first lets a host still reading see end of file before it is killed.
    CloseInput();
    if (m_out >= 0)
        ::close(m_out);
    if (m_extra >= 0)
        ::close(m_extra);
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
}

bool HostSession::Send(const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A short write resumes at `done`; with SIGPIPE ignored, a host that closed its input
        // makes write fail here instead of killing the test.
        const ssize_t n = ::write(m_in, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool HostSession::SendMessage(const std::string& json) { return Send(Frame(json)); }

void HostSession::CloseInput()
{
    // Safe to call twice: the second call finds -1 and closes nothing.
    if (m_in >= 0)
        ::close(m_in);
    m_in = -1;
}

bool HostSession::ReadExactly(char* data, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    std::size_t done = 0;
    while (done < size) {
        // The time left is recomputed on every pass, so several short reads together never outlast
        // the one deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_out, POLLIN, 0};
        // A poll that times out or fails loops back, and the deadline check above then ends the
        // wait.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        const ssize_t n = ::read(m_out, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the host closed its output before `size` bytes came.
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::string> HostSession::Reply(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::uint32_t length = 0;
    // Both reads share one deadline. Lengths above 1 MiB (1048576 bytes) are refused rather than
    // allocated.
    if (!ReadExactly(reinterpret_cast<char*>(&length), sizeof length, deadline) || length > (1u << 20))
        return std::nullopt;
    std::string body(length, '\0');
    if (!ReadExactly(body.data(), length, deadline))
        return std::nullopt;
    return body;
}

int HostSession::Exit(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        // WNOHANG lets this loop check the deadline every 5 ms instead of blocking.
        const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_pid = -1;
    // A host ended by a signal also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace qtest
