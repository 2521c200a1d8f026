/*
 * Tests the path, file, byte-form, shell, registry-store and user-folder helpers. Each test builds
 * its own files in TempFolders and sets environment variables through qtest::ScopedEnv, so results
 * come from those fixtures rather than the machine. Most tests are tables of inputs with exact
 * expected strings, and ThrownText turns a WException into its message so that error texts compare
 * as plain values. The fixtures FakeXdgOpen and RegistryStore set PATH or the XDG config variables
 * in SetUp, before any test body calls helpers that read them. MemoryStream stands in for
 * IByteStream so that saved bytes can be inspected and failing writes simulated.
 */
#include "helpers/FileText.h"
#include "helpers/PathHelpers.h"
#include "helpers/Registry.h"
#include "helpers/ShellCommand.h"
#include "helpers/UserFolders.h"
#include "helpers/WException.h"
#include "helpers/WinDirectory.h"
#include "support/Sandbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace HELPERS;
namespace fs = std::filesystem;

namespace {

// Runs f and returns the message of any WException it throws, or "<nothing thrown>" if it returns
// normally. Exceptions of other types are not caught and reach the test framework.
template <typename F>
std::string ThrownText(F&& f)
{
    try {
        f();
    } catch (const WException& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

// ---- paths ----------------------------------------------------------------------------

TEST(PathHelpers, JoinsFolderAndFileWithOneSeparator)
{
    struct Case {
        const char* file;
        const char* folder;
        const char* expected;
    };
    // A folder with a trailing separator gets no second one. An empty file name yields the folder
    // plus a separator ("/d/"), and the root "/" joins to "/x.jpg".
    for (const Case& c : std::vector<Case>{
             {"x.jpg", "/d", "/d/x.jpg"}, {"x.jpg", "/d/", "/d/x.jpg"}, {"", "/d", "/d/"}, {"x.jpg", "/", "/x.jpg"}}) {
        EXPECT_EQ(GetFullFilePath(c.file, c.folder), c.expected) << c.file << " in " << c.folder;
    }
    // An empty folder throws. FileExists throws the very same message, so it reaches
    // GetFullFilePath with its arguments.
    EXPECT_EQ(ThrownText([] { GetFullFilePath("x.jpg", ""); }), "Invalid foldername passed into GetFullFilePath");
    EXPECT_EQ(ThrownText([] { FileExists("x.jpg", ""); }), "Invalid foldername passed into GetFullFilePath");
}

TEST(PathHelpers, DirectoryPathAlwaysEndsInSeparator)
{
    struct Case {
        const char* rel;
        const char* prepend;
        const char* expected;
    };
    // An empty relative path still gets a separator after the prepended one. That gives "/d//"
    // both with and without the trailing slash, and the table pins that exact output.
    for (const Case& c : std::vector<Case>{{"sub", "/d", "/d/sub/"},
                                           {"sub", "/d/", "/d/sub/"},
                                           {"sub/", "/d", "/d/sub/"},
                                           {"", "/d", "/d//"},
                                           {"", "/d/", "/d//"}}) {
        EXPECT_EQ(GetFullDirectoryPath(c.rel, c.prepend).GetPath(), c.expected)
            << '"' << c.rel << "\" under " << c.prepend;
    }
    EXPECT_EQ(ThrownText([] { GetFullDirectoryPath("sub", ""); }),
              "Invalid fullPrependPath passed into GetFullDirectoryPath");
}

TEST(PathHelpers, SplitsNameAtLastDot)
{
    struct Case {
        const char* name;
        const char* base;
        const char* ext;
    };
    // The split is at the last dot, except that a dot at the start or the end gives no extension.
    // ".profile" and "name." stay whole as the base, while "..x" splits into "." and ".x".
    for (const Case& c : std::vector<Case>{{"a.jpg", "a", ".jpg"},
                                           {"a.tar.gz", "a.tar", ".gz"},
                                           {".profile", ".profile", ""},
                                           {"name.", "name.", ""},
                                           {"README", "README", ""},
                                           {"..x", ".", ".x"},
                                           {"", "", ""}}) {
        // Both outputs start as "junk", so a case where SplitFileName left one unassigned would
        // show.
        std::string base = "junk", ext = "junk";
        SplitFileName(c.name, base, ext);
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(ext, c.ext) << c.name;
        EXPECT_EQ(GetFileExtension(c.name), c.ext) << c.name;
    }
}

// ---- unique names ---------------------------------------------------------------------

TEST(MakeUniqueFileName, TriesNameThenNumberedCandidatesInOrder)
{
    qtest::TempFolder dir;
    struct Case {
        std::vector<std::string> existing;
        std::string name;
        bool ok;
        std::string expected;
    };
    // Candidates insert "(n)" before the last extension and count up from 0, taking the first free
    // one. "a.tar.gz" becomes "a.tar(0).gz". A gap is reused: with a(1) taken, a(0) is returned.
    // An empty name fails and stays empty.
    std::vector<Case> cases{
        {{}, "a.jpg", true, "a.jpg"},
        {{"a.jpg"}, "a.jpg", true, "a(0).jpg"},
        {{"a.jpg", "a(0).jpg"}, "a.jpg", true, "a(1).jpg"},
        {{"a.jpg", "a(1).jpg"}, "a.jpg", true, "a(0).jpg"},
        {{"README"}, "README", true, "README(0)"},
        {{"a.tar.gz"}, "a.tar.gz", true, "a.tar(0).gz"},
        {{}, "", false, ""},
    };
    for (const Case& c : cases) {
        // One TempFolder serves every row, so it is emptied before each row writes its existing
        // files.
        for (const auto& f : fs::directory_iterator(dir.Path()))
            fs::remove(f.path());
        for (const auto& e : c.existing)
            dir.Write(e, "x");
        std::string name = c.name;
        EXPECT_EQ(MakeUniqueFileName(name, dir.Dir()), c.ok) << c.name;
        EXPECT_EQ(name, c.expected) << c.name;
    }
}

TEST(MakeUniqueFileName, GivesUpAfterHundredCandidates)
{
    qtest::TempFolder dir;
    dir.Write("a.jpg", "x");
    // a.jpg plus a(0) through a(97) are 99 taken names, so the first free candidate is a(98).
    for (int i = 0; i <= 97; ++i)
        dir.Write("a(" + std::to_string(i) + ").jpg", "x");

    std::string name = "a.jpg";
    EXPECT_TRUE(MakeUniqueFileName(name, dir.Dir()));
    EXPECT_EQ(name, "a(98).jpg");

    // Now the name and all of a(0) through a(98) are taken, which makes 100 tried candidates, so
    // the call returns false.
    dir.Write("a(98).jpg", "x");
    name = "a.jpg";
    EXPECT_FALSE(MakeUniqueFileName(name, dir.Dir()));
    // The last candidate is formed but never tested, even though it is free.
    EXPECT_EQ(name, "a(99).jpg");
    EXPECT_FALSE(dir.Has("a(99).jpg"));
}

TEST(FileExists, IsAnExactTestWithoutWildcards)
{
    qtest::TempFolder dir;
    dir.Write("a.jpg", "x");
    // A symbolic link whose target does not exist.
    fs::create_symlink(dir.Path() / "missing-target", dir.Path() / "dangling");
    EXPECT_TRUE(FileExists("a.jpg", dir.Dir()));
    // Wildcard characters are taken literally. "*.jpg" and "a?jpg" name no existing file, even
    // though a.jpg would match them as patterns.
    EXPECT_FALSE(FileExists("*.jpg", dir.Dir()));
    EXPECT_FALSE(FileExists("a?jpg", dir.Dir()));
    EXPECT_FALSE(FileExists("b.jpg", dir.Dir()));
    // A dangling link still occupies the name.
    EXPECT_TRUE(FileExists("dangling", dir.Dir()));
}

// ---- WinDirectory byte form -----------------------------------------------------------

class MemoryStream : public IByteStream {
public:
    // Holds everything written, and is also the source for Read.
    std::vector<unsigned char> bytes;
    // The read cursor, independent of writes. A stream just filled by Save is therefore read from
    // its start.
    std::size_t pos = 0;
    // Total byte count that writes may reach. The default of SIZE_MAX never limits.
    std::size_t writeLimit = SIZE_MAX;

    bool Read(void* buffer, std::size_t count) override
    {
        // Compares the remaining bytes rather than pos plus count, so a huge count cannot wrap
        // around. A short read consumes nothing and fails.
        if (bytes.size() - pos < count)
            return false;
        std::memcpy(buffer, bytes.data() + pos, count);
        pos += count;
        return true;
    }
    bool Write(const void* buffer, std::size_t count) override
    {
        // A write that would pass the limit is refused whole, with nothing appended. The caller
        // thus sees failure at exactly that write.
        if (bytes.size() + count > writeLimit)
            return false;
        const auto* p = static_cast<const unsigned char*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return true;
    }
    // Writes the 32-bit length in host byte order, the layout the Save test reads back with
    // memcpy.
    void PutLength(std::uint32_t n) { Write(&n, sizeof n); }
};

TEST(WinDirectory, SavesLengthThenBytesAndLoadsThemBack)
{
    MemoryStream s;
    WinDirectory dir("/home/u/Quarrow Downloads/");
    ASSERT_TRUE(dir.Save(s));
    // The saved form is a 4-byte length followed by the path bytes, with no terminator.
    ASSERT_EQ(s.bytes.size(), 4 + dir.GetPath().size());
    std::uint32_t len = 0;
    std::memcpy(&len, s.bytes.data(), 4);
    EXPECT_EQ(len, dir.GetPath().size());
    EXPECT_EQ(std::string(s.bytes.begin() + 4, s.bytes.end()), dir.GetPath());

    // Loading into an object holding a different path shows that Load replaces it. The stream is
    // read from position 0, where Save's bytes start.
    WinDirectory back("/old/");
    ASSERT_TRUE(back.Load(s));
    EXPECT_EQ(back, dir);
}

TEST(WinDirectory, LoadRefusesTooLongOrShortInput)
{
    struct Case {
        const char* what;
        std::uint32_t announced;
        std::size_t supplied;
        bool ok;
        std::string expected;
    };
    const std::string old = "/old/";
    // 260 bytes is accepted and 261 is refused. A body shorter than its announced length fails. On
    // every failure the previous path "/old/" must remain.
    for (const Case& c : std::vector<Case>{
             {"empty", 0, 0, true, ""},
             {"at the limit", 260, 260, true, std::string(260, 'p')},
             {"one past the limit", 261, 261, false, old},
             {"truncated body", 10, 4, false, old},
         }) {
        MemoryStream s;
        s.PutLength(c.announced);
        // Appends c.supplied bytes of 'p' after the length, possibly fewer than announced.
        s.bytes.insert(s.bytes.end(), c.supplied, 'p');
        WinDirectory dir(old);
        EXPECT_EQ(dir.Load(s), c.ok) << c.what;
        EXPECT_EQ(dir.GetPath(), c.expected) << c.what;
    }
    // A stream with no bytes fails while reading the length itself.
    MemoryStream none;
    WinDirectory dir(old);
    EXPECT_FALSE(dir.Load(none));
    EXPECT_EQ(dir.GetPath(), old);
}

TEST(WinDirectory, SaveStopsAtFailedWrite)
{
    MemoryStream s;
    // The 4-byte length fits within 6, but the 13-byte path does not, so Save fails on the second
    // write.
    s.writeLimit = 6;
    EXPECT_FALSE(WinDirectory("/a/long/path/").Save(s));
    MemoryStream full;
    // A limit of 2 makes the length write itself fail.
    full.writeLimit = 2;
    EXPECT_FALSE(WinDirectory("/a/").Save(full));
    MemoryStream ok;
    // An empty path needs only the 4-byte length, which exactly fills the limit.
    ok.writeLimit = 4;
    EXPECT_TRUE(WinDirectory("").Save(ok));
}

// ---- shell execution ------------------------------------------------------------------

// Puts a fake xdg-open first on PATH that records its arguments and working folder and
// exits with the status held in a file (a negative status: it kills itself instead). With
// a "hold" file present it waits until the file is removed.
class FakeXdgOpen : public ::testing::Test {
protected:
    // The script records its working folder and one argument per line into files under dir. It
    // then waits while "hold" exists, reads its exit status from the "status" file, and kills
    // itself with SIGKILL when that status is negative.
    void SetUp() override
    {
        const auto bin = dir.Path() / "bin";
        fs::create_directories(bin);
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\n"
               << "pwd > '" << (dir.Path() / "cwd").string() << "'\n"
               << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << (dir.Path() / "args").string() << "'\n"
               << "while [ -e '" << (dir.Path() / "hold").string() << "' ]; do sleep 0.01; done\n"
               << "s=$(cat '" << (dir.Path() / "status").string() << "')\n"
               << "if [ \"$s\" -lt 0 ]; then kill -9 $$; fi\n"
               << "exit $s\n";
        script.close();
        // Without execute permission the script could not be run as xdg-open.
        fs::permissions(bin / "xdg-open", fs::perms::owner_all);
        // The fake's folder comes first on PATH, so it shadows any xdg-open in /usr/bin or /bin.
        path = std::make_unique<qtest::ScopedEnv>("PATH", bin.string() + ":/usr/bin:/bin");
    }
    // The script reads the status file on every run, so calling this before each call sets that
    // call's outcome.
    void SetStatus(int s) { dir.Write("status", std::to_string(s)); }

    qtest::TempFolder dir;
    std::unique_ptr<qtest::ScopedEnv> path;
};

TEST_F(FakeXdgOpen, MapsExitStatusToPlatformCodeAndMessage)
{
    struct Case {
        int status;
        const char* message; // null: success
    };
    // Exit status 2 and 3 have their own messages. Any other failing status, and death by a
    // signal, give the generic message.
    for (const Case& c : std::vector<Case>{
             {0, nullptr},
             {2, "The specified file was not found"},
             {3, "There is no application associated with the given file name extension. This "
                 "error will also be returned if you attempt to print a file that is not printable"},
             {1, "Unknown error while executing shell command!"},
             {4, "Unknown error while executing shell command!"},
             {-1, "Unknown error while executing shell command!"}, // killed
         }) {
        SetStatus(c.status);
        if (!c.message) {
            // Success is a return value above 32. Values of 32 or below are the error codes that
            // ShellErrorMessage translates.
            EXPECT_GT(ExecuteShellCommand(nullptr, "open", "/tmp/x.jpg", "", "", 1), 32);
        } else {
            // The lambda captures nothing; the outcome comes from the status file written just
            // before.
            EXPECT_EQ(ThrownText([] { ExecuteShellCommand(nullptr, "open", "/tmp/x.jpg", "", "", 1); }), c.message)
                << "status " << c.status;
        }
    }
}

TEST_F(FakeXdgOpen, FailureIsCaughtAsAStandardException)
{
    SetStatus(4);
    // Caught as std::exception, so the thrown type must derive from it. ADD_FAILURE runs only if
    // the call returned.
    try {
        ExecuteShellCommand(nullptr, "open", "/tmp/x.jpg", "", "", 1);
        ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unknown error while executing shell command!");
    }
}

TEST_F(FakeXdgOpen, StartReturnsWhileTheOpenerRunsAndItsStatusIsJudgedLater)
{
    struct Case {
        int status;
        std::intptr_t code;
    };
    // Exit status maps to code: 0 gives kShellSuccess, 2 gives 2, 3 gives 31, and 1, 4 and death
    // by signal give -1.
    for (const Case& c : std::vector<Case>{{0, kShellSuccess}, {1, -1}, {2, 2}, {3, 31}, {4, -1}, {-1, -1}}) {
        SetStatus(c.status);
        // The hold file keeps the opener running. The non-blocking waitpid must then find it alive
        // (0), which shows that StartShellCommand returned without waiting.
        dir.Write("hold", "");
        const pid_t pid = StartShellCommand("/tmp/x.jpg", "");
        ASSERT_GT(pid, 0);
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "still held, status " << c.status;
        fs::remove(dir.Path() / "hold");
        // Once the hold is removed, a blocking wait collects the child. Its raw wait status is
        // what ShellCodeFromWaitStatus translates.
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_EQ(ShellCodeFromWaitStatus(status), c.code) << "status " << c.status;
    }
}

TEST_F(FakeXdgOpen, PassesTheTargetAsOneArgumentWithoutAShell)
{
    SetStatus(0);
    // Holds a space and the characters ; $( ) | ` &. Passed through a shell, the $(touch pwned)
    // part would create "pwned" in the working folder, which is dir.
    const std::string target = "http://h/a b;$(touch pwned)|`x`&y.jpg";
    ExecuteShellCommand(nullptr, "open", target, "", dir.Dir(), 1);
    EXPECT_EQ(dir.Read("args"), target + "\n");
    // The fifth argument becomes the opener's working folder. pwd prints it without a trailing
    // separator.
    EXPECT_EQ(dir.Read("cwd"), dir.Path().string() + "\n");
    EXPECT_FALSE(dir.Has("pwned"));
}

TEST(ShellErrorMessage, KeepsThePlatformTable)
{
    // A code the table does not hold falls back to the generic message. Codes that are listed must
    // match their text exactly.
    EXPECT_STREQ(ShellErrorMessage(42), "Unknown error while executing shell command!");
    EXPECT_STREQ(ShellErrorMessage(0), "The operating system is out of memory or resources");
    EXPECT_STREQ(ShellErrorMessage(32), "The specified dynamic-link library (DLL) was not found");
    EXPECT_STREQ(ShellErrorMessage(11),
                 "The .exe file is invalid (non-Microsoft Win32\xC2\xAE .exe or error in .exe image)");
}

TEST(ShellCommand, MissingXdgOpenIsAnError)
{
    qtest::TempFolder empty;
    // PATH names only an empty folder, so xdg-open cannot be found. Both entry points must then
    // throw the generic message.
    qtest::ScopedEnv path("PATH", empty.Path().string());
    EXPECT_EQ(ThrownText([] { ExecuteShellCommand(nullptr, "open", "/tmp/x", "", "", 1); }),
              "Unknown error while executing shell command!");
    EXPECT_EQ(ThrownText([] { StartShellCommand("/tmp/x", ""); }), "Unknown error while executing shell command!");
}

// ---- file text ------------------------------------------------------------------------

// Settings and stores are read whole: only regular files, and only up to a size far above
// any real one, so that a FIFO cannot block the start and /dev/zero cannot fill memory.
TEST(FileText, ReadsOnlyRegularFilesUpToTheCap)
{
    qtest::TempFolder dir;
    dir.Write("ten", "0123456789");
    fs::create_symlink(dir.Path() / "ten", dir.Path() / "link");
    // Alongside the 10-byte file, a link to it, a FIFO, a link to /dev/zero and a folder cover the
    // kinds of path the reader must refuse or follow.
    ASSERT_EQ(::mkfifo((dir.Path() / "fifo").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.Path() / "zero");
    fs::create_directory(dir.Path() / "folder");
    struct Case {
        const char* name;
        std::size_t cap;
        FileTextResult result;
        const char* text;
    };
    // The cap is inclusive: 10 bytes read with cap 10 but not with cap 9. A link is followed to a
    // regular file but not to a device. Only a path that does not exist is Missing; one below a
    // regular file is Unusable.
    const Case cases[] = {
        {"ten", 10, FileTextResult::Read, "0123456789"},   {"ten", 9, FileTextResult::Unusable, ""},
        {"link", 100, FileTextResult::Read, "0123456789"}, {"fifo", 100, FileTextResult::Unusable, ""},
        {"zero", 100, FileTextResult::Unusable, ""},       {"folder", 100, FileTextResult::Unusable, ""},
        {"missing", 100, FileTextResult::Missing, ""},     {"ten/below-a-file", 100, FileTextResult::Unusable, ""},
    };
    for (const auto& c : cases) {
        // Starts as "stale", so each row shows the text is emptied on every result other than
        // Read.
        std::string text = "stale";
        EXPECT_EQ(ReadFileText((dir.Path() / c.name).string(), text, c.cap), c.result) << c.name << " " << c.cap;
        EXPECT_EQ(text, c.text) << c.name << " " << c.cap;
    }
}

// ---- registry store -------------------------------------------------------------------

class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // XDG_CONFIG_HOME becomes the current-user root. The first entry of XDG_CONFIG_DIRS
        // becomes the machine root, and /etc/xdg after it is not used.
        config = std::make_unique<qtest::ScopedEnv>("XDG_CONFIG_HOME", (dir.Path() / "user").string());
        dirs = std::make_unique<qtest::ScopedEnv>("XDG_CONFIG_DIRS", (dir.Path() / "machine").string() + ":/etc/xdg");
    }
    void WriteStore(const std::string& root, const std::string& text)
    {
        // The store is registry.ini inside a subfolder of the chosen root.
        fs::create_directories(dir.Path() / root / "Orlendi");
        std::ofstream(dir.Path() / root / "Orlendi" / "registry.ini") << text;
    }

    qtest::TempFolder dir;
    std::unique_ptr<qtest::ScopedEnv> config, dirs;
};

TEST_F(RegistryStore, RootsLiveInTheXdgFolders)
{
    EXPECT_EQ(RegistryFilePath(HKEY_CURRENT_USER), (dir.Path() / "user/Orlendi/registry.ini").string());
    EXPECT_EQ(RegistryFilePath(HKEY_LOCAL_MACHINE), (dir.Path() / "machine/Orlendi/registry.ini").string());
}

TEST_F(RegistryStore, CurrentUserIsReadBeforeLocalMachine)
{
    // The user store has a comment line, a lowercase section and name, and spaces around '='. It
    // still overrides the machine value, so matching ignores case and surrounding spaces.
    // HelpFilePath exists only in the machine store, so the lookup falls through to it.
    WriteStore("machine", "[Software\\Orlendi\\Quarrow]\nProgramPath=/usr/bin/quarrow\n"
                          "HelpFilePath=/usr/share/doc/quarrow/index.html\n");
    WriteStore("user", "; user overrides\n[software\\orlendi\\quarrow]\nprogrampath = /home/u/bin/quarrow\n");

    EXPECT_EQ(ReadRegistryString("Software\\Orlendi\\Quarrow\\ProgramPath"), "/home/u/bin/quarrow");
    EXPECT_EQ(ReadRegistryString("Software\\Orlendi\\Quarrow\\HelpFilePath"), "/usr/share/doc/quarrow/index.html");
    EXPECT_EQ(ReadRegistryString("Software\\Orlendi\\Quarrow\\Missing"), "");

    // Bound to the machine root, this reads only that store and ignores the user override.
    registry_string machine("Software\\Orlendi\\Quarrow\\ProgramPath", HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(machine.exists());
    EXPECT_EQ(machine.get_value(), "/usr/bin/quarrow");
}

TEST_F(RegistryStore, MissingStoresKeysAndValuesReadAsAbsent)
{
    registry_string noStore("Software\\Orlendi\\Quarrow\\ProgramPath", HKEY_CURRENT_USER);
    EXPECT_FALSE(noStore.exists());
    EXPECT_EQ(noStore.get_value(), "");
    // Opening for reading does not create a missing store.
    EXPECT_FALSE(noStore.open(false));

    // A line without '=' and an unterminated section header are tolerated. The other section still
    // reads, and the requested key stays absent.
    WriteStore("user", "[Software\\Other]\nProgramPath=/x\nbroken line without equals\n[unterminated\n");
    EXPECT_FALSE(noStore.exists());
    EXPECT_EQ(noStore.get_value(), "");
    registry_string other("Software\\Other\\ProgramPath", HKEY_CURRENT_USER);
    EXPECT_EQ(other.get_value(), "/x");
}

TEST_F(RegistryStore, WriteAccessCreatesKeyAndValuesKeepOtherKeys)
{
    WriteStore("user", "[Software\\Other]\nA=1\n");
    registry_string value("Software\\Orlendi\\Quarrow\\ProgramPath", HKEY_CURRENT_USER);
    // Opening for writing succeeds, but exists() is about the value, which has not been set yet.
    EXPECT_TRUE(value.open(true));
    value.close();
    EXPECT_FALSE(value.exists());
    ASSERT_TRUE(value.set_value("/opt/quarrow/bin/quarrow"));
    EXPECT_EQ(value.get_value(), "/opt/quarrow/bin/quarrow");
    ASSERT_TRUE(value.set_value("/usr/local/bin/quarrow"));
    EXPECT_EQ(value.get_value(), "/usr/local/bin/quarrow");
    // Rewriting the store keeps the unrelated section and its value.
    EXPECT_EQ(registry_string("Software\\Other\\A", HKEY_CURRENT_USER).get_value(), "1");
    // A value holding a newline is refused, since each value is stored on one line.
    EXPECT_FALSE(value.set_value("two\nlines"));
    ASSERT_TRUE(value.remove_value());
    EXPECT_FALSE(value.exists());
}

// What uninstall does once its values are gone: the emptied key goes, then the store and
// its folder when nothing else is left; another program's key and files stay.
TEST_F(RegistryStore, EmptyKeyIsRemovedAndThenTheStoreWhenNothingIsLeft)
{
    const std::string key = "Software\\Orlendi\\Quarrow";
    const fs::path store = dir.Path() / "user/Orlendi/registry.ini";
    WriteStore("user", "[Software\\Other]\nA=1\n\n[Software\\Orlendi\\Quarrow]\nProgramPath=/x\n");
    // Returns true here even though the key keeps its value and stays.
    EXPECT_TRUE(RemoveEmptyRegistryKey(key, HKEY_CURRENT_USER));
    EXPECT_EQ(registry_string(key + "\\ProgramPath", HKEY_CURRENT_USER).get_value(), "/x") << "a key with values stays";

    ASSERT_TRUE(registry_string(key + "\\ProgramPath", HKEY_CURRENT_USER).remove_value());
    EXPECT_TRUE(RemoveEmptyRegistryKey(key, HKEY_CURRENT_USER));
    // The emptied section is dropped, and the other section is kept byte for byte, blank line
    // included.
    EXPECT_EQ(qtest::ReadFile(store), "[Software\\Other]\nA=1\n\n");

    ASSERT_TRUE(registry_string("Software\\Other\\A", HKEY_CURRENT_USER).remove_value());
    std::ofstream(dir.Path() / "user/Orlendi/notes.txt") << "kept";
    // The key name matches regardless of case. Removing the last section deletes the store file,
    // but the folder stays because notes.txt is still in it.
    EXPECT_TRUE(RemoveEmptyRegistryKey("software\\other", HKEY_CURRENT_USER));
    EXPECT_FALSE(fs::exists(store));
    EXPECT_TRUE(fs::exists(dir.Path() / "user/Orlendi/notes.txt")) << "a folder holding more stays";

    fs::remove(dir.Path() / "user/Orlendi/notes.txt");
    // A store holding only an empty section: key, store file and folder all go.
    WriteStore("user", "[Software\\Orlendi\\Quarrow]\n");
    EXPECT_TRUE(RemoveEmptyRegistryKey(key, HKEY_CURRENT_USER));
    EXPECT_FALSE(fs::exists(dir.Path() / "user/Orlendi"));
    EXPECT_TRUE(RemoveEmptyRegistryKey(key, HKEY_CURRENT_USER)) << "a missing store has nothing to remove";
}

// Two threads (the desktop program's and a helper's) writing the store at once: every
// write succeeds, and the store stays a whole, parsable file holding both values.
TEST_F(RegistryStore, TwoThreadsWritingAtOnceKeepTheStoreWhole)
{
    constexpr int kRounds = 200;
    // Returns a function capturing the value name, so each thread writes through its own
    // registry_string.
    auto writer = [](const std::string& name) {
        return [name] {
            registry_string value("Software\\Orlendi\\Quarrow\\" + name, HKEY_CURRENT_USER);
            int failures = 0;
            for (int i = 0; i < kRounds; ++i)
                if (!value.set_value(name + "-" + std::to_string(i)))
                    ++failures;
            return failures;
        };
    };
    int failuresA = -1, failuresB = -1;
    std::thread a([&] { failuresA = writer("A")(); });
    std::thread b([&] { failuresB = writer("B")(); });
    a.join();
    b.join();
    EXPECT_EQ(failuresA, 0);
    EXPECT_EQ(failuresB, 0);
    // Each value must be its writer's last round, so no write was lost to the other thread
    // rewriting the store at the same moment.
    EXPECT_EQ(ReadRegistryString("Software\\Orlendi\\Quarrow\\A"), "A-" + std::to_string(kRounds - 1));
    EXPECT_EQ(ReadRegistryString("Software\\Orlendi\\Quarrow\\B"), "B-" + std::to_string(kRounds - 1));
    // Nothing but the store may remain, for example a temporary file left by a write.
    EXPECT_EQ(qtest::FilesIn(dir.Path() / "user/Orlendi"), std::vector<std::string>{"registry.ini"});
}

// ---- user folders ---------------------------------------------------------------------

TEST(UserFolders, FollowXdgVariablesAndUserDirs)
{
    qtest::TempFolder dir;
    const std::string home = dir.Path().string();
    qtest::ScopedEnv h("HOME", home);
    // A relative XDG_DATA_HOME is ignored in favour of ~/.local/share. A trailing slash on
    // XDG_CONFIG_HOME is removed. Without user-dirs.dirs, documents is ~/Documents.
    qtest::ScopedEnv data("XDG_DATA_HOME", "relative/ignored");
    qtest::ScopedEnv config("XDG_CONFIG_HOME", home + "/cfg/");
    EXPECT_EQ(GetUserDataFolder(), home + "/.local/share");
    EXPECT_EQ(GetUserConfigFolder(), home + "/cfg");
    EXPECT_EQ(GetUserDocumentsFolder(), home + "/Documents");

    fs::create_directories(dir.Path() / "cfg");
    // user-dirs.dirs is read from the config folder. The comment line and the desktop entry are
    // skipped.
    std::ofstream(dir.Path() / "cfg/user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
           "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n";
    EXPECT_EQ(GetUserDocumentsFolder(), home + "/Dokumente");
}

struct UserDirsCase {
    const char* line;     // the XDG_DOCUMENTS_DIR line as the file holds it
    std::string expected; // relative to home; empty: the default ~/Documents
};

// Values are shell words in double quotes: \" \\ \$ \` stand for the character itself,
// a backslash before anything else stays, and only a leading, unescaped $HOME expands.
TEST(UserFolders, UserDirsValuesLoseTheirShellEscapes)
{
    // Beyond the escapes, a trailing slash is removed and surrounding whitespace is tolerated. An
    // unterminated quote, trailing text, a relative value, an escaped or different variable, or
    // home itself all fall back to ~/Documents. An unquoted word with an escaped space is
    // accepted.
    const UserDirsCase cases[] = {
        {R"(XDG_DOCUMENTS_DIR="$HOME/Dokumente")", "/Dokumente"},
        {R"(XDG_DOCUMENTS_DIR="$HOME/My \"Docs\"")", "/My \"Docs\""},
        {R"(XDG_DOCUMENTS_DIR="$HOME/back\\slash")", "/back\\slash"},
        {R"(XDG_DOCUMENTS_DIR="$HOME/cost\$5")", "/cost$5"},
        {R"(XDG_DOCUMENTS_DIR="$HOME/tick\`")", "/tick`"},
        {R"(XDG_DOCUMENTS_DIR="$HOME/keep\n\a")", "/keep\\n\\a"},
        {R"(XDG_DOCUMENTS_DIR="$HOME/a b")", "/a b"},
        {R"(  XDG_DOCUMENTS_DIR="$HOME/indented"  )", "/indented"},
        {R"(XDG_DOCUMENTS_DIR="$HOME/Docs/")", "/Docs"},
        {R"(XDG_DOCUMENTS_DIR="\$HOME/x")", ""}, // a literal "$HOME", not absolute
        {R"(XDG_DOCUMENTS_DIR="$HOMEX/x")", ""}, // another variable
        {R"(XDG_DOCUMENTS_DIR="$HOME")", ""},    // home itself means "not set"
        {R"(XDG_DOCUMENTS_DIR="$HOME/unterminated)", ""},
        {R"(XDG_DOCUMENTS_DIR="$HOME/x" trailing)", ""},
        {R"(XDG_DOCUMENTS_DIR="relative")", ""},
        {R"(XDG_DOCUMENTS_DIR=$HOME/Bare\ Word)", "/Bare Word"},
    };
    qtest::TempFolder dir;
    const std::string home = dir.Path().string();
    qtest::ScopedEnv h("HOME", home);
    qtest::ScopedEnv config("XDG_CONFIG_HOME", home + "/cfg");
    fs::create_directories(dir.Path() / "cfg");
    for (const auto& c : cases) {
        // A music line comes first, so the parser must pick the right key. trunc replaces the
        // previous row's file.
        std::ofstream(dir.Path() / "cfg/user-dirs.dirs", std::ios::trunc) << "XDG_MUSIC_DIR=\"$HOME/M\"\n"
                                                                          << c.line << "\n";
        EXPECT_EQ(GetUserDocumentsFolder(), home + (c.expected.empty() ? "/Documents" : c.expected)) << c.line;
    }
    // An absolute value that names no home.
    std::ofstream(dir.Path() / "cfg/user-dirs.dirs", std::ios::trunc) << "XDG_DOCUMENTS_DIR=\"/srv/d\\\"q\"\n";
    // An absolute value that is not under home is used as written, with \" reduced to a quote.
    EXPECT_EQ(GetUserDocumentsFolder(), "/srv/d\"q");
}

struct PrivateFolderCase {
    const char* what;
    std::function<void(const fs::path&)> make; // sets up the folder at the given path
    const char* reason;                        // empty: accepted
};

// The lock folder in /tmp is shared with every local user: only a folder that is ours,
// really a folder, and closed to others may hold the named mutexes.
TEST(UserFolders, PrivateFolderMustBeOursAndClosedToOthers)
{
    // Creates a folder, sets its mode, then sets the given owner with our group.
    auto folder = [](fs::perms mode, uid_t owner) {
        return [mode, owner](const fs::path& p) {
            fs::create_directory(p);
            fs::permissions(p, mode);
            ASSERT_EQ(::chown(p.c_str(), owner, ::getgid()), 0);
        };
    };
    // A missing folder is created and accepted. 0755 passes because only write bits by group or
    // others are refused, even with the sticky bit. A link to a good folder is refused, since the
    // path itself must be a folder. Another owner is refused.
    const PrivateFolderCase cases[] = {
        {"missing", [](const fs::path&) {}, ""},
        {"ours, 0700", folder(fs::perms::owner_all, ::getuid()), ""},
        {"ours, 0755",
         folder(fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                    fs::perms::others_exec,
                ::getuid()),
         ""},
        {"ours, 0777", folder(fs::perms::all, ::getuid()), "writable by others"},
        {"ours, 0770", folder(fs::perms::owner_all | fs::perms::group_all, ::getuid()), "writable by others"},
        {"ours, 1777", folder(fs::perms::all | fs::perms::sticky_bit, ::getuid()), "writable by others"},
        {"another user's, 0700", folder(fs::perms::owner_all, ::getuid() + 4242), "owned by another user"},
        {"link to a good folder",
         [](const fs::path& p) {
             fs::create_directory(p.string() + "-real");
             fs::permissions(p.string() + "-real", fs::perms::owner_all);
             fs::create_directory_symlink(p.string() + "-real", p);
         },
         "not a folder"},
        {"file", [](const fs::path& p) { std::ofstream(p) << "x"; }, "not a folder"},
    };
    for (const auto& c : cases) {
        qtest::TempFolder dir;
        const fs::path p = dir.Path() / "quarrow-lock";
        c.make(p);
        // The return value is checked inside the lambda, so it is compared only when nothing was
        // thrown.
        const std::string thrown = ThrownText([&] { EXPECT_EQ(EnsurePrivateFolder(p.string()), p.string()); });
        // An empty reason string marks a case that must be accepted.
        if (*c.reason == '\0') {
            EXPECT_EQ(thrown, "<nothing thrown>") << c.what;
            struct stat st {};
            // lstat confirms a real folder is at the path afterwards. This covers the "missing"
            // case, where it had to be created.
            ASSERT_EQ(::lstat(p.c_str(), &st), 0) << c.what;
            EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
        } else {
            // The message quotes the full path and ends with the row's reason.
            EXPECT_EQ(thrown, "The lock folder " + p.string() + " cannot be used: it is " + c.reason) << c.what;
        }
    }
}

TEST(UserFolders, RuntimeFolderFallsBackToAPrivateFolderInTmp)
{
    qtest::TempFolder dir;
    // A trailing separator on XDG_RUNTIME_DIR is dropped.
    qtest::ScopedEnv runtime("XDG_RUNTIME_DIR", dir.Path().string() + "/");
    EXPECT_EQ(GetRuntimeFolder(), dir.Path().string());
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string fallback = "/tmp/quarrow-" + std::to_string(::getuid());
    // Without XDG_RUNTIME_DIR the result is a folder in /tmp named with the user id. It must be
    // created as a real folder owned by us, with no write bit for group or others.
    EXPECT_EQ(GetRuntimeFolder(), fallback);
    struct stat st {};
    ASSERT_EQ(::lstat(fallback.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::getuid());
    EXPECT_EQ(st.st_mode & 022, 0u);
}

TEST(UserFolders, CreateFolderPathMakesEveryLevel)
{
    qtest::TempFolder dir;
    const std::string deep = dir.Path().string() + "/a/b/c/";
    // A trailing separator is accepted. A second call on existing folders still succeeds, while a
    // path through a regular file and an empty path fail.
    EXPECT_TRUE(CreateFolderPath(deep));
    EXPECT_TRUE(fs::is_directory(deep));
    EXPECT_TRUE(CreateFolderPath(deep));
    dir.Write("file", "x");
    EXPECT_FALSE(CreateFolderPath(dir.Path().string() + "/file/sub"));
    EXPECT_FALSE(CreateFolderPath(""));
}

} // namespace
