// Copy and Move of saved files: a name that is taken is replaced only when asked to.
#include "helpers/FileTransfer.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using HELPERS::TransferFile;
using HELPERS::TransferResult;

// Each row combines copy or move, a free or taken target name, and whether replacing is allowed.
// The row is then checked four ways: the returned result, whether the source is still there, what
// the target holds, and that the target folder holds nothing else.
TEST(FileTransfer, ReplacesATakenNameOnlyWhenAsked)
{
    struct Case {
        bool move;
        bool targetExists;
        bool replace;
        TransferResult result;
        bool sourceStays;
        std::string targetHolds;
    };
    // When the target is taken and replace is false, the result is Taken and nothing changes. The
    // source stays even for a move, and the target keeps "old".
    const Case cases[] = {
        {false, false, false, TransferResult::Done, true, "new"},
        {false, true, false, TransferResult::Taken, true, "old"},
        {false, true, true, TransferResult::Done, true, "new"},
        {true, false, false, TransferResult::Done, false, "new"},
        {true, true, false, TransferResult::Taken, true, "old"},
        {true, true, true, TransferResult::Done, false, "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.move ? "move" : "copy") + (c.targetExists ? " onto a file" : "") +
                     (c.replace ? " replacing" : ""));
        // Fresh folders on every pass, so files from one row cannot change the outcome of the
        // next.
        qtest::TempFolder from, to;
        const std::string source = from.Write("a.jpg", "new").string();
        if (c.targetExists)
            to.Write("a.jpg", "old");
        EXPECT_EQ(TransferFile(source, to.Dir() + "a.jpg", c.move, c.replace), c.result);
        EXPECT_EQ(from.Has("a.jpg"), c.sourceStays);
        EXPECT_EQ(to.Read("a.jpg"), c.targetHolds);
        // The target folder must hold only a.jpg. Any temporary file written beside the target and
        // left behind fails the row.
        EXPECT_EQ(qtest::FilesIn(to.Path()), std::vector<std::string>{"a.jpg"}) << "a temporary file was left";
    }
}

TEST(FileTransfer, ACopyKeepsThePermissionsAndFailsCleanly)
{
    qtest::TempFolder from, to;
    const std::string source = from.Write("x.bin", "data").string();
    ::chmod(source.c_str(), 0640);
    ASSERT_EQ(TransferFile(source, to.Dir() + "x.bin", false, false), TransferResult::Done);
    struct stat st {};
    ASSERT_EQ(::stat((to.Dir() + "x.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    EXPECT_EQ(TransferFile(from.Dir() + "missing", to.Dir() + "m.bin", false, false), TransferResult::Failed);
    // The target's parent folder does not exist, so even a move fails. The source must survive,
    // and nothing new may appear in the target folder.
    EXPECT_EQ(TransferFile(source, to.Dir() + "no/such/folder", true, false), TransferResult::Failed);
    EXPECT_TRUE(from.Has("x.bin"));
    EXPECT_EQ(qtest::FilesIn(to.Path()), std::vector<std::string>{"x.bin"});
}

// /dev/shm is a file system of its own on most machines: a move there copies and removes.
TEST(FileTransfer, AMoveToAnotherFileSystemCopiesThenRemoves)
{
    qtest::TempFolder from;
    struct stat here {
    }, there{};
    // Runs only when /dev/shm is on a different device (st_dev) than the temporary folder. On the
    // same device a move would be a plain rename, and the copy-and-remove path would go untested.
    if (::stat(from.Path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "no second file system to move to";
    const std::filesystem::path target =
        std::filesystem::path("/dev/shm") / ("quarrow-move-" + std::to_string(::getpid()));
    std::filesystem::create_directory(target);
    const std::string source = from.Write("m.jpg", "body").string();
    const std::string taken = (target / "t.jpg").string();
    qtest::TempFolder other;
    // A second source in its own folder, so the refused move below can be shown to leave it in
    // place.
    const std::string second = other.Write("t.jpg", "second").string();
    {
        std::FILE* f = std::fopen(taken.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("old", f);
        std::fclose(f);
    }
    EXPECT_EQ(TransferFile(source, (target / "m.jpg").string(), true, false), TransferResult::Done);
    EXPECT_FALSE(from.Has("m.jpg"));
    EXPECT_EQ(qtest::ReadFile(target / "m.jpg"), "body");
    // The taken name is refused across file systems too when replace is false. The old content
    // stays and the source is not removed.
    EXPECT_EQ(TransferFile(second, taken, true, false), TransferResult::Taken);
    EXPECT_EQ(qtest::ReadFile(taken), "old");
    EXPECT_TRUE(other.Has("t.jpg"));
    EXPECT_EQ(qtest::FilesIn(target), (std::vector<std::string>{"m.jpg", "t.jpg"}));
    // /dev/shm is outside any TempFolder, so the folder is removed by hand.
    std::filesystem::remove_all(target);
}

} // namespace
