#pragma once
// A fake xdg-open first on PATH for the lifetime of the object: it records the target it
// was given and exits with the status last set (or is killed), so the real shell-open path
// runs. Held, it waits (at most 15 s) until released before it ends.
#include "helpers/ShellCommand.h"
#include "support/Sandbox.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qtest {

class CFakeXdgOpen {
public:
    CFakeXdgOpen()
    {
        const std::filesystem::path bin = m_dir.Path() / "bin";
        std::filesystem::create_directories(bin);
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\n"
               << "printf '%s\\n' \"$1\" >> '" << (m_dir.Path() / "opened").string() << "'\n"
               << "i=0; while [ -e '" << HoldPath().string()
               << "' ] && [ $i -lt 1500 ]; do sleep 0.01; i=$((i+1)); done\n"
               << "touch '" << (m_dir.Path() / "ended").string() << "'\n"
               << "s=$(cat '" << (m_dir.Path() / "status").string() << "')\n"
               << "if [ \"$s\" = killed ]; then kill -9 $$; fi\n"
               << "exit $s\n";
        script.close();
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        SetStatus(0);
        m_path = std::make_unique<ScopedEnv>("PATH", bin.string() + ":/usr/bin:/bin");
    }

    void SetStatus(int status) { m_dir.Write("status", std::to_string(status)); }
    // The opener dies of SIGKILL instead of exiting.
    void SetKilled() { m_dir.Write("status", "killed"); }
    void Hold()
    {
        std::filesystem::remove(m_dir.Path() / "ended");
        m_dir.Write("hold", "");
    }
    void Release() { std::filesystem::remove(HoldPath()); }
    // Whether an opener has got past its hold.
    bool Ended() const { return m_dir.Has("ended"); }
    // Every target opened so far, one a line.
    std::string Opened() const { return m_dir.Has("opened") ? m_dir.Read("opened") : std::string(); }

private:
    std::filesystem::path HoldPath() const { return m_dir.Path() / "hold"; }

    TempFolder m_dir;
    std::unique_ptr<ScopedEnv> m_path;
};

// Runs the event loop until `pred` holds or `timeout` passes; returns whether it holds.
inline bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QTimer wake; // so that waiting for events never outlasts the deadline
    wake.start(5);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Every way the fake opener can end and the reason a box must then give.
struct OpenerFailure {
    const char* name;
    int status; // -1: killed
    std::string reason;
};
inline std::vector<OpenerFailure> OpenerFailures()
{
    const std::string unknown = "Unknown error while executing shell command!";
    return {{"exit 1", 1, unknown},
            {"exit 2", 2, HELPERS::ShellErrorMessage(2)},
            {"exit 3", 3, HELPERS::ShellErrorMessage(31)},
            {"exit 4", 4, unknown},
            {"killed", -1, unknown}};
}

} // namespace qtest
