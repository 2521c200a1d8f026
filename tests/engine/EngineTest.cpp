// The download controller and transfer engine end to end, against the in-process server.
#include "engine/DownloadItemFetcher.h"
#include "engine/HttpLibrary.h"
#include "engine/Ombrex.h"
#include "support/Sandbox.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <csignal>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a minimal HTML page with one anchor per href, in the order given, using the href as the
// link text as well. Duplicates are written as given, so tests can check the engine's own
// de-duplication. Example: Page({"a.jpg"}) gives "<html><body>\n<a
// href=\"a.jpg\">a.jpg</a>\n</body></html>\n".
std::string Page(const std::vector<std::string>& hrefs)
{
    std::string html = "<html><body>\n";
    for (const auto& h : hrefs)
        html += "<a href=\"" + h + "\">" + h + "</a>\n";
    return html + "</body></html>\n";
}

// Makes n predictable bytes: byte i is seed plus i mod 251, so Bytes(3, 'a') is "abc" and the
// pattern repeats every 251 bytes. Tests compare a saved file with a fresh call that uses the same
// arguments. Different seeds and lengths give different bodies, which lets the tests tell files
// apart by content alone.
std::string Bytes(std::size_t n, char seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed + static_cast<char>(i % 251));
    return s;
}

// Lists the top-level names in dir that start with "TFR" (rfind at position 0 is a prefix test).
// The fixture treats these as the engine's temporary files and expects none to remain once a job
// has ended. Subfolders are not searched.
std::vector<std::string> TempFiles(const fs::path& dir)
{
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("TFR", 0) == 0)
            found.push_back(e.path().filename().string());
    return found;
}

// Runs f and returns the what() text of any std::exception it throws. If nothing is thrown it
// returns "<nothing thrown>", so a comparison with an expected message fails with a readable
// value. Exceptions not derived from std::exception are not caught and propagate to the test.
std::string ThrownText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<nothing thrown>";
}

class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If library init fails, the ASSERT ends SetUp before the engine is created. The null
        // engine is why TearDown checks it before using it.
        ASSERT_TRUE(InitHttpLibrary());
        engine = CreateOmbrex();
    }
    void TearDown() override
    {
        if (engine) {
            // The engine is cancelled first so that no job is still running when it is destroyed.
            // Tests that already acknowledged the final state leave the engine idle, so the wait
            // also accepts DS_IDLE.
            engine->Cancel();
            qtest::WaitFor([&] { return IsFinalState(engine->GetState(false)) || engine->GetState(false) == DS_IDLE; });
            engine.reset();
        }
        // The server is stopped before the temporary-file check, so no transfer can still be
        // writing into the folder while it is listed.
        server.Stop();
        // gtest evaluates the streamed message only when the expectation fails, that is, when the
        // list is non-empty, so indexing [0] here cannot run on an empty vector.
        EXPECT_TRUE(TempFiles(folder.Path()).empty()) << "temporary file left: " << TempFiles(folder.Path())[0];
        // Balances the InitHttpLibrary in SetUp. HttpLibraryStaysUpUntilTheJobLetsGo
        // re-initialises just before it ends so that this call still has something to balance.
        CleanupHttpLibrary();
    }

    // Starts from SetDefaults, then sets the accepted size range to 0 bytes through 100 MB. It
    // replaces the accepted file types with one CFileType per pattern in exts. The default list
    // takes .jpg, .png and .bin but not .html, so a page's own links to other pages never become
    // items.
    ConfigOptions Options(std::vector<std::string> exts = {"*.jpg", "*.png", "*.bin"})
    {
        ConfigOptions o;
        o.SetDefaults();
        o.m_downloadFolder = folder.Dir();
        o.m_nMinSize = 0;
        o.m_minSizeUnits = SU_BYTES;
        o.m_nMaxSize = 100;
        o.m_maxSizeUnits = SU_MB;
        o.m_respFactor = LEVEL_HIGH;
        o.m_fileTypes.clear();
        for (const auto& e : exts)
            o.m_fileTypes.push_back(std::make_shared<CFileType>(e, "", true));
        return o;
    }

    // The order matters: items are cleared, options and save settings are applied, and GotoURL
    // comes last. The engine throws on its setters while a job is not idle, as
    // MisuseThrowsTheControllersTexts shows. Start returns at once; callers wait with WaitFinal.
    void Start(const std::string& path, const ConfigOptions& options, FileSavePolicy policy = FSP_RENAME, int slots = 3)
    {
        engine->ClearDownloadItems();
        engine->SetConfigOptions(options);
        SaveSettings save;
        save.m_fileSavePolicy = policy;
        save.m_downloadFolder = folder.Dir();
        save.m_nMaxConcurrentDownloads = slots;
        engine->SetSaveSettings(save);
        engine->GotoURL(server.Url(path));
    }

    DownloaderState WaitFinal(std::chrono::milliseconds timeout = 60s)
    {
        DownloaderState s = DS_IDLE;
        // The assignment inside the lambda keeps the last state polled, so a timeout reports where
        // the job stuck. The return value is the final state when the wait succeeds. The state is
        // not acknowledged here, so the engine stays in it until GetState(true).
        EXPECT_TRUE(qtest::WaitFor([&] { return IsFinalState(s = engine->GetState(false)); }, timeout))
            << "still in state " << s;
        return s;
    }

    // Start plus WaitFinal for tests that do not need to act while the job runs. The defaults are
    // the Rename policy and three concurrent downloads.
    DownloaderState Run(const std::string& path, const ConfigOptions& options, FileSavePolicy policy = FSP_RENAME,
                        int slots = 3)
    {
        Start(path, options, policy, slots);
        return WaitFinal();
    }

    // Returns the job's full item list. Tests index it by link order and expect ids 0, 1, 2 in
    // that order.
    std::vector<DownloadItemPtr> Items()
    {
        std::vector<DownloadItemPtr> items;
        engine->GetDownloadItems(items);
        return items;
    }

    // Latest status of each item from the changed-item snapshots.
    std::map<int, DownloadItemStatus> Snapshot()
    {
        // Each call merges what GetChangedItems returns into the member seen. An item therefore
        // keeps its last reported status in the result even when a later call does not report it.
        // seen is never cleared, so it spans the whole test.
        std::vector<DownloadItemPtr> changed;
        engine->GetChangedItems(changed);
        for (const auto& item : changed)
            seen[item->GetId()] = item->GetStatus();
        return seen;
    }

    qtest::TestHttpServer server;
    qtest::TempFolder folder;
    std::unique_ptr<IOmbrex> engine;
    // Accumulated by Snapshot across calls. Its size counts the distinct item ids reported so far.
    std::map<int, DownloadItemStatus> seen;
};

TEST_F(Engine, DownloadsEveryAcceptedLinkWithTheRightBytes)
{
    std::vector<std::string> links;
    std::map<std::string, std::string> bodies;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "f" + std::to_string(i) + ".jpg";
        // Sizes run 1000, 4000, … 28000 bytes, with seeds 'a' through 'j', so every body is
        // distinct.
        bodies[name] = Bytes(1000 + 3000 * i, static_cast<char>('a' + i));
        server.AddFile("/img/" + name, bodies[name], "image/jpeg");
        links.push_back(name);
    }
    links.push_back("index.html"); // not a checked type
    links.push_back("f3.jpg");     // duplicate
    links.push_back("noext");      // no extension
    server.AddFile("/img/page.html", Page(links));

    // The page also carries three links that must not become items: index.html is not a checked
    // type, f3.jpg repeats an earlier link, and noext has no extension. That is why exactly ten
    // items are expected.
    ASSERT_EQ(Run("/img/page.html", Options()), DS_COMPLETED);
    EXPECT_EQ(engine->GetCurrentURL(), server.Url("/img/page.html"));
    const auto items = Items();
    ASSERT_EQ(items.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        const auto& item = items[static_cast<std::size_t>(i)];
        const std::string name = "f" + std::to_string(i) + ".jpg";
        EXPECT_EQ(item->GetId(), i);
        EXPECT_EQ(item->GetFileName(), name);
        EXPECT_EQ(item->GetURL(), server.Url("/img/" + name));
        EXPECT_EQ(item->GetLinkKind(), LK_ANCHOR);
        EXPECT_EQ(item->GetStatus(), DIS_COMPLETED);
        // Status text has the form "Filename: <name>\r\nInfo: <text>.", which the other tests
        // check in the same shape.
        EXPECT_EQ(item->GetStatusInfo(), "Filename: " + name + "\r\nInfo: Completed.");
        EXPECT_EQ(item->GetSavedPath(), folder.Dir() + name);
        EXPECT_EQ(folder.Read(name), bodies[name]) << name;
    }
    // The duplicate link caused no second request for the same file.
    EXPECT_EQ(server.RequestCount("/img/f3.jpg"), 1u);
    // Acknowledging the final state makes the controller idle again.
    EXPECT_EQ(engine->GetState(true), DS_COMPLETED);
    EXPECT_EQ(engine->GetState(false), DS_IDLE);
}

// Watches the engine from its own worker thread: every ShouldContinue call counts the
// items in progress and notes the order in which they started.
class WatchingClient : public IDownloadItemFetcherClient {
public:
    explicit WatchingClient(std::vector<DownloadItemPtr> items) : m_items(std::move(items)) {}
    // Set after construction, because the fetcher is built with a pointer to this client and the
    // client needs the fetcher back to read its live items.
    CDownloadItemFetcher* fetcher = nullptr;
    // Atomic because it can be read and written from the fetcher's worker calls as well as by the
    // test. ShouldContinue returns its value.
    std::atomic<bool> keepGoing{true};
    // Highest number of items seen in progress at once. It is sampled only when ShouldContinue
    // runs, so it is a lower bound on the true peak.
    int maxInProgress = 0;
    // Ids in the order they were first seen in progress. An item that starts and finishes between
    // two ShouldContinue calls is never recorded.
    std::vector<int> startOrder;
    // INT64_MAX makes both size checks accept every size unless a test lowers it.
    std::int64_t sizeLimit = INT64_MAX;
    // Cancels the run the first time it sees a completed item (the user's cancel landing
    // between the file's save and the end of its transfer).
    bool stopOnceCompleted = false;

    // Hands out the items one per call in vector order and returns false once all are given. No
    // item is returned twice.
    bool GetNextDownloadItem(DownloadItemPtr& item) override
    {
        if (m_next >= m_items.size())
            return false;
        item = m_items[m_next++];
        return true;
    }
    bool ShouldContinue() override
    {
        // Reads the fetcher's live items on each call, counts those in progress, and notes ids not
        // yet in startOrder.
        std::vector<DownloadItemPtr> live;
        fetcher->GetDownloadItems(live);
        int inProgress = 0;
        for (const auto& item : live) {
            // The scan goes on after clearing keepGoing, so the in-progress count still covers
            // every item. The cancel takes effect through the return value at the end.
            if (stopOnceCompleted && item->GetStatus() == DIS_COMPLETED)
                keepGoing = false;
            if (item->GetStatus() == DIS_IN_PROGRESS) {
                ++inProgress;
                if (std::find(startOrder.begin(), startOrder.end(), item->GetId()) == startOrder.end())
                    startOrder.push_back(item->GetId());
            }
        }
        maxInProgress = std::max(maxInProgress, inProgress);
        return keepGoing.load();
    }
    // Both size checks compare against the same limit, so a size equal to sizeLimit passes.
    bool IsFileSizeAllowed(std::int64_t size) override { return size <= sizeLimit; }
    bool MayFileReachSize(std::int64_t size) override { return size <= sizeLimit; }
    // Notifications are ignored; this client only observes through ShouldContinue.
    void OnFetcherNotify(std::int32_t) override {}

private:
    std::vector<DownloadItemPtr> m_items;
    std::size_t m_next = 0;
};

// Builds an item with id, name, URL and LK_IMAGE directly, so fetcher tests can skip page parsing
// and control the id order themselves.
DownloadItemPtr MakeItem(int id, const std::string& name, const std::string& url)
{
    auto item = std::make_shared<CDownloadItem>();
    item->SetId(id);
    item->SetFileName(name);
    item->SetURL(url);
    item->SetLinkKind(LK_IMAGE);
    return item;
}

TEST_F(Engine, NeverRunsMoreTransfersThanSlotsAndStartsThemInLinkOrder)
{
    std::vector<DownloadItemPtr> items;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "t" + std::to_string(i) + ".bin";
        // Each body arrives slowly in pieces, which keeps every transfer in progress long enough
        // for ShouldContinue to see it.
        server.AddRoute("/" + name, qtest::routes::Trickle(Bytes(8000, 'k'), 2000, 5ms, "application/octet-stream"));
        items.push_back(MakeItem(i, name, server.Url("/" + name)));
    }
    WatchingClient client(items);
    // Drives the fetcher directly, without the controller, so the client controls the item queue
    // and watches each step.
    CDownloadItemFetcher fetcher(&client);
    client.fetcher = &fetcher;
    SaveSettings save;
    save.m_downloadFolder = folder.Dir();
    save.m_nMaxConcurrentDownloads = 3;
    fetcher.SetSaveSettings(save);

    EXPECT_EQ(fetcher.RunDownloads(&client), RR_COMPLETED);
    // Exactly three, not at most three: the slots were filled and never exceeded.
    EXPECT_EQ(client.maxInProgress, 3);
    std::vector<int> expected{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Start order follows the order GetNextDownloadItem handed the items out, that is, ids 0
    // through 9.
    EXPECT_EQ(client.startOrder, expected);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(items[static_cast<std::size_t>(i)]->GetStatus(), DIS_COMPLETED);
        EXPECT_EQ(folder.Read("t" + std::to_string(i) + ".bin"), Bytes(8000, 'k'));
    }
}

TEST_F(Engine, SavePoliciesDecideWhatHappensToAnExistingName)
{
    const std::string body = Bytes(5000, 'n');
    server.AddFile("/a.jpg", body, "image/jpeg");
    server.AddFile("/page.html", Page({"a.jpg"}));

    struct Case {
        FileSavePolicy policy;
        DownloadItemStatus status;
        std::string fileName;
        std::string info;
        // For Rename and Skip the pre-existing "old" must survive. Overwrite replaces it with the
        // served body.
        std::string aContent; // what a.jpg holds afterwards
    };
    const std::vector<Case> cases{
        {FSP_RENAME, DIS_COMPLETED, "a(1).jpg", "Completed", "old"},
        {FSP_OVERWRITE, DIS_COMPLETED, "a.jpg", "Completed", body},
        {FSP_SKIP, DIS_SKIPPED, "a.jpg", "Download skipped because file already exists in download folder", "old"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // The folder is emptied before each case so files left by an earlier policy do not change
        // the names this case sees.
        for (const auto& e : fs::directory_iterator(folder.Path()))
            fs::remove(e.path());
        folder.Write("a.jpg", "old");
        // a(0).jpg is present throughout. Under Rename the new body must land in a(1).jpg and
        // leave both existing files as they were.
        folder.Write("a(0).jpg", "old0");

        ASSERT_EQ(Run("/page.html", Options(), c.policy), DS_COMPLETED);
        // Acknowledging returns the engine to idle, which the next Run's GotoURL needs.
        ASSERT_EQ(engine->GetState(true), DS_COMPLETED);
        const auto items = Items();
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0]->GetStatus(), c.status);
        EXPECT_EQ(items[0]->GetFileName(), c.fileName);
        EXPECT_EQ(items[0]->GetStatusInfo(), "Filename: " + c.fileName + "\r\nInfo: " + c.info + ".");
        EXPECT_EQ(folder.Read("a.jpg"), c.aContent);
        EXPECT_EQ(folder.Read("a(0).jpg"), "old0");
        if (c.policy == FSP_RENAME)
            EXPECT_EQ(folder.Read("a(1).jpg"), body);
        else
            EXPECT_FALSE(folder.Has("a(1).jpg"));
    }
}

// Two jobs into one folder on pages with the same names: under Rename each body must be
// kept exactly once, however the two jobs' final moves interleave.
TEST_F(Engine, TwoJobsIntoOneFolderKeepEveryBodyUnderRename)
{
    constexpr int kNames = 50;
    // Each body starts with its page and name, so all 100 bodies differ. The present map matches
    // only if every body is stored in exactly one file and no other content exists.
    std::map<std::string, int> expected; // body -> times it must be present
    for (const std::string page : {"p1", "p2"}) {
        std::vector<std::string> links;
        for (int i = 0; i < kNames; ++i) {
            const std::string name = "n" + std::to_string(i) + ".jpg";
            // For example, page p1, name n0.jpg gives "p1/n0.jpg" followed by 200 generated bytes.
            const std::string body = page + "/" + name + Bytes(200, static_cast<char>(i));
            server.AddFile("/" + page + "/" + name, body, "image/jpeg");
            expected[body] = 1;
            links.push_back(name);
        }
        server.AddFile("/" + page + "/page.html", Page(links));
    }
    // A second engine with its own job, sharing the folder, to make the two jobs' final moves race
    // on the same names.
    std::unique_ptr<IOmbrex> other = CreateOmbrex();
    // Mirrors the fixture's Start for any engine: Rename policy, six concurrent downloads, same
    // folder.
    const auto start = [&](IOmbrex& job, const std::string& path) {
        job.ClearDownloadItems();
        job.SetConfigOptions(Options());
        SaveSettings save;
        save.m_fileSavePolicy = FSP_RENAME;
        save.m_downloadFolder = folder.Dir();
        save.m_nMaxConcurrentDownloads = 6;
        job.SetSaveSettings(save);
        job.GotoURL(server.Url(path));
    };
    // Ten rounds give the two jobs' interleavings more chances to differ.
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        for (const auto& e : fs::directory_iterator(folder.Path()))
            fs::remove(e.path());
        start(*engine, "/p1/page.html");
        start(*other, "/p2/page.html");
        ASSERT_TRUE(qtest::WaitFor([&] { return IsFinalState(engine->GetState(false)); }, 60s));
        ASSERT_TRUE(qtest::WaitFor([&] { return IsFinalState(other->GetState(false)); }, 60s));
        // Both jobs are acknowledged so the next round's GotoURL calls are accepted.
        EXPECT_EQ(engine->GetState(true), DS_COMPLETED);
        EXPECT_EQ(other->GetState(true), DS_COMPLETED);

        for (IOmbrex* job : {engine.get(), other.get()}) {
            std::vector<DownloadItemPtr> items;
            job->GetDownloadItems(items);
            ASSERT_EQ(items.size(), std::size_t{kNames});
            for (const auto& item : items) {
                EXPECT_EQ(item->GetStatus(), DIS_COMPLETED) << item->GetStatusInfo();
                // The saved path must match the item's final file name, so any renaming is
                // reflected in the item.
                EXPECT_EQ(item->GetSavedPath(), folder.Dir() + item->GetFileName());
            }
        }
        std::map<std::string, int> present;
        // Counts how many files hold each content. A lost body, a duplicate or an extra file all
        // break the equality below.
        for (const std::string& name : qtest::FilesIn(folder.Path()))
            ++present[folder.Read(name)];
        EXPECT_EQ(present, expected);
    }
}

TEST_F(Engine, EachFailedFileEndsWithItsOwnStatusAndText)
{
    // Each link exercises one outcome: a 404, a body over the maximum size, a body dropped after
    // 50000 of 200000 bytes, an empty body, and a normal file.
    server.AddStatus("/missing.jpg", 404);
    server.AddRoute("/big.bin", qtest::routes::Generated(2 * 1024 * 1024, 'b', "application/octet-stream"));
    server.AddRoute("/cut.jpg", qtest::routes::DropMidBody(Bytes(200000, 'c'), 50000, false, "image/jpeg"));
    server.AddRoute("/empty.png", qtest::routes::Empty("image/png"));
    server.AddFile("/ok.jpg", "fine", "image/jpeg");
    server.AddFile("/page.html", Page({"missing.jpg", "big.bin", "cut.jpg", "empty.png", "ok.jpg"}));

    ConfigOptions options = Options();
    // The maximum is 1 MB, and big.bin is 2 * 1024 * 1024 bytes, so it is skipped. The minimum
    // stays at 0 bytes, so empty.png still completes.
    options.m_nMaxSize = 1;
    options.m_maxSizeUnits = SU_MB;
    // Failed files do not fail the job: it still ends DS_COMPLETED.
    ASSERT_EQ(Run("/page.html", options), DS_COMPLETED);

    struct Expect {
        DownloadItemStatus status;
        const char* info;
    };
    const std::map<std::string, Expect> expected{
        {"missing.jpg", {DIS_ERRORED, "HTTP error.  Requested file may not be present on server"}},
        {"big.bin", {DIS_SKIPPED, "Download skipped because file size was either too small or too large"}},
        {"cut.jpg", {DIS_ERRORED, "Errored"}},
        {"empty.png", {DIS_COMPLETED, "Completed"}},
        {"ok.jpg", {DIS_COMPLETED, "Completed"}},
    };
    const auto items = Items();
    ASSERT_EQ(items.size(), expected.size());
    for (const auto& item : items) {
        // at() throws for a file name not in the table, which fails the test instead of inserting
        // a default.
        const Expect& e = expected.at(item->GetFileName());
        EXPECT_EQ(item->GetStatus(), e.status) << item->GetFileName();
        EXPECT_EQ(item->GetStatusInfo(), "Filename: " + item->GetFileName() + "\r\nInfo: " + e.info + ".");
    }
    EXPECT_FALSE(folder.Has("missing.jpg"));
    EXPECT_FALSE(folder.Has("big.bin"));
    EXPECT_FALSE(folder.Has("cut.jpg"));
    ASSERT_TRUE(folder.Has("empty.png"));
    // The zero-length body is saved as an empty file, not dropped.
    EXPECT_EQ(fs::file_size(folder.Path() / "empty.png"), 0u);
    EXPECT_EQ(folder.Read("ok.jpg"), "fine");
}

TEST_F(Engine, FailedFinalMoveIsAnErrorAndLeavesNoTemporaryFile)
{
    server.AddFile("/a.jpg", "data", "image/jpeg");
    server.AddFile("/page.html", Page({"a.jpg"}));
    // A folder holding the final name cannot be replaced by a file.
    fs::create_directories(folder.Path() / "a.jpg" / "inside");

    // The job still completes. TearDown's check then confirms the temporary file was removed after
    // the failed move.
    ASSERT_EQ(Run("/page.html", Options(), FSP_OVERWRITE), DS_COMPLETED);
    const auto items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetStatus(), DIS_ERRORED);
    EXPECT_EQ(items[0]->GetStatusInfo(), "Filename: a.jpg\r\nInfo: Unknown error while attempting to save file.");
    // The existing folder and its contents are left untouched.
    EXPECT_TRUE(fs::is_directory(folder.Path() / "a.jpg" / "inside"));
}

TEST_F(Engine, CancelledQueuedItemNeverStarts)
{
    server.AddRoute("/first.jpg", qtest::routes::StallBeforeResponse("first", "image/jpeg"));
    server.AddFile("/second.jpg", "second", "image/jpeg");
    server.AddFile("/third.jpg", "third", "image/jpeg");
    server.AddFile("/page.html", Page({"first.jpg", "second.jpg", "third.jpg"}));

    // One slot: while first.jpg stalls before its response, second and third stay queued.
    Start("/page.html", Options(), FSP_RENAME, 1);
    ASSERT_TRUE(server.WaitForStalled("/first.jpg"));
    // Waits until all three items have been reported, so id 1 exists before it is cancelled.
    ASSERT_TRUE(qtest::WaitFor([&] { return Snapshot().size() == 3; }));
    // Cancels only the queued second item, by id.
    engine->CancelDownloadItems({1});
    server.Release("/first.jpg");
    ASSERT_EQ(WaitFinal(), DS_COMPLETED);

    const auto items = Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->GetStatus(), DIS_COMPLETED);
    EXPECT_EQ(items[1]->GetStatus(), DIS_CANCELLED);
    EXPECT_EQ(items[1]->GetStatusInfo(), "Filename: second.jpg\r\nInfo: User cancelled.");
    EXPECT_EQ(items[2]->GetStatus(), DIS_COMPLETED);
    // The cancelled item was never requested from the server.
    EXPECT_EQ(server.RequestCount("/second.jpg"), 0u);
    EXPECT_FALSE(folder.Has("second.jpg"));
}

TEST_F(Engine, CancelDuringThePageFetchEndsPromptly)
{
    // The page request stalls before any response, so the job is still fetching the page when it
    // is cancelled.
    server.AddRoute("/page.html", qtest::routes::StallBeforeResponse(Page({"a.jpg"})));
    Start("/page.html", Options());
    ASSERT_TRUE(server.WaitForStalled("/page.html"));
    engine->Cancel();
    EXPECT_EQ(WaitFinal(), DS_PAGE_CANCELLED);
    // The stall lasts until released: the job ended without waiting for the server.
    EXPECT_EQ(server.StalledCount("/page.html"), 1);
    // No page was parsed, so the job has no items.
    EXPECT_TRUE(Items().empty());
}

TEST_F(Engine, CancelDuringDownloadsCancelsEveryUnfinishedItem)
{
    std::vector<std::string> links;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "s" + std::to_string(i) + ".jpg";
        // Each file stalls after 30000 of its 100000 bytes. With two slots, s0 and s1 stall and s2
        // to s4 stay queued.
        server.AddRoute("/" + name, qtest::routes::StallMidBody(Bytes(100000, 's'), 30000, "image/jpeg"));
        links.push_back(name);
    }
    server.AddFile("/page.html", Page(links));
    Start("/page.html", Options(), FSP_RENAME, 2);
    ASSERT_TRUE(server.WaitForStalled("/s0.jpg"));
    ASSERT_TRUE(server.WaitForStalled("/s1.jpg"));
    // The stalled transfers have written into their temporary files by now.
    ASSERT_TRUE(qtest::WaitFor([&] { return TempFiles(folder.Path()).size() == 2; }));

    engine->Cancel();
    EXPECT_EQ(WaitFinal(), DS_DOWNLOADS_CANCELLED);
    EXPECT_EQ(server.StalledCount("/s0.jpg"), 1) << "the cancel did not wait for the stalled transfers";
    EXPECT_EQ(server.StalledCount("/s1.jpg"), 1);
    // Every item, whether stalled or still queued, ends as cancelled with the same text.
    for (const auto& item : Items()) {
        EXPECT_EQ(item->GetStatus(), DIS_CANCELLED) << item->GetFileName();
        EXPECT_EQ(item->GetStatusInfo(), "Filename: " + item->GetFileName() + "\r\nInfo: User cancelled.");
    }
    // The partial files of the stalled transfers are gone after the cancel.
    EXPECT_TRUE(TempFiles(folder.Path()).empty());

    // Busy until the final state is acknowledged.
    EXPECT_EQ(ThrownText([&] { engine->SetDownloadFilter(CDownloadFilter()); }),
              "Attempt to set download filter when downloader not idle");
    EXPECT_EQ(engine->GetState(true), DS_DOWNLOADS_CANCELLED);
    EXPECT_NO_THROW(engine->SetDownloadFilter(CDownloadFilter()));
}

TEST_F(Engine, CancelAfterAFileIsSavedKeepsItCompleted)
{
    // done.jpg is served whole at once, while slow.jpg stalls part-way. This lets one file be
    // saved while the other still holds a slot.
    server.AddFile("/done.jpg", Bytes(3000, 'd'), "image/jpeg");
    server.AddRoute("/slow.jpg", qtest::routes::StallMidBody(Bytes(100000, 's'), 30000, "image/jpeg"));
    std::vector<DownloadItemPtr> items{MakeItem(0, "done.jpg", server.Url("/done.jpg")),
                                       MakeItem(1, "slow.jpg", server.Url("/slow.jpg"))};
    WatchingClient client(items);
    // The client cancels the run as soon as ShouldContinue sees done.jpg completed, while slow.jpg
    // is still stalled.
    client.stopOnceCompleted = true;
    CDownloadItemFetcher fetcher(&client);
    client.fetcher = &fetcher;
    SaveSettings save;
    save.m_downloadFolder = folder.Dir();
    save.m_nMaxConcurrentDownloads = 2;
    fetcher.SetSaveSettings(save);

    // The run reports the cancel even though one file finished.
    EXPECT_EQ(fetcher.RunDownloads(&client), RR_CANCELLED);
    // The saved file is whole: its item must not turn Errored when libcurl reports the
    // cancelled transfer.
    EXPECT_EQ(items[0]->GetStatus(), DIS_COMPLETED) << items[0]->GetStatusInfo();
    EXPECT_EQ(folder.Read("done.jpg"), Bytes(3000, 'd'));
    EXPECT_EQ(items[1]->GetStatus(), DIS_CANCELLED);
    EXPECT_TRUE(TempFiles(folder.Path()).empty());
}

TEST_F(Engine, ShortChunkedFileFreesItsSlotBesideALongOne)
{
    // long.bin stalls after 1000 bytes and holds one of the two slots. short.bin and next.bin are
    // sent chunked and must share the other slot.
    server.AddRoute("/long.bin", qtest::routes::StallMidBody(Bytes(50000, 'l'), 1000, "application/octet-stream"));
    qtest::HttpRoute shortRoute = qtest::routes::Chunked(Bytes(3000, 'h'), 1000, "application/octet-stream");
    server.AddRoute("/short.bin", shortRoute);
    server.AddRoute("/next.bin", qtest::routes::Chunked(Bytes(2000, 'x'), 500, "application/octet-stream"));
    server.AddFile("/page.html", Page({"long.bin", "short.bin", "next.bin"}));

    Start("/page.html", Options(), FSP_RENAME, 2);
    ASSERT_TRUE(server.WaitForStalled("/long.bin"));
    // The third file gets the slot of the short one while the long one still waits.
    ASSERT_TRUE(qtest::WaitFor([&] {
        auto s = Snapshot();
        return s.count(2) && s[2] == DIS_COMPLETED;
    }));
    // Snapshot's operator[] would insert a default for a missing id. Both ids were reported before
    // this point, because item 2 had to start after item 1 freed its slot.
    EXPECT_EQ(Snapshot()[1], DIS_COMPLETED);
    EXPECT_EQ(Snapshot()[0], DIS_IN_PROGRESS);
    EXPECT_EQ(folder.Read("next.bin"), Bytes(2000, 'x'));
    // Releasing the stall lets the long file finish, so the job can complete whole.
    server.Release("/long.bin");
    ASSERT_EQ(WaitFinal(), DS_COMPLETED);
    EXPECT_EQ(folder.Read("long.bin"), Bytes(50000, 'l'));
}

TEST_F(Engine, ReusesConnectionsToOneServer)
{
    std::vector<std::string> links;
    for (int i = 0; i < 50; ++i) {
        const std::string name = "r" + std::to_string(i) + ".jpg";
        server.AddFile("/" + name, Bytes(2000, 'r'), "image/jpeg");
        links.push_back(name);
    }
    server.AddFile("/page.html", Page(links));
    // 50 files over three slots, all from one server.
    ASSERT_EQ(Run("/page.html", Options(), FSP_RENAME, 3), DS_COMPLETED);
    EXPECT_EQ(Items().size(), 50u);
    // The page fetch has a connection of its own; the files share at most three.
    EXPECT_LE(server.ConnectionCount(), 4u) << server.ConnectionCount();
    // Writes the measured count into the test report as a property.
    RecordProperty("connections", static_cast<int>(server.ConnectionCount()));
}

TEST_F(Engine, AcceptanceRules)
{
    server.AddFile("/IMG_1.JPG", "upper", "image/jpeg");
    server.AddFile("/a.jpg", "a", "image/jpeg");
    server.AddFile("/b.htm", "<html></html>");
    server.AddFile("/page.html", Page({"IMG_1.JPG", "a.jpg", "a.jpg", "b.htm"}));

    // Before any options the built-in filter takes .jpg and refuses .htm.
    engine->ClearDownloadItems();
    SaveSettings save;
    save.m_downloadFolder = folder.Dir();
    engine->SetSaveSettings(save);
    engine->GotoURL(server.Url("/page.html"));
    ASSERT_EQ(WaitFinal(), DS_COMPLETED);
    auto items = Items();
    // IMG_1.JPG and a.jpg are taken and b.htm refused. The repeated a.jpg link makes only one
    // item.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetFileName(), "IMG_1.JPG");
    EXPECT_EQ(items[1]->GetFileName(), "a.jpg");
    EXPECT_EQ(folder.Read("IMG_1.JPG"), "upper");
    ASSERT_EQ(engine->GetState(true), DS_COMPLETED);

    // A type stored in upper case still means that type, for links in either case.
    ASSERT_EQ(Run("/page.html", Options({"*.JPG"}), FSP_OVERWRITE), DS_COMPLETED);
    items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetFileName(), "IMG_1.JPG");
    EXPECT_EQ(items[1]->GetFileName(), "a.jpg");
    ASSERT_EQ(engine->GetState(true), DS_COMPLETED);

    // The seen set and the ids start afresh with every job; only checked types pass.
    ASSERT_EQ(Run("/page.html", Options({"*.htm"}), FSP_OVERWRITE), DS_COMPLETED);
    items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetId(), 0);
    EXPECT_EQ(items[0]->GetFileName(), "b.htm");
}

// A lazy-loading page: the placeholder in src, the real picture in data-src and srcset,
// a video and a CSS background. The job takes what its sources say, and each item
// remembers where it was found.
TEST_F(Engine, LinkSourcesDecideWhatAJobTakes)
{
    server.AddFile("/blank.gif", "GIF89a", "image/gif");
    for (const char* name : {"/real.jpg", "/real-2x.jpg", "/hero.jpg", "/clip.bin"})
        server.AddFile(name, std::string("body of ") + name, "application/octet-stream");
    // The div's CSS background comes first on the page. The img carries three sources, and
    // real.jpg appears in both data-src and srcset.
    server.AddFile("/page.html", R"html(<div style="background: url(hero.jpg)"></div>
        <img src="blank.gif" data-src="real.jpg" srcset="real.jpg 1x, real-2x.jpg 2x">
        <video src="clip.bin"></video>)html",
                   "text/html");
    // *.gif is included so the placeholder blank.gif is accepted as well.
    const ConfigOptions options = Options({"*.jpg", "*.gif", "*.bin"});

    // With the default sources only the img's src attribute is followed, so the job takes just
    // blank.gif.
    EXPECT_EQ(engine->GetLinkSources(), kClassicLinkSources);
    ASSERT_EQ(Run("/page.html", options), DS_COMPLETED);
    auto items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetFileName(), "blank.gif");
    EXPECT_EQ(items[0]->GetLinkSource(), LS_IMG_SRC);
    ASSERT_EQ(engine->GetState(true), DS_COMPLETED);

    engine->SetLinkSources(kAllLinkSources);
    EXPECT_EQ(engine->GetLinkSources(), kAllLinkSources);
    // Overwrite is used because blank.gif from the first run is still in the folder and would
    // otherwise be renamed.
    ASSERT_EQ(Run("/page.html", options, FSP_OVERWRITE), DS_COMPLETED);
    items = Items();
    std::vector<std::pair<std::string, LinkSource>> got;
    for (const auto& item : items) {
        got.emplace_back(item->GetFileName(), item->GetLinkSource());
        EXPECT_EQ(item->GetStatus(), DIS_COMPLETED) << item->GetFileName();
    }
    // real.jpg twice on the page, once in the list: the first place it was found counts.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, LinkSource>>{{"hero.jpg", LS_CSS},
                                                                    {"blank.gif", LS_IMG_SRC},
                                                                    {"real.jpg", LS_LAZY},
                                                                    {"real-2x.jpg", LS_SRCSET},
                                                                    {"clip.bin", LS_MEDIA}}));
    // The last item, clip.bin from the video tag, is a media link, unlike the anchor and image
    // kinds seen elsewhere.
    EXPECT_EQ(items.back()->GetLinkKind(), LK_MEDIA);
    EXPECT_EQ(folder.Read("real-2x.jpg"), "body of /real-2x.jpg");
    EXPECT_EQ(folder.Read("clip.bin"), "body of /clip.bin");
}

TEST_F(Engine, MisuseThrowsTheControllersTexts)
{
    // An empty URL is refused before any job starts, so the state stays idle.
    EXPECT_EQ(ThrownText([&] { engine->GotoURL(""); }), "Empty URL passed into GotoURL!");
    EXPECT_EQ(engine->GetState(false), DS_IDLE);
    // An empty download folder is refused even while idle.
    EXPECT_EQ(ThrownText([&] { engine->SetDownloadFolder(HELPERS::WinDirectory("")); }),
              "Download folder argument was empty!");

    // The stalled page keeps the job in DS_FETCHING_PAGE, so every setter below meets a busy
    // engine.
    server.AddRoute("/page.html", qtest::routes::StallBeforeResponse(Page({"a.jpg"})));
    Start("/page.html", Options());
    ASSERT_TRUE(server.WaitForStalled("/page.html"));
    EXPECT_EQ(ThrownText([&] { engine->GotoURL(server.Url("/page.html")); }),
              "GotoURL called when downloader NOT idle!");
    // SetConnectionSettings reports its refusal with the user-agent text.
    EXPECT_EQ(ThrownText([&] { engine->SetConnectionSettings(ConnectionSettings()); }),
              "Attempt to set user agent when downloader not idle");
    EXPECT_EQ(ThrownText([&] { engine->SetDownloadFolder(HELPERS::WinDirectory("/x/")); }),
              "Attempt to set download folder when downloader not idle");
    EXPECT_EQ(ThrownText([&] { engine->SetLinkSources(kAllLinkSources); }),
              "Attempt to set link sources when downloader not idle");
    // Acknowledging a running job changes nothing.
    EXPECT_EQ(engine->GetState(true), DS_FETCHING_PAGE);
    // Once released, the job finishes normally, even after the refused calls.
    server.Release("/page.html");
    EXPECT_EQ(WaitFinal(), DS_COMPLETED);
}

TEST_F(Engine, PageFailuresEndTheJobAndSayWhy)
{
    server.AddStatus("/gone.html", 404);
    server.AddFile("/picture.html", "GIF89a", "image/gif");
    // A 404 page and a page served with a non-HTML content type both fail the job with their own
    // reasons.
    const std::pair<const char*, const char*> cases[] = {
        {"/gone.html", "HTTP status 404"},
        {"/picture.html", "not an HTML page (Content-Type: image/gif)"},
    };
    for (const auto& [path, reason] : cases) {
        ASSERT_EQ(Run(path, Options()), DS_PAGE_FAILED) << path;
        // The failed URL is still reported as the current one.
        EXPECT_EQ(engine->GetCurrentURL(), server.Url(path));
        EXPECT_EQ(engine->GetPageFailureReason(), reason);
        EXPECT_EQ(engine->GetState(true), DS_PAGE_FAILED);
        // Acknowledging the failure makes the engine idle, so the next case can start.
        EXPECT_EQ(engine->GetState(false), DS_IDLE);
    }

    // Nothing listens on a port the server had: libcurl's own words.
    int closedPort = 0;
    {
        // A server made and destroyed in this scope leaves a port that nothing listens on any
        // longer.
        qtest::TestHttpServer gone;
        closedPort = gone.Port();
    }
    engine->ClearDownloadItems();
    engine->GotoURL("http://127.0.0.1:" + std::to_string(closedPort) + "/x.html");
    ASSERT_EQ(WaitFinal(), DS_PAGE_FAILED);
    // The reason comes from libcurl. The test checks only that it names the host.
    EXPECT_NE(engine->GetPageFailureReason().find("127.0.0.1"), std::string::npos) << engine->GetPageFailureReason();
    // Acknowledges the failure so the next Run's GotoURL is accepted.
    engine->GetState(true);

    // A later success clears the reason.
    server.AddFile("/empty.html", "<html></html>");
    ASSERT_EQ(Run("/empty.html", Options()), DS_COMPLETED);
    // The reason of the earlier failure does not carry over to a successful job.
    EXPECT_EQ(engine->GetPageFailureReason(), "");
}

TEST_F(Engine, NegativeSizeInTheOptionsIsRefused)
{
    ConfigOptions options = Options();
    options.m_nMinSize = -1;
    // SetConfigOptions throws on a negative minimum size instead of storing it.
    EXPECT_EQ(ThrownText([&] { engine->SetConfigOptions(options); }), "Bad min file size");
}

} // namespace

namespace {

TEST_F(Engine, MissingDownloadFolderFailsEachFileNotTheJob)
{
    server.AddFile("/a.jpg", "data", "image/jpeg");
    server.AddFile("/page.html", Page({"a.jpg"}));
    engine->SetConfigOptions(Options());
    SaveSettings save;
    // The folder does not exist. The job itself still completes, but each file fails at its
    // temporary file.
    save.m_downloadFolder = folder.Dir() + "not-there/";
    engine->SetSaveSettings(save);
    engine->GotoURL(server.Url("/page.html"));
    ASSERT_EQ(WaitFinal(), DS_COMPLETED);
    const auto items = Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->GetStatus(), DIS_ERRORED);
    EXPECT_EQ(items[0]->GetStatusInfo(), "Filename: a.jpg\r\nInfo: Could not create temporary file to save contents.");
}

} // namespace

namespace {

TEST_F(Engine, SizeLimitsApplyToFilesNotToErrorPages)
{
    // The 404 carries a short HTML body. It is reported as an HTTP error, not skipped for being
    // under the 1 KB minimum.
    server.AddRoute("/missing.jpg", qtest::routes::Status(404, "<html>not here</html>"));
    server.AddFile("/tiny.jpg", "0123456789", "image/jpeg");
    server.AddFile("/page.html", Page({"missing.jpg", "tiny.jpg"}));
    ConfigOptions options = Options();
    options.m_nMinSize = 1;
    options.m_minSizeUnits = SU_KB;
    ASSERT_EQ(Run("/page.html", options), DS_COMPLETED);
    const auto items = Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->GetStatus(), DIS_ERRORED);
    EXPECT_EQ(items[0]->GetStatusInfo(),
              "Filename: missing.jpg\r\nInfo: HTTP error.  Requested file may not be present on server.");
    EXPECT_EQ(items[1]->GetStatus(), DIS_SKIPPED);
    // The 10-byte file is below 1 KB and skipped, but its size is still recorded.
    EXPECT_EQ(items[1]->GetFileSize(), 10);
}

} // namespace

// Faults of the file side: every failed or skipped item gives its slot back at once, so a
// job always ends, whatever the disk does.
namespace {

// Lowers the largest file this process may write, so that writes fail part-way as on a
// full disk; restores it afterwards.
class FileSizeLimit {
public:
    // Saves the current limit and SIGXFSZ handler and lowers only the soft limit, leaving the hard
    // one as it was, so the destructor can raise the soft limit again.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores the limit and then the signal handler, in reverse order of the constructor's
    // changes.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        ::signal(SIGXFSZ, m_oldHandler);
    }

private:
    // The limit in force before construction, restored by the destructor.
    rlimit m_old{};
    // The SIGXFSZ handler in force before construction.
    sighandler_t m_oldHandler = SIG_DFL;
};

TEST_F(Engine, ItemsThatCannotBeWrittenFreeTheirSlotAndKeepTheirReason)
{
    std::vector<std::string> links;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "w" + std::to_string(i) + ".bin";
        // 300000 bytes is well above the 64 KiB limit used below, so writes fail part-way through
        // each file.
        server.AddFile("/" + name, Bytes(300000, 'w'), "application/octet-stream");
        links.push_back(name);
    }
    server.AddFile("/page.html", Page(links));
    // A regular file whose name is then used as a folder path for one of the faults.
    folder.Write("plain-file", "not a folder");

    enum Fault { MissingFolder, FolderIsAFile, WriteFailsPartWay };
    for (const Fault fault : {MissingFolder, FolderIsAFile, WriteFailsPartWay}) {
        SCOPED_TRACE(fault);
        ConfigOptions options = Options();
        engine->ClearDownloadItems();
        engine->SetConfigOptions(options);
        SaveSettings save;
        // Three faults: a missing folder, a folder path that is a regular file, and the real
        // folder with the write limit lowered.
        save.m_downloadFolder = fault == MissingFolder   ? folder.Dir() + "gone/"
                                : fault == FolderIsAFile ? folder.Dir() + "plain-file/"
                                                         : folder.Dir();
        save.m_nMaxConcurrentDownloads = 1; // one stuck item would hold the only slot
        engine->SetSaveSettings(save);
        // The file-size limit is process-wide. It is active only for the write fault, and reset
        // right after the job so later writes in the test and TearDown are not cut short.
        std::optional<FileSizeLimit> limit;
        if (fault == WriteFailsPartWay)
            limit.emplace(64 * 1024);
        engine->GotoURL(server.Url("/page.html"));
        // With one slot, each failed item must free it for the next, or the job would never reach
        // its final state.
        ASSERT_EQ(WaitFinal(), DS_COMPLETED);
        limit.reset();

        const auto items = Items();
        ASSERT_EQ(items.size(), 4u);
        for (const auto& item : items) {
            EXPECT_EQ(item->GetStatus(), DIS_ERRORED) << item->GetFileName();
            // All three faults report the same temporary-file text.
            EXPECT_EQ(item->GetStatusInfo(), "Filename: " + item->GetFileName() +
                                                 "\r\nInfo: Could not create temporary file to save contents.");
        }
        EXPECT_TRUE(TempFiles(folder.Path()).empty());
        EXPECT_FALSE(folder.Has("w0.bin"));
        ASSERT_EQ(engine->GetState(true), DS_COMPLETED);
    }
}

TEST_F(Engine, FileLinksFollowOnlyWebRedirects)
{
    // A second server stands where the ftp:// redirect points; it must never see a
    // connection.
    qtest::TestHttpServer elsewhere;
    // The ftp URL points at the second server's port, so a followed redirect would show up there
    // as a connection.
    const std::string ftp = "ftp://127.0.0.1:" + std::to_string(elsewhere.Port()) + "/a.jpg";
    server.AddRedirect("/a.jpg", ftp);
    server.AddRedirect("/b.jpg", "file:///etc/hostname");
    // A relative redirect on the same server, which is followed to real.jpg.
    server.AddRedirect("/c.jpg", "/real.jpg");
    server.AddFile("/real.jpg", "real", "image/jpeg");
    server.AddFile("/page.html", Page({"a.jpg", "b.jpg", "c.jpg"}));
    ASSERT_EQ(Run("/page.html", Options()), DS_COMPLETED);
    const auto items = Items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->GetStatus(), DIS_ERRORED);
    EXPECT_EQ(items[1]->GetStatus(), DIS_ERRORED);
    EXPECT_EQ(items[2]->GetStatus(), DIS_COMPLETED);
    EXPECT_EQ(folder.Read("c.jpg"), "real");
    EXPECT_FALSE(folder.Has("b.jpg"));
    // No connection reached the second server, so the ftp redirect was not followed.
    EXPECT_EQ(elsewhere.ConnectionCount(), 0u);
}

TEST_F(Engine, SizeRangeHoldsForBodiesOfUnannouncedSize)
{
    using qtest::routes::Chunked;
    // 64 MiB without a length: stopped once past the maximum, long before the end.
    qtest::HttpRoute endless;
    endless.contentType = "application/octet-stream";
    endless.chunked = true;
    // 64 << 20 is 67108864 bytes, sent chunked with no length announced.
    endless.generatedSize = std::uint64_t(64) << 20;
    server.AddRoute("/endless.bin", endless);
    server.AddRoute("/small.bin", Chunked(Bytes(10 * 1024, 's'), 4096, "application/octet-stream"));
    server.AddRoute("/fits.bin", Chunked(Bytes(100 * 1024, 'f'), 4096, "application/octet-stream"));
    server.AddRoute("/empty.bin", qtest::routes::Empty());
    server.AddFile("/page.html", Page({"endless.bin", "small.bin", "fits.bin", "empty.bin"}));

    // The range is 50 KB to 1 MB: 10 KiB and 0 bytes are below it, 100 KiB fits, and the endless
    // body exceeds it.
    ConfigOptions options = Options();
    options.m_nMinSize = 50;
    options.m_minSizeUnits = SU_KB;
    options.m_nMaxSize = 1;
    options.m_maxSizeUnits = SU_MB;
    ASSERT_EQ(Run("/page.html", options), DS_COMPLETED);

    const std::map<std::string, DownloadItemStatus> expected = {{"endless.bin", DIS_SKIPPED},
                                                                {"small.bin", DIS_SKIPPED},
                                                                {"fits.bin", DIS_COMPLETED},
                                                                {"empty.bin", DIS_SKIPPED}};
    for (const auto& item : Items()) {
        SCOPED_TRACE(item->GetFileName());
        EXPECT_EQ(item->GetStatus(), expected.at(item->GetFileName()));
        if (item->GetStatus() == DIS_SKIPPED) {
            EXPECT_EQ(item->GetStatusInfo(),
                      "Filename: " + item->GetFileName() +
                          "\r\nInfo: Download skipped because file size was either too small or too large.");
            EXPECT_FALSE(folder.Has(item->GetFileName()));
        }
    }
    EXPECT_EQ(folder.Read("fits.bin"), Bytes(100 * 1024, 'f'));
    // Items()[0] is endless.bin, the first link on the page.
    const auto endlessItem = Items()[0];
    // 8 << 20 is 8388608 bytes. Staying under it shows the transfer was stopped soon after passing
    // 1 MB, not read to its 64 MiB end.
    EXPECT_LT(endlessItem->GetBytesTransferred(), 8 << 20) << "the body was not stopped at the maximum";
}

TEST_F(Engine, ConcurrencyBelowOneCountsAsOne)
{
    server.AddFile("/a.jpg", "a", "image/jpeg");
    server.AddFile("/b.jpg", "b", "image/jpeg");
    server.AddFile("/page.html", Page({"a.jpg", "b.jpg"}));
    // Zero and a negative slot count both let every file complete. Overwrite keeps the names the
    // same on the second run.
    for (const int slots : {0, -3}) {
        SCOPED_TRACE(slots);
        ASSERT_EQ(Run("/page.html", Options(), FSP_OVERWRITE, slots), DS_COMPLETED);
        for (const auto& item : Items())
            EXPECT_EQ(item->GetStatus(), DIS_COMPLETED) << item->GetFileName();
        ASSERT_EQ(engine->GetState(true), DS_COMPLETED);
    }
}

TEST_F(Engine, HttpLibraryStaysUpUntilTheJobLetsGo)
{
    // Idempotent: a second Init needs no second Cleanup.
    ASSERT_TRUE(InitHttpLibrary());
    ASSERT_TRUE(InitHttpLibrary());
    // A single Cleanup brings the library down after three Inits, so Init does not stack.
    CleanupHttpLibrary();
    EXPECT_FALSE(IsHttpLibraryUp());
    ASSERT_TRUE(InitHttpLibrary());

    server.AddRoute("/slow.jpg", qtest::routes::StallMidBody(Bytes(50000, 'l'), 10000, "image/jpeg"));
    server.AddFile("/page.html", Page({"slow.jpg"}));
    Start("/page.html", Options());
    ASSERT_TRUE(server.WaitForStalled("/slow.jpg"));

    // A front end that cleans up early must not pull libcurl from under the transfer.
    CleanupHttpLibrary();
    EXPECT_TRUE(IsHttpLibraryUp());
    // The running job counts as the one user.
    EXPECT_EQ(HttpLibraryUsers(), 1);
    server.Release("/slow.jpg");
    ASSERT_EQ(WaitFinal(), DS_COMPLETED);
    EXPECT_EQ(Items()[0]->GetStatus(), DIS_COMPLETED);
    // The worker let go before it published the final state.
    EXPECT_EQ(HttpLibraryUsers(), 0);
    EXPECT_FALSE(IsHttpLibraryUp());
    // Re-initialises only so TearDown's CleanupHttpLibrary has something to balance.
    ASSERT_TRUE(InitHttpLibrary()); // for TearDown's own cleanup
}

} // namespace

namespace {

TEST_F(Engine, UserAgentWithControlCharactersNeverReachesTheWire)
{
    server.AddFile("/a.jpg", "a", "image/jpeg");
    server.AddFile("/page.html", Page({"a.jpg"}));
    // Two agents carry control characters, CR LF and a tab, and one is a plain token. A CR LF in a
    // header value would otherwise start a new header line.
    for (const std::string& agent :
         {std::string("x\r\nX-Injected: 1"), std::string("tab\there"), std::string("Quarrow/1.2")}) {
        SCOPED_TRACE(agent);
        ConfigOptions options = Options();
        options.m_userAgent = agent;
        ASSERT_EQ(Run("/page.html", options, FSP_OVERWRITE), DS_COMPLETED);
        // The plain agent is sent as given. The others are replaced by the value this test expects
        // in their place.
        const std::string sent = agent == "Quarrow/1.2" ? agent : "Mozilla Firefox";
        for (const char* path : {"/page.html", "/a.jpg"}) {
            // Both the page request and the file request are checked, and no extra header line may
            // appear on either.
            EXPECT_EQ(server.LastRequestHeader(path, "User-Agent"), sent) << path;
            EXPECT_EQ(server.LastRequestHeader(path, "X-Injected"), "") << path;
        }
        ASSERT_EQ(engine->GetState(true), DS_COMPLETED);
    }
}

} // namespace
