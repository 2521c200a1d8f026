// SIGTERM, SIGHUP and SIGINT reach the program as a call on its event loop, never inside
// the handler; a second signal ends the process at once; an ignored signal stays ignored.
#include "app/SignalWatcher.h"

#include "support/Sandbox.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <vector>

namespace {

TEST(SignalWatcherTest, EachSignalArrivesOnTheEventLoopOnceAndTheOldActionComesBack)
{
    for (const int sig : CSignalWatcher::kSignals) {
        struct sigaction before = {};
        sigaction(sig, nullptr, &before);
        std::vector<int> seen;
        {
            CSignalWatcher watcher([&](int s) { seen.push_back(s); });
            ASSERT_TRUE(watcher.IsWatching());
            std::raise(sig);
            EXPECT_TRUE(seen.empty()) << "the handler itself must not call back";
            EXPECT_TRUE(qtest::WaitFor([&] {
                QCoreApplication::processEvents();
                return !seen.empty();
            }));
            EXPECT_EQ(seen, std::vector<int>{sig});
            EXPECT_EQ(watcher.Received(), sig);
        }
        struct sigaction after = {};
        sigaction(sig, nullptr, &after);
        EXPECT_EQ(after.sa_handler, before.sa_handler) << "signal " << sig;
    }
}

TEST(SignalWatcherTest, AnIgnoredSignalStaysIgnored)
{
    struct sigaction before = {};
    sigaction(SIGHUP, nullptr, &before);
    std::signal(SIGHUP, SIG_IGN); // as under nohup
    {
        int calls = 0;
        CSignalWatcher watcher([&](int) { ++calls; });
        std::raise(SIGHUP);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(watcher.Received(), 0);
    }
    sigaction(SIGHUP, &before, nullptr);
}

TEST(SignalWatcherTest, ASignalBlockedByTheParentStillArrives)
{
    sigset_t term, before;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, &before); // as inherited from a harness that blocks it
    {
        int calls = 0;
        CSignalWatcher watcher([&](int) { ++calls; });
        std::raise(SIGTERM);
        EXPECT_TRUE(qtest::WaitFor([&] {
            QCoreApplication::processEvents();
            return calls == 1;
        }));
    }
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, &before, &after);
    EXPECT_EQ(sigismember(&after, SIGTERM), 1) << "the mask found at construction comes back";
}

TEST(SignalWatcherDeathTest, ASecondSignalEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CSignalWatcher watcher([](int) {});
            std::raise(SIGTERM);
            std::raise(SIGINT);
            std::_Exit(0); // reached only if the second signal was caught as well
        },
        ::testing::KilledBySignal(SIGINT), "");
}

} // namespace
