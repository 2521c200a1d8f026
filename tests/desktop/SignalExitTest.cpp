// The real desktop program asked to end by the system in the middle of a harvest: SIGTERM
// (kill, the session's end), SIGHUP (the terminal closed) and SIGINT (Ctrl+C) close the
// window as File > Exit does, so no temporary file stays and the settings are written.
#include "../cli/CliProcess.h"

#include "config/ConfigOptions.h"
#include "config/PersistSettings.h"
#include "support/Sandbox.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>

namespace qtest {
namespace {

namespace fs = std::filesystem;

int TemporaryFileCount(const fs::path& folder)
{
    int count = 0;
    for (const std::string& name : FilesIn(folder))
        count += name.rfind("TFR", 0) == 0;
    return count;
}

struct SignalCase {
    const char* name;
    int signal;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class SignalExitTest : public ::testing::TestWithParam<SignalCase> {
protected:
    SignalExitTest()
        : m_dataHome("XDG_DATA_HOME", m_home.Dir() + "data"), m_configHome("XDG_CONFIG_HOME", m_home.Dir() + "config"),
          m_platform("QT_QPA_PLATFORM", "offscreen")
    {}

    void SetUp() override
    {
        ConfigOptions options;
        options.SetDefaults();
        options.m_downloadFolder = m_downloads.Dir();
        options.m_bModified = true;
        options.Save(nullptr);

        // Every file sends a little and then holds, so the harvest is surely under way.
        std::string page = "<html><body>";
        for (int i = 0; i < 6; ++i) {
            const std::string name = "/slow" + std::to_string(i) + ".jpg";
            m_server.AddRoute(name, routes::StallMidBody(std::string(300000, 's'), 4000, "image/jpeg"));
            page += "<a href=\"" + name.substr(1) + "\">f</a>";
        }
        m_server.AddFile("/page.html", page + "</body></html>");
    }

    static std::string SettingsPath()
    {
        HELPERS::WinDirectory folder;
        GetAppDataFolder(folder);
        return folder.GetPath() + PersistSettings::kFileName;
    }

    TempFolder m_home;
    ScopedEnv m_dataHome;
    ScopedEnv m_configHome;
    ScopedEnv m_platform;
    TempFolder m_downloads;
    TestHttpServer m_server;
};

TEST_P(SignalExitTest, ClosesAsFileExitDoesAndExitsWith128PlusTheSignal)
{
    const std::string url = m_server.Url("/page.html");
    CliProcess program(QUARROW_PROGRAM, {"--url", url});
    // Start-up and the page on a loaded machine can take a while; the files then stall.
    ASSERT_TRUE(WaitFor([&] { return TemporaryFileCount(m_downloads.Path()) > 0; }, std::chrono::seconds(120)))
        << "the harvest never started";
    ASSERT_FALSE(fs::exists(SettingsPath())) << "nothing is written before the end";

    program.Signal(GetParam().signal);
    const CliOutcome outcome = program.Wait(std::chrono::seconds(120));
    ASSERT_FALSE(outcome.timedOut) << "the program did not end after the signal";
    EXPECT_EQ(outcome.termSignal, 0) << "ended by the signal instead of closing: " << outcome.err;
    EXPECT_EQ(outcome.exitCode, 128 + GetParam().signal) << outcome.err;
    EXPECT_EQ(TemporaryFileCount(m_downloads.Path()), 0) << "temporary files left behind";
    ASSERT_TRUE(fs::exists(SettingsPath()));
    EXPECT_NE(ReadFile(SettingsPath()).find(url), std::string::npos)
        << "the visited site is not remembered: " << ReadFile(SettingsPath());
}

INSTANTIATE_TEST_SUITE_P(Desktop, SignalExitTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM}, SignalCase{"SIGHUP", SIGHUP},
                                           SignalCase{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qtest
