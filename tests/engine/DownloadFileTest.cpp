// The file side of a transfer on its own: temporary files, failing writes and the final
// move by save policy, without any HTTP.
#include "engine/DownloadFile.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A file counts as temporary when its name starts with TFR; rfind from position 0 can only match
// at the start.
std::vector<std::string> TempFiles(const qtest::TempFolder& folder)
{
    std::vector<std::string> found;
    for (const std::string& name : qtest::FilesIn(folder.Path()))
        if (name.rfind("TFR", 0) == 0)
            found.push_back(name);
    return found;
}

TEST(DownloadFile, WritesIntoATemporaryFileThatGoesAwayUnlessSaved)
{
    qtest::TempFolder folder;
    {
        CDownloadFile file;
        ASSERT_TRUE(file.Create(folder.Dir()));
        EXPECT_TRUE(file.Write("abc", 3));
        EXPECT_TRUE(file.Write("de", 2));
        EXPECT_EQ(file.BytesWritten(), 5);
        ASSERT_EQ(TempFiles(folder).size(), 1u);
        EXPECT_EQ(qtest::ReadFile(file.TempPath()), "abcde");
    } // dropped without saving
    EXPECT_TRUE(TempFiles(folder).empty());

    CDownloadFile discarded;
    ASSERT_TRUE(discarded.Create(folder.Dir()));
    discarded.Discard();
    EXPECT_FALSE(discarded.IsOpen());
    EXPECT_FALSE(discarded.Write("x", 1));
    EXPECT_TRUE(TempFiles(folder).empty());
}

TEST(DownloadFile, FolderThatCannotTakeAFileRefusesCreate)
{
    qtest::TempFolder folder;
    folder.Write("plain", "x");
    // A folder that does not exist and a path running through a regular file must both fail,
    // leaving nothing open.
    for (const std::string& bad : {folder.Dir() + "missing/", folder.Dir() + "plain/"}) {
        CDownloadFile file;
        EXPECT_FALSE(file.Create(bad)) << bad;
        EXPECT_FALSE(file.IsOpen());
    }
}

TEST(DownloadFile, WriteThatFailsPartWayDeletesTheTemporaryFile)
{
    qtest::TempFolder folder;
    CDownloadFile file;
    ASSERT_TRUE(file.Create(folder.Dir()));

    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // SIGXFSZ is ignored so that writing past the limit fails with EFBIG instead of killing the
    // test process.
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = old;
    lowered.rlim_cur = 4096; // as if the disk were full after 4 KiB
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    const std::string block(3000, 'b');
    // The first 3000 bytes fit under 4096; the second block would end at 6000, so it fails part
    // way.
    const bool first = file.Write(block.data(), block.size());
    const bool second = file.Write(block.data(), block.size());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    // The old limit and handler were put back right after the two writes, before the checks, so
    // the rest of the run is not limited.
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(TempFiles(folder).empty());
}

TEST(DownloadFile, SaveFollowsThePolicyAndNeverReplacesUnlessOverwrite)
{
    struct Case {
        FileSavePolicy policy;
        std::vector<std::string> existing;
        CDownloadFile::SaveResult result;
        std::string savedAs; // empty when nothing was saved
    };
    // Skip saves only when the name is free and otherwise reports SR_NAME_TAKEN, Overwrite
    // replaces, and Rename adds a number in parentheses before the extension, trying a(0) and then
    // a(1) when a(0).jpg is also taken.
    const Case cases[] = {
        {FSP_SKIP, {}, CDownloadFile::SR_SAVED, "a.jpg"},
        {FSP_SKIP, {"a.jpg"}, CDownloadFile::SR_NAME_TAKEN, ""},
        {FSP_OVERWRITE, {"a.jpg"}, CDownloadFile::SR_SAVED, "a.jpg"},
        {FSP_RENAME, {"a.jpg"}, CDownloadFile::SR_SAVED, "a(0).jpg"},
        {FSP_RENAME, {"a.jpg", "a(0).jpg"}, CDownloadFile::SR_SAVED, "a(1).jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.policy) + " with " + std::to_string(c.existing.size()) + " existing");
        qtest::TempFolder folder;
        for (const std::string& name : c.existing)
            folder.Write(name, "old");
        CDownloadFile file;
        ASSERT_TRUE(file.Create(folder.Dir()));
        ASSERT_TRUE(file.Write("new", 3));
        // name is both input and output: Save replaces it with the name it used, and path becomes
        // the folder plus that name.
        std::string name = "a.jpg";
        std::string path;
        EXPECT_EQ(file.Save(folder.Dir(), c.policy, name, path), c.result);
        if (!c.savedAs.empty()) {
            EXPECT_EQ(name, c.savedAs);
            EXPECT_EQ(path, folder.Dir() + c.savedAs);
            EXPECT_EQ(folder.Read(c.savedAs), "new");
        }
        // Every file that existed before, other than the one saved over, must still hold old.
        for (const std::string& old : c.existing) {
            if (old != c.savedAs) {
                EXPECT_EQ(folder.Read(old), "old") << old;
            }
        }
        // Discard is called whatever Save returned, and after it no temporary file may remain.
        file.Discard();
        EXPECT_TRUE(TempFiles(folder).empty());
    }
}

TEST(DownloadFile, SavedFileGetsTheUsersPermissionsNotThoseOfATemporaryFile)
{
    qtest::TempFolder folder;
    // umask can only be read by setting it, so it is set and put back at once; the saved file must
    // get 0666 minus the mask, for example 0644 for 022.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    CDownloadFile file;
    ASSERT_TRUE(file.Create(folder.Dir()));
    std::string name = "p.bin";
    std::string path;
    ASSERT_EQ(file.Save(folder.Dir(), FSP_RENAME, name, path), CDownloadFile::SR_SAVED);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    // The first Save used up the temporary file, so a second Save finds nothing open.
    EXPECT_EQ(file.Save(folder.Dir(), FSP_RENAME, name, path), CDownloadFile::SR_NOTHING_OPEN);
}

TEST(DownloadFile, MoveThatFailsLeavesNoTemporaryFile)
{
    qtest::TempFolder folder;
    CDownloadFile file;
    ASSERT_TRUE(file.Create(folder.Dir()));
    std::string name = "sub/x.jpg"; // its folder does not exist
    std::string path;
    // The move into the missing folder fails, and the temporary file must then be deleted, not
    // left behind.
    EXPECT_EQ(file.Save(folder.Dir(), FSP_OVERWRITE, name, path), CDownloadFile::SR_MOVE_FAILED);
    EXPECT_TRUE(TempFiles(folder).empty());
}

// Savers racing for one name, as two jobs into one folder do: every body must land under a
// name of its own (Rename), or the one file that got the name must stay whole (Skip).
TEST(DownloadFile, SaversRacingForOneNameNeverLoseOrReplaceABody)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20; // 80 bodies fit the 100 candidate names
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        qtest::TempFolder folder;
        std::atomic<int> next{0};
        const int wrong = qtest::RunAtOnce(kThreads, [&] {
            int failures = 0;
            for (int i = 0; i < kPerThread; ++i) {
                // The atomic counter gives every body its own text, so a replaced or lost body
                // shows as a missing value in the set below.
                const std::string body = "body " + std::to_string(next++);
                CDownloadFile file;
                if (!file.Create(folder.Dir()) || !file.Write(body.data(), body.size()))
                    return failures + 1;
                // The name is reset for each save because Save overwrites it with the name it
                // chose.
                std::string name = "a.jpg";
                std::string path;
                // A save counts as failed unless it reports SR_SAVED and the file at the returned
                // path holds this thread's own body.
                if (file.Save(folder.Dir(), FSP_RENAME, name, path) != CDownloadFile::SR_SAVED ||
                    qtest::ReadFile(path) != body)
                    ++failures;
            }
            return failures;
        });
        EXPECT_EQ(wrong, 0);
        std::set<std::string> bodies;
        const std::vector<std::string> names = qtest::FilesIn(folder.Path());
        for (const std::string& name : names)
            bodies.insert(folder.Read(name));
        // 80 files holding 80 different bodies means no save replaced another's file and none was
        // lost.
        EXPECT_EQ(names.size(), std::size_t{kThreads * kPerThread});
        EXPECT_EQ(bodies.size(), std::size_t{kThreads * kPerThread}) << "a body was replaced";
        EXPECT_TRUE(TempFiles(folder).empty());
    }

    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("skip round " + std::to_string(round));
        qtest::TempFolder folder;
        std::atomic<int> saved{0};
        std::atomic<int> next{0};
        std::string savedBody;
        std::mutex savedLock;
        // Each of the four threads saves once under s.jpg with Skip: exactly one may win, the rest
        // must get SR_NAME_TAKEN, and any other result is a failure.
        const int wrong = qtest::RunAtOnce(kThreads, [&] {
            const std::string body = "skip " + std::to_string(next++);
            CDownloadFile file;
            if (!file.Create(folder.Dir()) || !file.Write(body.data(), body.size()))
                return 1;
            std::string name = "s.jpg";
            std::string path;
            switch (file.Save(folder.Dir(), FSP_SKIP, name, path)) {
            case CDownloadFile::SR_SAVED: {
                ++saved;
                // savedBody is written on a worker thread and read by the test thread afterwards,
                // so the lock guards it.
                std::lock_guard<std::mutex> lock(savedLock);
                savedBody = body;
                return 0;
            }
            case CDownloadFile::SR_NAME_TAKEN: return 0;
            default: return 1;
            }
        });
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(saved.load(), 1);
        EXPECT_EQ(qtest::FilesIn(folder.Path()), std::vector<std::string>{"s.jpg"});
        // The one surviving file must hold the winner's body whole, not a body from a thread that
        // lost.
        EXPECT_EQ(folder.Read("s.jpg"), savedBody);
    }
}

} // namespace
