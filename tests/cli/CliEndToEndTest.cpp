// quarrow-cli as a user runs it: the binary in a child process, against the in-process
// server, with its exit status, output and download folder checked.
#include "CliProcess.h"
#include "config/ExtraOptions.h"
#include "MiniJson.h"
#include "support/Sandbox.h"
#include "support/TestHttpServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using qtest::CliOutcome;
using qtest::JsonReader;
using qtest::JsonValue;

// Path of the built quarrow-cli binary, set at compile time.
const std::string kCli = QUARROW_CLI_PATH;

// A trailing newline adds no empty last line: "a\nb\n" gives {"a", "b"}.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    // A folder that was never created gives an empty list rather than an error.
    if (!fs::exists(folder))
        return names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // Sorted, so comparisons do not depend on the order the directory returns.
    std::sort(names.begin(), names.end());
    return names;
}

bool HasTempFile(const fs::path& folder)
{
    for (const std::string& name : FolderEntries(folder))
        if (name.rfind("TFR", 0) == 0)
            return true;
    return false;
}

std::string Bytes(std::size_t n, char seed)
{
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed + static_cast<char>(i * 7 % 251));
    return s;
}

// The last stdout line, parsed; every earlier line must be an item event.
JsonValue FinalObject(const CliOutcome& run, std::vector<JsonValue>* events = nullptr)
{
    const auto lines = Lines(run.out);
    // The CLI's stderr goes into the exception, so a run that printed nothing shows why.
    if (lines.empty())
        throw std::runtime_error("no output; stderr: " + run.err);
    // Every line but the last must be an item event; the events are kept only when the caller asks
    // for them.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        JsonValue e = JsonReader::Parse(lines[i]);
        EXPECT_EQ(e["event"].text, "item") << lines[i];
        if (events)
            events->push_back(std::move(e));
    }
    return JsonReader::Parse(lines.back());
}

// Each test gets its own server and temporary folder. The downloads folder beneath it is not
// created here; whether the CLI creates it is part of what is checked.
class CliEndToEnd : public ::testing::Test {
protected:
    qtest::TestHttpServer server;
    qtest::TempFolder temp;
    fs::path Folder() const { return temp.Path() / "downloads"; }
    void InterruptDuringDownloads(int sig);
    std::vector<std::string> Args(std::vector<std::string> extra, const std::string& path)
    {
        // The download folder comes first, then the test's flags, and the page URL always last.
        std::vector<std::string> args = {"-d", Folder().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back(server.Url(path));
        return args;
    }
};

TEST_F(CliEndToEnd, ListShowsTheAcceptedLinksInItemOrderAndWritesNothing)
{
    const std::string page = "<html><body>\n"
                             "<img src=\"photos/one.jpg\">\n" // relative
                             "<img src='/img/two.png'>\n"     // root-relative
                             "<a href=\"" +
                             server.Url("/abs/three.gif") +
                             "\">3</a>\n" // absolute
                             "<a href=\"notes.html\">not a wanted type</a>\n"
                             "<a href=\"archive.zip\">not a default type</a>\n"
                             "<a href=\"photos/one.jpg\">duplicate</a>\n"
                             "<img src=\"FOUR.JPG\">\n" // upper-case extension
                             "<a href=\"noext\">no extension</a>\n"
                             "<a href=\"ftp://elsewhere/five.jpg\">other scheme</a>\n"
                             "</body></html>\n";
    server.AddFile("/site/gallery/index.html", page);

    const CliOutcome run = qtest::RunCli(kCli, Args({"--list"}, "/site/gallery/index.html"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // The server root with no trailing slash, so the expected URLs below add their own "/".
    const std::string base = server.Url("");
    // Columns are index, kind, absolute URL, file name and source. notes.html, archive.zip, noext
    // and the ftp link are dropped, the second one.jpg is dropped as a duplicate, and FOUR.JPG is
    // kept despite its upper-case extension.
    EXPECT_EQ(run.out, "0\timage\t" + base +
                           "/site/gallery/photos/one.jpg\tone.jpg\timg-src\n"
                           "1\timage\t" +
                           base +
                           "/img/two.png\ttwo.png\timg-src\n"
                           "2\tanchor\t" +
                           base +
                           "/abs/three.gif\tthree.gif\ta-href\n"
                           "3\timage\t" +
                           base + "/site/gallery/FOUR.JPG\tFOUR.JPG\timg-src\n");
    EXPECT_FALSE(fs::exists(Folder())) << "a dry run creates nothing";
    // The count shows that list mode never requests the linked files themselves.
    EXPECT_EQ(server.TotalRequestCount(), 1u) << "only the page is fetched";

    // The types flag decides what is listed: exactly zip now.
    const CliOutcome zip = qtest::RunCli(kCli, Args({"--list", "-t", "zip"}, "/site/gallery/index.html"));
    ASSERT_EQ(zip.exitCode, 0) << zip.err;
    EXPECT_EQ(zip.out, "0\tanchor\t" + base + "/site/gallery/archive.zip\tarchive.zip\ta-href\n");
}

TEST_F(CliEndToEnd, JsonEndsWithTheFinalObjectAndErroredItemsGiveExitCodeOne)
{
    const std::string a = Bytes(5000, 'a'), b = Bytes(20000, 'b');
    server.AddFile("/p/a.jpg", a, "image/jpeg");
    server.AddFile("/p/b.png", b, "image/png");
    server.AddRoute("/p/gone.gif", qtest::routes::Status(500, "server fault"));
    // x.html is not a wanted type, so only three items follow.
    server.AddFile("/p/index.html",
                   "<a href=\"a.jpg\">a</a><img src=\"b.png\"><a href=\"gone.gif\">c</a><a href=\"x.html\">x</a>");

    const CliOutcome run = qtest::RunCli(kCli, Args({"--json", "--min", "0"}, "/p/index.html"));
    // One item fails with HTTP 500, and that alone makes the exit status 1 while the job state is
    // still DS_COMPLETED.
    ASSERT_EQ(run.exitCode, 1) << run.err;
    std::vector<JsonValue> events;
    const JsonValue final = FinalObject(run, &events);

    EXPECT_EQ(final["state"].text, "DS_COMPLETED");
    ASSERT_EQ(final["elapsed_seconds"].type, JsonValue::Number);
    EXPECT_GE(final["elapsed_seconds"].number, 0.0);
    EXPECT_LT(final["elapsed_seconds"].number, 60.0);
    const JsonValue& items = final["items"];
    ASSERT_EQ(items.type, JsonValue::Array);
    ASSERT_EQ(items.items.size(), 3u);

    // A size of -1 marks an item whose size and saved path are not expected.
    struct Expected {
        const char* file;
        const char* kind;
        const char* status;
        std::int64_t size;
        const char* info;
    };
    const Expected expected[] = {
        {"a.jpg", "anchor", "DIS_COMPLETED", 5000, "Completed"},
        {"b.png", "image", "DIS_COMPLETED", 20000, "Completed"},
        {"gone.gif", "anchor", "DIS_ERRORED", -1, "HTTP error.  Requested file may not be present on server"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].file);
        const JsonValue& item = items.items[i];
        for (const char* key :
             {"id", "file", "url", "kind", "source", "status", "size", "transferred", "saved_path", "info"})
            EXPECT_TRUE(item.Has(key)) << key;
        // Ids equal positions, so the items keep page order.
        EXPECT_EQ(item["id"].number, static_cast<double>(i));
        EXPECT_EQ(item["file"].text, expected[i].file);
        EXPECT_EQ(item["url"].text, server.Url(std::string("/p/") + expected[i].file));
        EXPECT_EQ(item["kind"].text, expected[i].kind);
        EXPECT_EQ(item["source"].text, std::string(expected[i].kind) == "image" ? "img-src" : "a-href");
        EXPECT_EQ(item["status"].text, expected[i].status);
        EXPECT_EQ(item["info"].text, expected[i].info);
        ASSERT_EQ(item["size"].type, JsonValue::Number);
        if (expected[i].size >= 0) {
            EXPECT_EQ(item["size"].number, static_cast<double>(expected[i].size));
            EXPECT_EQ(item["transferred"].number, static_cast<double>(expected[i].size));
            EXPECT_EQ(item["saved_path"].text, (Folder() / expected[i].file).string());
        } else {
            // An errored item reports an empty saved path.
            EXPECT_EQ(item["saved_path"].text, "");
        }
        // The events end on the same status as the final object.
        std::string last;
        // Events are scanned in order, so `last` ends as the final status reported for this id.
        for (const JsonValue& e : events)
            if (e["id"].number == static_cast<double>(i))
                last = e["status"].text;
        EXPECT_EQ(last, expected[i].status);
    }
    EXPECT_EQ(qtest::ReadFile(Folder() / "a.jpg"), a);
    EXPECT_EQ(qtest::ReadFile(Folder() / "b.png"), b);
    // Exactly the two completed files, with no TFR file and nothing for the errored item.
    EXPECT_EQ(FolderEntries(Folder()), (std::vector<std::string>{"a.jpg", "b.png"}));
}

TEST_F(CliEndToEnd, ExitCodesForSuccessFailedPagesAndBadCommandLines)
{
    server.AddFile("/ok/a.jpg", Bytes(3000, 'x'), "image/jpeg");
    server.AddFile("/ok/b.gif", Bytes(4000, 'y'), "image/gif");
    server.AddFile("/ok/index.html", "<img src=\"a.jpg\"><img src=\"b.gif\">");
    server.AddRoute("/missing.html", qtest::routes::Status(404, "<html>no</html>"));
    server.AddFile("/picture.png", Bytes(3000, 'p'), "image/png");

    {
        // Not a terminal: one line per finished item, then the summary.
        const CliOutcome run = qtest::RunCli(kCli, Args({}, "/ok/index.html"));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const auto lines = Lines(run.out);
        // At least two finished lines, the counts summary and the "Saved in" line.
        ASSERT_GE(lines.size(), 4u) << run.out;
        // Both run at once, so either may finish first.
        const std::set<std::string> finished = {lines[0], lines[1]};
        // 3000/1024 is about 2.93 and 4000/1024 is about 3.906, the sizes as printed.
        EXPECT_EQ(finished, (std::set<std::string>{"Completed  a.jpg  2.93 KB", "Completed  b.gif  3.906 KB"}));
        EXPECT_NE(run.out.find("2 completed, 0 skipped, 0 errored, 0 cancelled"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("Saved in " + Folder().string() + "/"), std::string::npos) << run.out;
    }
    const std::pair<const char*, std::string> failures[] = {
        {"/missing.html", "HTTP status 404"},
        {"/picture.png", "not an HTML page (Content-Type: image/png)"},
    };
    for (const auto& [page, reason] : failures) {
        SCOPED_TRACE(page);
        const CliOutcome run = qtest::RunCli(kCli, Args({"--json"}, page));
        // A page that cannot be fetched, or is not HTML, gives status 2 in both JSON and list
        // mode.
        EXPECT_EQ(run.exitCode, 2);
        // The fixed text stays; the reason follows it.
        EXPECT_NE(run.err.find("Could not retrieve requested URL: " + reason), std::string::npos) << run.err;
        const JsonValue final = FinalObject(run);
        EXPECT_EQ(final["state"].text, "DS_PAGE_FAILED");
        EXPECT_EQ(final["reason"].text, reason);
        const CliOutcome list = qtest::RunCli(kCli, Args({"--list"}, page));
        EXPECT_EQ(list.exitCode, 2);
        EXPECT_NE(list.err.find("Could not retrieve requested URL: " + reason), std::string::npos) << list.err;
        // List mode prints nothing to stdout when the page fails.
        EXPECT_EQ(list.out, "");
    }

    // Taken after the earlier runs, so the check below counts only requests from the bad command
    // lines.
    const std::size_t requests = server.TotalRequestCount();
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"-j", "9"},
                                                {"--policy", "never"},
                                                {"--min", "5XB"},
                                                {"--what"},
                                                // A line break in the user agent would add a request header.
                                                {"-A", "x\r\nX-Injected: 1"},
                                                {"-A", "tab\there"}}) {
        SCOPED_TRACE(bad.front());
        const CliOutcome run = qtest::RunCli(kCli, Args(bad, "/ok/index.html"));
        // 64 is the sysexits usage-error status; the checks require it, empty stdout and a
        // "quarrow-cli: " prefixed message.
        EXPECT_EQ(run.exitCode, 64);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("quarrow-cli: "), std::string::npos);
    }
    EXPECT_EQ(server.TotalRequestCount(), requests) << "a usage error fetches nothing";

    // Neither --help nor --version needs a URL.
    const CliOutcome help = qtest::RunCli(kCli, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: quarrow-cli [options] URL"), std::string::npos);
    const CliOutcome version = qtest::RunCli(kCli, {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    // rfind with position 0 returns 0 only when the output starts with the text.
    EXPECT_EQ(version.out.rfind("quarrow-cli ", 0), 0u);
}

TEST_F(CliEndToEnd, InterruptDuringDownloadsCancelsAndLeavesNoTemporaryFile)
{
    // Ctrl-C, kill, a closed terminal and Ctrl-\ all cancel and clean up.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(sig));
        InterruptDuringDownloads(sig);
    }
}

void CliEndToEnd::InterruptDuringDownloads(int sig)
{
    // The fixture lives across all four signals, so the previous run's files are removed first.
    fs::remove_all(Folder());
    const std::string big = Bytes(400000, 'g');
    server.AddFile("/s/small.jpg", Bytes(3000, 's'), "image/jpeg");
    server.AddRoute("/s/big.jpg", qtest::routes::StallMidBody(big, 100000, "image/jpeg"));
    // The count from earlier iterations is kept, so the wait below looks for a stall from this run
    // only.
    const int stalledBefore = server.StalledCount("/s/big.jpg");
    server.AddFile("/s/index.html", "<img src=\"small.jpg\"><img src=\"big.jpg\">");

    qtest::CliProcess cli(kCli, Args({"--json"}, "/s/index.html"));
    ASSERT_TRUE(server.WaitForStalled("/s/big.jpg", stalledBefore + 1, std::chrono::seconds(30)));
    // Waiting for the temporary file as well ensures the signal lands mid-transfer, which is the
    // case the cleanup must handle.
    ASSERT_TRUE(qtest::WaitFor([&] { return HasTempFile(Folder()); }, std::chrono::seconds(30)))
        << "the transfer holds a temporary file while it runs";
    cli.Signal(sig);
    const CliOutcome run = cli.Wait(std::chrono::seconds(30));

    // Status 3 means cancelled.
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_FALSE(HasTempFile(Folder()));
    const JsonValue final = FinalObject(run);
    EXPECT_EQ(final["state"].text, "DS_DOWNLOADS_CANCELLED");
    std::map<std::string, std::string> status;
    for (const JsonValue& item : final["items"].items)
        status[item["file"].text] = item["status"].text;
    EXPECT_EQ(status["big.jpg"], "DIS_CANCELLED");
    // small.jpg may or may not finish before the signal; the folder must hold it exactly when its
    // status says completed.
    EXPECT_EQ(FolderEntries(Folder()), status["small.jpg"] == "DIS_COMPLETED" ? std::vector<std::string>{"small.jpg"}
                                                                              : std::vector<std::string>{})
        << run.out;
}

TEST_F(CliEndToEnd, InterruptDuringThePageCancelsIt)
{
    for (const bool list : {false, true}) {
        SCOPED_TRACE(list ? "--list" : "--json");
        // Separate paths per mode, so each waits for its own first stall.
        const std::string page = list ? "/slow-list.html" : "/slow-job.html";
        server.AddRoute(page, qtest::routes::StallBeforeResponse("<img src=\"a.jpg\">"));
        qtest::CliProcess cli(kCli, Args({list ? "--list" : "--json"}, page));
        ASSERT_TRUE(server.WaitForStalled(page, 1, std::chrono::seconds(30)));
        cli.Signal(SIGINT);
        const CliOutcome run = cli.Wait(std::chrono::seconds(30));
        EXPECT_EQ(run.exitCode, 3) << run.err;
        if (list)
            EXPECT_EQ(run.out, "");
        else
            EXPECT_EQ(FinalObject(run)["state"].text, "DS_PAGE_CANCELLED");
    }
}

// A folder outside the sandbox (whose root only we may enter) that another user can reach:
// mode 0755, owned by us. Removed at the end.
class SharedFolder {
public:
    SharedFolder()
    {
        std::string pattern = "/tmp/quarrow-shared-XXXXXX";
        // mkdtemp replaces the X's with a unique name and creates the folder with mode 0700; the
        // chmod widens it so another user may enter.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        fs::permissions(m_path, fs::perms(0755));
    }
    ~SharedFolder()
    {
        std::error_code ec;
        // Owner rights are added back so remove_all can descend into anything a test narrowed; the
        // error codes keep the destructor from throwing.
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

constexpr uid_t kNobody = 65534;

// The binary where the unprivileged user can run it.
std::string CliCopyIn(const SharedFolder& shared)
{
    const fs::path copy = shared.Path() / "quarrow-cli";
    // Copied into the shared folder so the other user can reach and run it. Each SharedFolder is
    // new, so copy_file never finds the target already there.
    fs::copy_file(kCli, copy);
    fs::permissions(copy, fs::perms(0755));
    return copy.string();
}

TEST_F(CliEndToEnd, UnwritableFolderAndFullDiskEndWithErroredItemsAndExitCodeOne)
{
    std::string page = "<html>";
    for (int i = 0; i < 4; ++i) {
        const std::string name = "f" + std::to_string(i) + ".jpg";
        // Each file is 300000 bytes, well above the 64 KiB limit used in the full-disk case.
        server.AddFile("/d/" + name, Bytes(300000, 'f'), "image/jpeg");
        page += "<img src=\"" + name + "\">";
    }
    server.AddFile("/d/index.html", page + "</html>");

    struct Case {
        const char* name;
        bool asNobody;       // the folder is ours, the program runs as someone else
        rlim_t maxFileBytes; // writes fail part-way, as on a full disk
    };
    // In the first case the folder belongs to us with mode 0755, so the other user cannot write in
    // it. In the second, a file size limit of 65536 bytes makes writes fail part-way through each
    // 300000-byte file.
    for (const Case c : {Case{"folder the user cannot write", true, 0}, Case{"full disk", false, 64 * 1024}}) {
        SCOPED_TRACE(c.name);
        if (c.asNobody && ::geteuid() != 0)
            GTEST_SKIP() << "needs root to run the program as another user";
        SharedFolder shared;
        const fs::path downloads = shared.Path() / "downloads";
        fs::create_directory(downloads);
        fs::permissions(downloads, fs::perms(0755));
        const std::string binary = c.asNobody ? CliCopyIn(shared) : kCli;
        qtest::CliLaunch launch;
        launch.uid = c.asNobody ? kNobody : 0;
        launch.maxFileBytes = c.maxFileBytes;
        const CliOutcome run =
            qtest::RunCli(binary, {"-d", downloads.string(), "-j", "1", "--json", server.Url("/d/index.html")},
                          std::chrono::seconds(60), launch);
        // A timed-out run would make every check below meaningless.
        ASSERT_FALSE(run.timedOut) << "the job hung";
        EXPECT_EQ(run.exitCode, 1) << run.err;
        const JsonValue final = FinalObject(run);
        EXPECT_EQ(final["state"].text, "DS_COMPLETED");
        ASSERT_EQ(final["items"].items.size(), 4u);
        for (const JsonValue& item : final["items"].items) {
            EXPECT_EQ(item["status"].text, "DIS_ERRORED") << item["file"].text;
            // Both causes report the same info text for every item.
            EXPECT_EQ(item["info"].text, "Could not create temporary file to save contents") << item["file"].text;
        }
        // Neither finished files nor TFR files may remain.
        EXPECT_EQ(FolderEntries(downloads), std::vector<std::string>{}) << "no file, no TFR left";
    }
}

TEST_F(CliEndToEnd, DownloadFolderThatCannotBeLookedAtIsAClearError)
{
    server.AddFile("/p/index.html", "<img src=\"a.jpg\">");
    fs::create_symlink(temp.Path() / "loop-b", temp.Path() / "loop-a");
    // The two links point at each other, so any path through loop-a cannot be resolved.
    fs::create_symlink(temp.Path() / "loop-a", temp.Path() / "loop-b");
    struct Case {
        std::string folder;
        uid_t uid;
    };
    std::vector<Case> cases = {
        {(temp.Path() / "loop-a" / "sub").string(), 0},
        {(temp.Path() / (std::string(300, 'n')) / "sub").string(), 0},
    };
    SharedFolder shared;
    std::string binary = kCli;
    // The third case, a parent only its owner may enter, needs root to run the program as another
    // user; otherwise only the first two run.
    if (::geteuid() == 0) {
        // A parent folder only its owner may enter.
        const fs::path closed = shared.Path() / "closed";
        fs::create_directory(closed);
        fs::permissions(closed, fs::perms(0700));
        cases.push_back({(closed / "inner" / "downloads").string(), kNobody});
        binary = CliCopyIn(shared);
    }
    for (const Case& c : cases) {
        // Cut to 80 characters so the 300-character name does not swamp the trace.
        SCOPED_TRACE(c.folder.substr(0, 80));
        qtest::CliLaunch launch;
        launch.uid = c.uid;
        const CliOutcome run =
            qtest::RunCli(binary, {"-d", c.folder, server.Url("/p/index.html")}, std::chrono::seconds(60), launch);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        // The folder error must end the program normally with status 2, not by a signal.
        EXPECT_EQ(run.termSignal, 0);
        // The message names the folder with a trailing "/" and is followed by the reason in
        // parentheses.
        EXPECT_NE(run.err.find("Could not create download folder: " + c.folder + "/ ("), std::string::npos) << run.err;
    }
}

// A lazy-loading, responsive page as themes and CDNs write it. Out of the box every
// picture and clip is listed and harvested with where it was found; --sources none gives
// exactly the links img src and a href always gave, and so does a saved second options
// file with every source switched off.
TEST_F(CliEndToEnd, ResponsiveAndLazyPagesAreHarvestedFromEverySource)
{
    const std::map<std::string, std::string> files = {
        {"/blog/img/hero.jpg", Bytes(2100, 'h')},    {"/blog/img/blank.gif", Bytes(1040, 'b')},
        {"/blog/up/cat.jpg", Bytes(2200, 'c')},      {"/blog/up/cat-300.jpg", Bytes(1900, 'd')},
        {"/blog/up/cat-1024.jpg", Bytes(3300, 'e')}, {"/blog/up/w_600,c_fill/pic.png", Bytes(1700, 'p')},
        {"/blog/media/clip.mp4", Bytes(4096, 'v')},  {"/blog/media/poster.jpg", Bytes(1200, 'q')},
    };
    // Every file is served with one generic content type, so only the page decides what is found.
    for (const auto& [path, body] : files)
        server.AddFile(path, body, "application/octet-stream");
    server.AddFile("/blog/post.html", R"html(<!doctype html><html><head>
<style>.hero { background: #000 url("img/hero.jpg") center / cover }</style></head><body>
<div class="hero"></div>
<img src="img/blank.gif" data-src="up/cat.jpg" data-srcset="up/cat-300.jpg 300w, up/cat-1024.jpg 1024w">
<picture><source srcset="up/w_600,c_fill/pic.png 600w"><img src="img/blank.gif"></picture>
<video poster="media/poster.jpg"><source src="media/clip.mp4" type="video/mp4"></video>
</body></html>)html");
    // The page's folder, with a trailing slash, which every expected URL below extends.
    const std::string u = server.Url("/blog/");

    const CliOutcome list = qtest::RunCli(kCli, Args({"--list", "-t", "jpg,gif,png,mp4"}, "/blog/post.html"));
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // blank.gif is listed once though two img tags use it. The lazy attributes give three images,
    // srcset gives pic.png, and the video gives its poster and clip.
    EXPECT_EQ(Lines(list.out), (std::vector<std::string>{
                                   "0\timage\t" + u + "img/blank.gif\tblank.gif\timg-src",
                                   "1\timage\t" + u + "up/cat.jpg\tcat.jpg\tlazy",
                                   "2\timage\t" + u + "up/cat-300.jpg\tcat-300.jpg\tlazy",
                                   "3\timage\t" + u + "up/cat-1024.jpg\tcat-1024.jpg\tlazy",
                                   "4\timage\t" + u + "up/w_600,c_fill/pic.png\tpic.png\tsrcset",
                                   "5\timage\t" + u + "media/poster.jpg\tposter.jpg\tmedia",
                                   "6\tmedia\t" + u + "media/clip.mp4\tclip.mp4\tmedia",
                               }))
        << "backgrounds are off unless asked for";

    const CliOutcome classic =
        qtest::RunCli(kCli, Args({"--list", "-t", "jpg,gif,png,mp4", "--sources", "none"}, "/blog/post.html"));
    ASSERT_EQ(classic.exitCode, 0) << classic.err;
    // With no extra sources only the plain img src remains.
    EXPECT_EQ(classic.out, "0\timage\t" + u + "img/blank.gif\tblank.gif\timg-src\n");

    const CliOutcome some =
        qtest::RunCli(kCli, Args({"--list", "-t", "jpg,gif,png,mp4", "--sources", "srcset,media"}, "/blog/post.html"));
    ASSERT_EQ(some.exitCode, 0) << some.err;
    EXPECT_EQ(Lines(some.out), (std::vector<std::string>{
                                   "0\timage\t" + u + "img/blank.gif\tblank.gif\timg-src",
                                   "1\timage\t" + u + "up/w_600,c_fill/pic.png\tpic.png\tsrcset",
                                   "2\timage\t" + u + "media/poster.jpg\tposter.jpg\tmedia",
                                   "3\tmedia\t" + u + "media/clip.mp4\tclip.mp4\tmedia",
                               }));

    // The desktop program's saved choice is what the CLI starts from.
    qtest::TempFolder data;
    // The data folder is pointed at a temporary one, so the saved options written below are the
    // ones the CLI reads.
    qtest::ScopedEnv dataHome("XDG_DATA_HOME", data.Path().string());
    ExtraOptions off;
    // All four extra sources are switched off in the saved file.
    off.m_bSrcset = off.m_bLazy = off.m_bMedia = off.m_bCss = false;
    fs::create_directories(data.Path() / "Orlendi/Quarrow");
    data.Write(std::string("Orlendi/Quarrow/") + ExtraOptions::kFileName, off.ToXml());
    const CliOutcome saved = qtest::RunCli(kCli, Args({"--list", "-t", "jpg,gif,png,mp4"}, "/blog/post.html"));
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    // With every source saved as off and no --sources flag, the output must equal the --sources
    // none run.
    EXPECT_EQ(saved.out, classic.out);

    // And the harvest itself: every file, its bytes, and where each was found.
    const CliOutcome run =
        qtest::RunCli(kCli, Args({"--json", "-t", "jpg,gif,png,mp4", "--sources", "all"}, "/blog/post.html"));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const JsonValue final = FinalObject(run);
    const JsonValue& items = final["items"];
    // Eight distinct files, with the CSS background as the first item now that every source is on.
    ASSERT_EQ(items.items.size(), 8u);
    EXPECT_EQ(items.items[0]["source"].text, "css");
    EXPECT_EQ(items.items[7]["kind"].text, "media");
    EXPECT_EQ(items.items[7]["source"].text, "media");
    for (const auto& [path, body] : files)
        EXPECT_EQ(qtest::ReadFile(Folder() / fs::path(path).filename()), body) << path;
}

} // namespace

// Markup as real documentation pages write it: attributes before href and src, "../"
// links, character references, encoded names, queries and fragments, and a damaged tail.
TEST_F(CliEndToEnd, HarvestsEveryFileOfAPageWrittenAsRealPagesAre)
{
    const std::map<std::string, std::string> files = {
        {"/docs/_static/logo.png", Bytes(3000, 'l')}, {"/docs/html/a&b.jpg", Bytes(2000, 'a')},
        {"/docs/html/my file.gif", Bytes(1500, 'm')}, {"/docs/html/photo.jpg", Bytes(2500, 'p')},
        {"/docs/shots/x.png", Bytes(1800, 'x')},      {"/docs/html/note.png", Bytes(1200, 'n')},
    };
    for (const auto& [path, body] : files)
        server.AddFile(path, body, "image/png");
    // Repeated "<a href=" up to 256 KiB (262144 bytes) forms a tail that never closes a tag.
    std::string poison;
    while (poison.size() < 256 * 1024)
        poison += "<a href=";
    server.AddFile("/docs/html/index.html",
                   "<a class=\"reference internal\" href=\"../_static/logo.png\">logo</a>\n"
                   "<img alt=\"[Note]\" class=\"icon\" src=\"note.png\">\n"
                   "<a href=\"a&amp;b.jpg\">amp</a> <a href=\"my%20file.gif#top\">space</a>\n"
                   "<img style=\"width:100%\" src=\"./photo.jpg?v=3\">\n"
                   "<a href=\"./../shots/./x.png\">x</a>\n"
                   "<script>document.writeln('<img src=\"scripted.png\">');</script>\n"
                   "<!-- <img src=\"commented.png\"> -->\n"
                   // No file type can be written with these extensions: skipped, never fatal.
                   "<a href=\"odd.j%20pg\"> <a href=\"odd.%E5%86%99\"> <a href=\"odd.j&quot;pg\">\n" +
                       poison);

    const CliOutcome list = qtest::RunCli(kCli, Args({"--list", "-t", "gif"}, "/docs/html/index.html"));
    ASSERT_EQ(list.exitCode, 0) << list.err;
    // The URL keeps %20 while the file name column shows the decoded space, and the fragment is
    // gone from both.
    EXPECT_EQ(list.out, "0\tanchor\t" + server.Url("/docs/html/my%20file.gif") + "\tmy file.gif\ta-href\n");

    const CliOutcome run = qtest::RunCli(kCli, Args({"-t", "png,jpg,gif"}, "/docs/html/index.html"));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    // The saved names show the decoding: &amp; becomes "&", %20 becomes a space, the query and
    // fragment are dropped, and ./../shots/./x.png resolves to x.png. Neither the scripted nor the
    // commented image is saved.
    EXPECT_EQ(FolderEntries(Folder()),
              (std::vector<std::string>{"a&b.jpg", "logo.png", "my file.gif", "note.png", "photo.jpg", "x.png"}));
    for (const auto& [path, body] : files)
        EXPECT_EQ(qtest::ReadFile(Folder() / fs::path(path).filename()), body) << path;
}
