/*
 * Tests CLinkExtractor by handing it a page as raw bytes plus the page's own address, then calling
 * GetNextLink until it returns LK_NONE and comparing the whole ordered list of results with an
 * expected list. Drain and Extract collect kind, resolved address, file name and extension with
 * the extractor's default sources, while ExtractFrom first calls SetSources and also records which
 * part of the markup each link came from. The call order the tests rely on is: construct or Reset,
 * optionally SetSources, then GetNextLink repeatedly, where Reset keeps the chosen sources.
 * kFixturePage and kModernPage note on each line what that line must yield, so the expected
 * vectors can be read against them.
 */
#include "fetch/LinkExtractor.h"

#include <gtest/gtest.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// One result of GetNextLink, so that a whole page's output can be compared as a single vector and
// a mismatch shows which field differs.
struct Link {
    LinkKind kind;
    std::string url;
    std::string fileName;
    std::string extension;

    // The defaulted comparison (C++20) compares all four fields memberwise, so an extension or
    // file name mismatch fails the test even when the address matches.
    bool operator==(const Link&) const = default;
};

// Lives in the same anonymous namespace as Link, so gtest finds it by argument-dependent lookup
// and prints failing vectors field by field instead of as raw bytes.
void PrintTo(const Link& l, std::ostream* os)
{
    *os << "{" << l.kind << ", " << l.url << ", " << l.fileName << ", " << l.extension << "}";
}

// Copies through iterators over the whole string, so embedded NUL bytes survive; kFixturePage
// contains one, and a C-string conversion would cut the page short there.
std::vector<char> Bytes(const std::string& s) { return std::vector<char>(s.begin(), s.end()); }

// Every link the extractor hands out, in order, up to the first LK_NONE.
std::vector<Link> Drain(CLinkExtractor& ex)
{
    // The three strings are reused across calls, so after the loop they hold whatever the final
    // LK_NONE call left in them.
    std::vector<Link> links;
    std::string url, name, ext;
    // k is only assigned inside the condition, so the body always sees the kind of the link just
    // read, and the loop ends on the first LK_NONE.
    for (LinkKind k; (k = ex.GetNextLink(url, name, ext)) != LK_NONE;) {
        links.push_back({k, url, name, ext});
        // The cap turns an extractor that keeps returning the same link into a test failure
        // instead of a hang; no page used with Drain has anywhere near 1000 links.
        if (links.size() > 1000)
            break; // a cursor that never advances would loop forever
    }
    // Part of the contract: the call that returns LK_NONE must empty all three outputs, not leave
    // the previous link's values in place.
    EXPECT_TRUE(url.empty() && name.empty() && ext.empty());
    return links;
}

// No SetSources call, so this uses the extractor's default sources, which the modern-page test
// shows to be kClassicLinkSources (img src and a href only).
std::vector<Link> Extract(const std::string& html, const std::string& pageURL)
{
    CLinkExtractor ex(Bytes(html), pageURL);
    return Drain(ex);
}

// A link with the part of the markup it was read from.
struct SourcedLink {
    LinkSource source;
    LinkKind kind;
    std::string url;

    bool operator==(const SourcedLink&) const = default;
};

void PrintTo(const SourcedLink& l, std::ostream* os)
{
    *os << "{" << LinkSourceName(l.source) << ", " << LinkKindName(l.kind) << ", " << l.url << "}";
}

// Like Extract but chooses the sources explicitly and keeps the LinkSource reported with each
// link, which lets tests filter and compare by source.
std::vector<SourcedLink> ExtractFrom(const std::string& html, const std::string& pageURL, LinkSources sources)
{
    CLinkExtractor ex(Bytes(html), pageURL);
    // Sources are set after construction and before the first GetNextLink, so they apply to the
    // whole page.
    ex.SetSources(sources);
    std::vector<SourcedLink> links;
    std::string url, name, ext;
    // Left uninitialised on purpose of the check below: every GetNextLink call must write it,
    // including the final one.
    LinkSource source;
    for (LinkKind k; (k = ex.GetNextLink(url, name, ext, source)) != LK_NONE;) {
        links.push_back({source, k, url});
        // Higher cap than Drain because the damaged srcset tails can yield a few thousand
        // candidates; one link per loop turn still bounds a stuck cursor.
        if (links.size() > 100000)
            break; // a cursor that never advances would loop forever
    }
    // The end of the page is reported as LS_NONE as well as LK_NONE, so a caller can test either
    // one.
    EXPECT_EQ(LS_NONE, source);
    return links;
}

// Drops source and kind so that tests which only care about addresses can compare plain string
// lists.
std::vector<std::string> Urls(const std::vector<SourcedLink>& links)
{
    std::vector<std::string> urls;
    for (const SourcedLink& l : links)
        urls.push_back(l.url);
    return urls;
}

// Page bytes are not text: a NUL byte and bytes above 127 must not end the scan.
const char kBinary[] = "<p>\0\xff\xfe binary</p>";

// One page with the cases that matter, each line noting what it must give.
const std::string kFixturePage = std::string(R"html(<!DOCTYPE html>
<html><head><title>Fixture <img src="t.jpg"></title>
<style>a[href] > img { border: 0 } /* <img src="s.jpg"> */</style>
<script>document.writeln('<A HREF="../x.html">'); if (a<b) {}</script>
</head><body>
<IMG SRC="pics/a.jpg">                              yes: tag and attribute in capitals
<a href='/files/b.zip'>b</a>                        yes: root relative, single quotes
<a href="http://other/c.png">c</a>                  yes: absolute http keeps its host
<a href="https://secure.example/d/e.pdf">e</a>      yes: absolute https keeps its scheme
<a href="ftp://files.example/f.zip">f</a>           no: other scheme
<a href="HTTP://Other/g.zip">g</a>                  yes: scheme in capitals
<a href="mailto:someone@example.com">mail</a>       no: no address
<a href="javascript:void(0)">script</a>             no: no address
<a class="reference internal" href="about.html">    yes: another attribute first
<img alt="[Note]" src="note.png">                   yes: alt first
<img alt="../_images/x.png" src="h.jpg">            yes: a dot and slashes before src
<img class="d-block" style="display:none" width="100%" src=h2.jpg>  yes
<img srcset="big.jpg 2x" data-src="lazy.jpg" src="small.jpg">       yes: only src counts
<img data-src="only-lazy.jpg">                      no: no src
<a xlink:href="xl.zip" data-href="dh.zip">          no: only href counts
<img src="first.jpg" src="second.jpg">              yes: the first of two
<img width=10 height="20" src='j.gif'>              yes: plain attributes before src
<img src=k.png alt=k>                               yes: unquoted
<A HREF=l.tar.gz>l</A>                              yes: unquoted, two dots
<a	href="l2.zip">l2</a>                            yes: a tab after the tag name
<a/href="l3.zip">                                   yes: a slash separates too
<abbr href="l4.zip">                                no: not an a tag
<image src="l5.jpg">                                no: not an img tag
<a href="x">x</a>                                   yes: one character is a name too
<a href="//cdn.example/m.jpg">m</a>                 yes: network path takes the page's scheme
<a href="../n.jpg">n</a>                            yes: one level up
<a href="../../o.jpg">o</a>                         yes: two levels up
<a href="../../../p.jpg">p</a>                      yes: not above the root
<a href="./././q.jpg">q</a>                         yes: current directory
<a href=" 	sub/r.jpg 
 ">r</a>                                            yes: trimmed
<a href="a&amp;b.txt">amp</a>                       yes: character reference
<a href="apiref.html#module-x">apiref</a>           yes: fragment dropped
<a href="#top">top</a>                              yes: the page itself
<a href="photo.jpg?v=3">photo</a>                   yes: query kept in the address
<a href="img/s t.jpg">s</a>                         yes: blank encoded
<a href="dir/">dir</a>                              no: no file
<a href="u.zip" title="<img src=v.jpg> &gt; <a href=w.zip>">u</a>  yes, and nothing inside the title
<!-- <img src="commented.jpg"> -->
<!--> <img src="after-short-comment.jpg">          yes: "<!-->" ends the comment
<p title='<a href="in-value.zip">'>p</p>
<img
  src="y.jpg">                                      yes: line break inside the tag
)html") + std::string(kBinary, sizeof kBinary - 1) +
                                 R"html(
<img src="z.jpg">                                   yes: after a NUL byte
</body></html>)html";

TEST(LinkExtractorTest, FixturePageYieldsEveryLinkABrowserSeesInOrder)
{
    // The file name is the last path segment without the query, and the extension is what follows
    // its last dot: l.tar.gz gives "gz" and "x" gives "". The address is percent-encoded
    // ("s%20t.jpg") while the file name keeps the decoded blank.
    const std::vector<Link> expected = {
        {LK_IMAGE, "http://host/dir/sub/pics/a.jpg", "a.jpg", "jpg"},
        {LK_ANCHOR, "http://host/files/b.zip", "b.zip", "zip"},
        {LK_ANCHOR, "http://other/c.png", "c.png", "png"},
        {LK_ANCHOR, "https://secure.example/d/e.pdf", "e.pdf", "pdf"},
        {LK_ANCHOR, "http://other/g.zip", "g.zip", "zip"},
        {LK_ANCHOR, "http://host/dir/sub/about.html", "about.html", "html"},
        {LK_IMAGE, "http://host/dir/sub/note.png", "note.png", "png"},
        {LK_IMAGE, "http://host/dir/sub/h.jpg", "h.jpg", "jpg"},
        {LK_IMAGE, "http://host/dir/sub/h2.jpg", "h2.jpg", "jpg"},
        {LK_IMAGE, "http://host/dir/sub/small.jpg", "small.jpg", "jpg"},
        {LK_IMAGE, "http://host/dir/sub/first.jpg", "first.jpg", "jpg"},
        {LK_IMAGE, "http://host/dir/sub/j.gif", "j.gif", "gif"},
        {LK_IMAGE, "http://host/dir/sub/k.png", "k.png", "png"},
        {LK_ANCHOR, "http://host/dir/sub/l.tar.gz", "l.tar.gz", "gz"},
        {LK_ANCHOR, "http://host/dir/sub/l2.zip", "l2.zip", "zip"},
        {LK_ANCHOR, "http://host/dir/sub/l3.zip", "l3.zip", "zip"},
        {LK_ANCHOR, "http://host/dir/sub/x", "x", ""},
        {LK_ANCHOR, "http://cdn.example/m.jpg", "m.jpg", "jpg"},
        {LK_ANCHOR, "http://host/dir/n.jpg", "n.jpg", "jpg"},
        {LK_ANCHOR, "http://host/o.jpg", "o.jpg", "jpg"},
        {LK_ANCHOR, "http://host/p.jpg", "p.jpg", "jpg"},
        {LK_ANCHOR, "http://host/dir/sub/q.jpg", "q.jpg", "jpg"},
        {LK_ANCHOR, "http://host/dir/sub/sub/r.jpg", "r.jpg", "jpg"},
        {LK_ANCHOR, "http://host/dir/sub/a&b.txt", "a&b.txt", "txt"},
        {LK_ANCHOR, "http://host/dir/sub/apiref.html", "apiref.html", "html"},
        {LK_ANCHOR, "http://host/dir/sub/index.html", "index.html", "html"},
        {LK_ANCHOR, "http://host/dir/sub/photo.jpg?v=3", "photo.jpg", "jpg"},
        {LK_ANCHOR, "http://host/dir/sub/img/s%20t.jpg", "s t.jpg", "jpg"},
        {LK_ANCHOR, "http://host/dir/sub/u.zip", "u.zip", "zip"},
        {LK_IMAGE, "http://host/dir/sub/after-short-comment.jpg", "after-short-comment.jpg", "jpg"},
        {LK_IMAGE, "http://host/dir/sub/y.jpg", "y.jpg", "jpg"},
        {LK_IMAGE, "http://host/dir/sub/z.jpg", "z.jpg", "jpg"},
    };
    // The whole vector is compared at once, so a missing, extra or reordered link all fail here,
    // and PrintTo shows the difference.
    EXPECT_EQ(expected, Extract(kFixturePage, "http://host/dir/sub/index.html"));
}

// Each value as it stands in an href, and the address it names.
TEST(LinkExtractorTest, CharacterReferencesAreDecoded)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a&amp;b.txt", "http://host/a&b.txt"},
        {"a&amp b.txt", "http://host/a&%20b.txt"}, // legacy name without ";"
        {"a&#38;b.txt", "http://host/a&b.txt"},
        {"a&#x26;b.txt", "http://host/a&b.txt"},
        {"a&#X2f;b.txt", "http://host/a/b.txt"},
        {"a&#47b.txt", "http://host/a/b.txt"}, // ";" may be missing
        {"&lt;&gt;&quot;&apos;.txt", "http://host/%3C%3E%22'.txt"},
        {"caf&eacute;.jpg", "http://host/caf%C3%A9.jpg"},
        {"caf&#233;.jpg", "http://host/caf%C3%A9.jpg"},
        {"&#x1F600;.png", "http://host/%F0%9F%98%80.png"},
        {"&#150;.png", "http://host/%E2%80%93.png"}, // 0x80-0x9F as windows-1252
        {"&#0;.png", "http://host/%EF%BF%BD.png"},
        {"&#x110000;.png", "http://host/%EF%BF%BD.png"},
        {"&#99999999999999999999;.png", "http://host/%EF%BF%BD.png"},
        {"x.cgi?a=1&copy=2.zip", "http://host/x.cgi?a=1&copy=2.zip"}, // a query, not a reference
        {"x.cgi?a=1&copy;=2.zip", "http://host/x.cgi?a=1%C2%A9=2.zip"},
        {"a&nosuchname;b.txt", "http://host/a&nosuchname;b.txt"},
        {"a&#;b.txt", "http://host/a&"}, // no digits: "#" starts the fragment
        {"a&&b.txt", "http://host/a&&b.txt"},
        {"a&sol;b&period;txt", "http://host/a/b.txt"},
    };
    // Each value is wrapped in its own one-link page, so a failure names the value through the
    // streamed message.
    for (const auto& [value, url] : cases) {
        const std::vector<Link> links = Extract("<a href=\"" + value + "\">", "http://host/");
        // ASSERT_EQ returns from the whole test, so indexing links[0] below never runs on an empty
        // result.
        ASSERT_EQ(1u, links.size()) << value;
        EXPECT_EQ(url, links[0].url) << value;
    }
}

TEST(LinkExtractorTest, BaseHrefChangesWhatLinksResolveAgainst)
{
    const std::string page = R"(<head><base href="../static/"><base href="http://ignored/"></head>
        <img src="a.jpg"> <a href="/b.zip"> <a href="c/../d.jpg">)";
    EXPECT_EQ((std::vector<Link>{{LK_IMAGE, "http://host/static/a.jpg", "a.jpg", "jpg"},
                                 {LK_ANCHOR, "http://host/b.zip", "b.zip", "zip"},
                                 {LK_ANCHOR, "http://host/static/d.jpg", "d.jpg", "jpg"}}),
              Extract(page, "http://host/docs/index.html"));
    EXPECT_EQ((std::vector<Link>{{LK_IMAGE, "https://cdn.example/x/a.jpg", "a.jpg", "jpg"}}),
              Extract(R"(<base href="https://cdn.example/x/"><img src="a.jpg">)", "http://host/"));
    // A base that is no web address leaves the page's own.
    EXPECT_EQ((std::vector<Link>{{LK_IMAGE, "http://host/d/a.jpg", "a.jpg", "jpg"}}),
              Extract(R"(<base href="ftp://x/"><img src="a.jpg">)", "http://host/d/"));
}

TEST(LinkExtractorTest, HttpsPageResolvesRelativeLinksToHttps)
{
    const std::string page = R"(
        <img src="a.jpg"> <a href="/b.zip"> <a href="//cdn.example/c.png">
        <a href="../d.jpg"> <a href="../../e.jpg"> <a href="./f.jpg">
        <a href="http://plain.example/g.jpg"> <a href="https://other.example/h.jpg">)";
    const std::vector<Link> expected = {
        {LK_IMAGE, "https://host/dir/a.jpg", "a.jpg", "jpg"},
        {LK_ANCHOR, "https://host/b.zip", "b.zip", "zip"},
        {LK_ANCHOR, "https://cdn.example/c.png", "c.png", "png"},
        {LK_ANCHOR, "https://host/d.jpg", "d.jpg", "jpg"},
        {LK_ANCHOR, "https://host/e.jpg", "e.jpg", "jpg"},
        {LK_ANCHOR, "https://host/dir/f.jpg", "f.jpg", "jpg"},
        // An absolute link keeps its own scheme, whatever the page's.
        {LK_ANCHOR, "http://plain.example/g.jpg", "g.jpg", "jpg"},
        {LK_ANCHOR, "https://other.example/h.jpg", "h.jpg", "jpg"},
    };
    EXPECT_EQ(expected, Extract(page, "https://host/dir/index.html"));
}

TEST(LinkExtractorTest, UnusableLinksInTheMiddleAreSkipped)
{
    // Each value is copied into a std::string from the initializer list of string literals. Every
    // entry must be skipped on its own: a path with no file ("dir/", "./", "..", percent-encoded
    // "%2e%2e"), an empty or missing value, a non-web scheme, or a host with a blank.
    for (const std::string broken :
         {"<a href=\"dir/\">", "<img src=\"./\">", "<a href=\"..\">", "<a href=\"\">", "<a href=\"mailto:x@y\">",
          "<a href=\"//bad host/x.jpg\">", "<a href>", "<img src>", "<a href=\"%2e%2e\">"}) {
        // Sandwiching the broken link proves that skipping it neither ends the scan nor swallows
        // the link after it.
        const std::string page = "<img src=\"first.jpg\">" + broken + "<a href=\"last.zip\">";
        std::vector<Link> links = Extract(page, "http://host/dir/");
        ASSERT_FALSE(links.empty()) << broken;
        EXPECT_EQ((Link{LK_IMAGE, "http://host/dir/first.jpg", "first.jpg", "jpg"}), links.front()) << broken;
        EXPECT_EQ((Link{LK_ANCHOR, "http://host/dir/last.zip", "last.zip", "zip"}), links.back()) << broken;
        // Exactly two links: the broken one must not come out in some other form either.
        EXPECT_EQ(2u, links.size()) << broken;
    }
}

// Pages that never close what they open: the links before the damage come out, the rest
// of the page is text a browser would not read as tags either, and nothing is thrown.
TEST(LinkExtractorTest, DamagedPagesNeverFailAndKeepTheLinksBefore)
{
    // Ten good links precede every damaged tail; all ten must come out whatever follows.
    std::string good;
    for (int i = 0; i < 10; ++i)
        good += "<a href=\"f" + std::to_string(i) + ".zip\">";
    // Appends whole units until the size reaches the target, so the result can overshoot by less
    // than one unit.
    const auto repeat = [](const std::string& unit, std::size_t bytes) {
        std::string s;
        while (s.size() < bytes)
            s += unit;
        return s;
    };
    // Each tail leaves something unclosed: a quote, a comment, a script, an attribute list, or a
    // tag cut off after "<", "</", "<!" or "<!-". The larger tails run from 64 KiB to about 1 MiB,
    // and the NUL-bearing unit is built with an explicit length of 6 so its leading NUL byte is
    // kept.
    const std::string tails[] = {
        repeat("<a href=", 256 * 1024),
        repeat("<img src=\"", 256 * 1024),
        repeat("<a href='x", 64 * 1024),
        repeat("<!-- <a href=z.zip>", 64 * 1024),
        "<script>" + repeat("<a href=s.zip>", 64 * 1024),
        "<a href=\"" + std::string(1 << 20, 'q'),
        "<a " + repeat("k=v ", 256 * 1024),
        repeat("<div><span>", 128 * 1024),
        repeat(std::string("\0\xff<\x80&#", 6), 128 * 1024),
        "<a href=\"t.zip\"",
        "<",
        "</",
        "<!",
        "<!-",
    };
    for (const std::string& tail : tails) {
        const std::vector<Link> links = Extract(good + tail, "http://host/");
        // No link may come out of any tail, not even from the complete-looking "<a href=\"t.zip\""
        // that lacks its ">". The message is cut to 20 characters so megabyte tails do not flood
        // the output.
        ASSERT_EQ(10u, links.size()) << tail.substr(0, 20);
        EXPECT_EQ("http://host/f9.zip", links.back().url);
    }
}

TEST(LinkExtractorTest, PagesWithoutLinks)
{
    // Covers plain text, an anchor with no href, an img with no src, and a one-character page.
    for (const std::string page : {"<html><body>no links here</body></html>", "<a name=\"top\">", "<img>", "x"}) {
        CLinkExtractor ex(Bytes(page), "http://host/");
        // Outputs start as "stale" so the checks below prove that LK_NONE clears them rather than
        // leaving them untouched.
        std::string url = "stale", name = "stale", ext = "stale";
        EXPECT_EQ(LK_NONE, ex.GetNextLink(url, name, ext)) << page;
        EXPECT_EQ("", url);
        EXPECT_EQ("", name);
        EXPECT_EQ("", ext);
    }
}

// Links directly at the start and end of the page, with no surrounding whitespace, are found; a
// tag missing its closing ">" at the end of the page yields nothing.
TEST(LinkExtractorTest, LinksAtTheEdgesOfThePage)
{
    EXPECT_EQ((std::vector<Link>{{LK_IMAGE, "http://host/a.jpg", "a.jpg", "jpg"},
                                 {LK_ANCHOR, "http://host/b.zip", "b.zip", "zip"}}),
              Extract("<img src=a.jpg><a href=b.zip>", "http://host/"));
    EXPECT_EQ((std::vector<Link>{}), Extract("<a href=b.zip", "http://host/"));
    EXPECT_EQ((std::vector<Link>{}), Extract("<a", "http://host/"));
}

TEST(LinkExtractorTest, PageAddressesWithoutPathOrWithPort)
{
    const std::string page = R"(<img src="a.jpg"><a href="/b/c.zip">)";
    EXPECT_EQ((std::vector<Link>{{LK_IMAGE, "http://host/a.jpg", "a.jpg", "jpg"},
                                 {LK_ANCHOR, "http://host/b/c.zip", "c.zip", "zip"}}),
              Extract(page, "http://host"));
    EXPECT_EQ((std::vector<Link>{{LK_IMAGE, "http://host:8080/a/b/a.jpg", "a.jpg", "jpg"},
                                 {LK_ANCHOR, "http://host:8080/b/c.zip", "c.zip", "zip"}}),
              Extract(page, "http://host:8080/a/b/"));
    EXPECT_EQ((std::vector<Link>{{LK_IMAGE, "http://host:8080/a/a.jpg", "a.jpg", "jpg"},
                                 {LK_ANCHOR, "http://host:8080/b/c.zip", "c.zip", "zip"}}),
              Extract(page, "HTTP://HOST:8080/a/b.html#x"));
}

TEST(LinkExtractorTest, ConstructorRejectsBadInput)
{
    // Each case pairs inputs with the exact exception text, so a change to a message fails here.
    struct Case {
        std::string html;
        std::string url;
        std::string error;
    };
    // Empty page bytes, an empty page address, a non-http scheme and a relative page address must
    // each throw std::runtime_error.
    const Case cases[] = {
        {"", "http://host/", "Invalid html text passed into CLinkExtractor constructor"},
        {"<img src=\"a.jpg\">", "", "Invalid value passed into CLinkExtractor constructor for current URL"},
        {"<img src=\"a.jpg\">", "ftp://host/index.html", "Invalid string passed in for absolute URL!"},
        {"<img src=\"a.jpg\">", "index.html", "Invalid string passed in for absolute URL!"},
    };
    for (const auto& c : cases) {
        // If construction does not throw, ADD_FAILURE records it and the loop goes on to the next
        // case.
        try {
            CLinkExtractor ex(Bytes(c.html), c.url);
            ADD_FAILURE() << "no error for " << c.url;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(c.error, e.what()) << c.url;
        }
    }
}

// A default-constructed extractor has no page and returns LK_NONE. Reset may be called at any
// point, even after some links were taken, and it discards everything pending from the old page.
TEST(LinkExtractorTest, ResetStartsOverOnTheNewPage)
{
    CLinkExtractor ex;
    std::string url, name, ext;
    EXPECT_EQ(LK_NONE, ex.GetNextLink(url, name, ext));

    // The first link of the page is taken, leaving a2.jpg pending for the next Reset to discard.
    ex.Reset(Bytes(R"(<img src="a1.jpg"><img src="a2.jpg">)"), "http://one/");
    ASSERT_EQ(LK_IMAGE, ex.GetNextLink(url, name, ext));
    EXPECT_EQ("http://one/a1.jpg", url);

    // Half-way through the first page, a new page replaces it entirely.
    ex.Reset(Bytes(R"(<a href="b1.zip"><a href="b2.zip">)"), "https://two/x/");
    EXPECT_EQ((std::vector<Link>{{LK_ANCHOR, "https://two/x/b1.zip", "b1.zip", "zip"},
                                 {LK_ANCHOR, "https://two/x/b2.zip", "b2.zip", "zip"}}),
              Drain(ex));
    // The end is final until the next reset.
    EXPECT_EQ(LK_NONE, ex.GetNextLink(url, name, ext));

    ex.Reset(Bytes(R"(<img src="c.jpg">)"), "http://three/");
    EXPECT_EQ((std::vector<Link>{{LK_IMAGE, "http://three/c.jpg", "c.jpg", "jpg"}}), Drain(ex));

    // A failed reset must not leave the earlier page's links behind.
    ex.Reset(Bytes(R"(<img src="d1.jpg"><img src="d2.jpg">)"), "http://four/");
    ASSERT_EQ(LK_IMAGE, ex.GetNextLink(url, name, ext));
    // A Reset that throws must still drop the earlier page, so the pending d2.jpg must not appear
    // afterwards.
    EXPECT_THROW(ex.Reset(Bytes(R"(<img src="e.jpg">)"), "ftp://five/"), std::runtime_error);
    EXPECT_EQ(LK_NONE, ex.GetNextLink(url, name, ext));
    // The braces make an empty vector<char>, which fails like an empty page passed to the
    // constructor.
    EXPECT_THROW(ex.Reset({}, "http://six/"), std::runtime_error);
    EXPECT_EQ(LK_NONE, ex.GetNextLink(url, name, ext));
}

// The extractor must not read the caller's vector after construction: the buffer is overwritten
// between two calls and the second link is still read correctly.
TEST(LinkExtractorTest, KeepsItsOwnCopyOfThePage)
{
    std::vector<char> page = Bytes(R"(<img src="a.jpg"><img src="b.jpg">)");
    CLinkExtractor ex(page, "http://host/");
    std::string url, name, ext;
    ASSERT_EQ(LK_IMAGE, ex.GetNextLink(url, name, ext));
    // assign keeps the same size and fills it with blanks, so reading through a stored reference
    // would now find no tag.
    page.assign(page.size(), ' '); // the caller reuses its buffer
    ASSERT_EQ(LK_IMAGE, ex.GetNextLink(url, name, ext));
    EXPECT_EQ("http://host/b.jpg", url);
}

// Markup as today's pages write it: a theme's lazy loader, a responsive picture, a video
// with its sources, a hero with a CSS background, and the placeholders they leave in src.
const std::string kModernPage = R"html(<!doctype html>
<html><head>
<link rel="stylesheet" href="/wp-content/themes/x/style.css">
<style>
  @font-face { font-family: X; src: url(/fonts/x.woff2) format("woff2"); }
  .hero { background: #000 url("/img/hero.jpg") no-repeat center / cover; }
  @media (min-width: 800px) { .hero:hover { background-image: url('/img/hero-wide.jpg'); } }
  /* .old { background: url(/img/commented.jpg) } */
  .icon { cursor: url(/img/cursor.png), auto; }
</style>
</head><body>
<div class="hero" style="background-image: url(&quot;banner.webp&quot;); color: red"></div>
<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" data-src="/uploads/2026/11/cat.jpg"
     data-srcset="/uploads/2026/11/cat-300x200.jpg 300w, /uploads/2026/11/cat-1024x683.jpg 1024w"
     class="lazyload" alt="A cat">
<img src="/img/blank.gif" data-lazy-src="/uploads/dog.png" data-original="/uploads/dog-orig.png">
<picture>
  <source type="image/avif" srcset="photo.avif 1x, photo@2x.avif 2x">
  <source media="(max-width: 600px)" srcset="https://res.example/image/upload/w_600,c_fill/photo.jpg">
  <img src="photo.jpg" srcset="photo-480.jpg 480w, photo-800.jpg 800w" sizes="(max-width: 600px) 480px, 800px">
</picture>
<video controls poster="/media/poster.jpg" src="/media/clip.webm">
  <source src="/media/clip.mp4" type="video/mp4">
  <track src="/media/clip.vtt" kind="subtitles">
</video>
<audio src="podcast.mp3"></audio>
<a href="/files/brochure.pdf" style="background:url(/img/pdf-icon.svg) left no-repeat">Brochure</a>
<script>var t = '<img src="in-script.jpg" srcset="in-script-2x.jpg 2x">';</script>
<noscript><img src="/uploads/2026/11/cat.jpg"></noscript>
</body></html>)html";

TEST(LinkExtractorTest, ModernPageYieldsEverySourceInDocumentOrder)
{
    // Kinds follow the element and attribute: poster is LK_IMAGE, while video, source and audio
    // src are LK_MEDIA. The CSS icon on the anchor follows its href because style comes after href
    // in that tag.
    const std::vector<SourcedLink> expected = {
        {LS_CSS, LK_IMAGE, "http://shop.example/img/hero.jpg"},
        {LS_CSS, LK_IMAGE, "http://shop.example/img/hero-wide.jpg"},
        {LS_CSS, LK_IMAGE, "http://shop.example/blog/banner.webp"},
        {LS_LAZY, LK_IMAGE, "http://shop.example/uploads/2026/11/cat.jpg"},
        {LS_LAZY, LK_IMAGE, "http://shop.example/uploads/2026/11/cat-300x200.jpg"},
        {LS_LAZY, LK_IMAGE, "http://shop.example/uploads/2026/11/cat-1024x683.jpg"},
        {LS_IMG_SRC, LK_IMAGE, "http://shop.example/img/blank.gif"},
        {LS_LAZY, LK_IMAGE, "http://shop.example/uploads/dog.png"},
        {LS_LAZY, LK_IMAGE, "http://shop.example/uploads/dog-orig.png"},
        {LS_SRCSET, LK_IMAGE, "http://shop.example/blog/photo.avif"},
        {LS_SRCSET, LK_IMAGE, "http://shop.example/blog/photo@2x.avif"},
        {LS_SRCSET, LK_IMAGE, "https://res.example/image/upload/w_600,c_fill/photo.jpg"},
        {LS_IMG_SRC, LK_IMAGE, "http://shop.example/blog/photo.jpg"},
        {LS_SRCSET, LK_IMAGE, "http://shop.example/blog/photo-480.jpg"},
        {LS_SRCSET, LK_IMAGE, "http://shop.example/blog/photo-800.jpg"},
        {LS_MEDIA, LK_IMAGE, "http://shop.example/media/poster.jpg"},
        {LS_MEDIA, LK_MEDIA, "http://shop.example/media/clip.webm"},
        {LS_MEDIA, LK_MEDIA, "http://shop.example/media/clip.mp4"},
        {LS_MEDIA, LK_MEDIA, "http://shop.example/blog/podcast.mp3"},
        {LS_A_HREF, LK_ANCHOR, "http://shop.example/files/brochure.pdf"},
        {LS_CSS, LK_IMAGE, "http://shop.example/img/pdf-icon.svg"},
        {LS_IMG_SRC, LK_IMAGE, "http://shop.example/uploads/2026/11/cat.jpg"},
    };
    // The page address names post.html, so relative links resolve under /blog/.
    EXPECT_EQ(expected, ExtractFrom(kModernPage, "http://shop.example/blog/post.html", kAllLinkSources));
}

// Each switch adds exactly its own links and takes nothing from the others; with none of
// the new ones the links are what img src and a href always gave.
TEST(LinkExtractorTest, EachSourceIsSwitchedOnItsOwn)
{
    // Holds the page address against which every extraction in this test resolves.
    const std::string page = "http://shop.example/blog/post.html";
    const std::vector<SourcedLink> all = ExtractFrom(kModernPage, page, kAllLinkSources);
    // For each source set, the expected list is the all-sources result filtered by the set's bits
    // in the same order. So turning one source on or off never adds, drops or reorders links of
    // any other source, and LS_NONE gives nothing.
    for (const LinkSources sources :
         {kClassicLinkSources, LinkSources{LS_IMG_SRC}, LinkSources{LS_A_HREF}, LinkSources{LS_SRCSET},
          LinkSources{LS_LAZY}, LinkSources{LS_MEDIA}, LinkSources{LS_CSS}, kClassicLinkSources | LS_SRCSET,
          LinkSources{LS_LAZY | LS_CSS}, LinkSources{LS_NONE}}) {
        std::vector<SourcedLink> expected;
        for (const SourcedLink& l : all)
            if (sources & l.source)
                expected.push_back(l);
        EXPECT_EQ(expected, ExtractFrom(kModernPage, page, sources)) << "sources " << sources;
    }

    // The classic links of both fixtures, through the extractor's own default.
    CLinkExtractor ex(Bytes(kModernPage), page);
    EXPECT_EQ(kClassicLinkSources, ex.GetSources());
    // The four classic links of the modern page: the two img src values, the anchor, and the img
    // inside noscript.
    const std::vector<std::string> classic = {"http://shop.example/img/blank.gif", "http://shop.example/blog/photo.jpg",
                                              "http://shop.example/files/brochure.pdf",
                                              "http://shop.example/uploads/2026/11/cat.jpg"};
    std::vector<std::string> got;
    for (const Link& l : Drain(ex))
        got.push_back(l.url);
    EXPECT_EQ(classic, got);

    // Reading more sources takes none of the classic links away nor moves them.
    const auto classicFixture = ExtractFrom(kFixturePage, "http://host/dir/sub/index.html", kClassicLinkSources);
    auto withAll = ExtractFrom(kFixturePage, "http://host/dir/sub/index.html", kAllLinkSources);
    // std::erase_if (C++20) removes every link whose source is not in the classic set, keeping the
    // order of the rest.
    std::erase_if(withAll, [](const SourcedLink& l) { return !(kClassicLinkSources & l.source); });
    EXPECT_EQ(classicFixture, withAll);
    // Matches the 32 links of the fixture test, so the classic set here means the same as
    // Extract's default.
    EXPECT_EQ(32u, classicFixture.size());
}

// srcset values as sites write them, and the candidate addresses each holds.
TEST(LinkExtractorTest, SrcsetCandidatesAreSplitAsABrowserSplitsThem)
{
    // A candidate's address runs up to whitespace, and trailing commas are stripped. So
    // "a.jpg,b.jpg" is one address, while "a.jpg, b.jpg" is two. After an address, descriptors run
    // to the next comma outside parentheses. With no comma, "&amp; b.jpg" stays descriptor text.
    // "&#44;" is decoded into a literal comma that belongs to the address. Empty or comma-only
    // values give no candidates.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a.jpg", {"a.jpg"}},
        {"a.jpg 1x, b.jpg 2x", {"a.jpg", "b.jpg"}},
        {"a.jpg 1x,b.jpg 2x", {"a.jpg", "b.jpg"}},
        {"a.jpg,b.jpg", {"a.jpg,b.jpg"}},     // one address: commas inside it belong to it
        {"a.jpg, b.jpg", {"a.jpg", "b.jpg"}}, // trailing comma ends an address
        {"  a.jpg   480w ,\n\tb.jpg 800w  ", {"a.jpg", "b.jpg"}},
        {",,a.jpg,, ,b.jpg 2x,", {"a.jpg", "b.jpg"}},
        {"w_300,h_200/c.jpg 300w, w_600,h_400/c.jpg 600w", {"w_300,h_200/c.jpg", "w_600,h_400/c.jpg"}},
        {"a.jpg (min-width: 1px, x) 1x, b.jpg", {"a.jpg", "b.jpg"}}, // a comma in parentheses
        {"a.jpg 1x &amp; b.jpg", {"a.jpg"}},                         // no comma: one candidate
        {"a&#44;b.jpg 1x, c.jpg 2x", {"a,b.jpg", "c.jpg"}},
        {"", {}},
        {" , , ", {}},
    };
    for (const auto& [value, names] : cases) {
        std::vector<std::string> expected;
        for (const std::string& n : names)
            expected.push_back("http://host/" + n);
        // Only LS_SRCSET is on, so the img element's lack of src adds nothing and only candidates
        // are counted.
        EXPECT_EQ(expected, Urls(ExtractFrom("<img srcset=\"" + value + "\">", "http://host/", LS_SRCSET))) << value;
    }
}

// Declarations as style attributes and style elements write them, and the addresses
// they hold.
TEST(LinkExtractorTest, CssBackgroundsAreReadFromStylesOnly)
{
    // Only background and background-image declarations are read, with property names and url(
    // matched in any case. url() values are taken from image-set and comma lists, but data:
    // addresses are not. CSS strings and comments are skipped, custom properties and var() are not
    // resolved, and an unclosed url( yields nothing.
    const std::pair<std::string, std::vector<std::string>> attributes[] = {
        {"background-image:url(a.png)", {"a.png"}},
        {"BACKGROUND: URL( 'a.png' ) no-repeat", {"a.png"}},
        {"background: url('a b.png')", {"a%20b.png"}},
        {"color: red; background-image: url(a.png), url(b.png)", {"a.png", "b.png"}},
        {"background-image: image-set(url(a.png) 1x, url(b.png) 2x)", {"a.png", "b.png"}},
        {"background: url(data:image/png;base64,iVBO) , url(c.png)", {"c.png"}},
        {"list-style-image: url(a.png); mask: url(m.svg); cursor: url(c.cur)", {}},
        {"--bg: url(a.png); background: var(--bg)", {}},
        {"content: 'background: url(x.png)'; background: url(y.png)", {"y.png"}},
        {"/* background: url(x.png) */ background: url(y.png)", {"y.png"}},
        {"background: url(a.png", {}}, // never closed
        {"background:", {}},
    };
    // Each declaration is checked twice, as a style attribute and inside a rule of a style
    // element, and both must agree.
    for (const auto& [style, names] : attributes) {
        std::vector<std::string> expected;
        for (const std::string& n : names)
            expected.push_back("http://host/" + n);
        EXPECT_EQ(expected, Urls(ExtractFrom("<div style=\"" + style + "\">", "http://host/", LS_CSS))) << style;
        EXPECT_EQ(expected, Urls(ExtractFrom("<style>.x{" + style + "}</style>", "http://host/", LS_CSS))) << style;
    }

    // Rules inside @media blocks and a second style element are read.
    // "background:url(selector.png){}" stands where a selector is expected after ".d{}", so it is
    // not a declaration and yields nothing.
    const std::string sheet = R"css(<style>
        a:hover{background:url(h.png)} .b { background-image: url(b.png) }
        @media print { .c { background: url(c.png) } } .d{}background:url(selector.png){}
        </style><style media="x">.e{background:url(e.png)}</style><div style="background:url(f.png)">)css";
    // Style elements come first in document order, then the div's style attribute.
    EXPECT_EQ((std::vector<std::string>{"http://host/h.png", "http://host/b.png", "http://host/c.png",
                                        "http://host/e.png", "http://host/f.png"}),
              Urls(ExtractFrom(sheet, "http://host/", LS_CSS)));
    // Without the switch, a style element stays text and style attributes are not read.
    EXPECT_EQ((std::vector<std::string>{}), Urls(ExtractFrom(sheet, "http://host/", kClassicLinkSources)));
}

// Media elements: src and poster of video, src of audio and of source; lazy addresses on
// the same elements count as lazy ones.
TEST(LinkExtractorTest, MediaElementsAndTheirLazyAddresses)
{
    // poster counts only on video; on audio and img it is ignored. source gives src as media and
    // srcset as srcset. A lazy data-src on video or source keeps the element's LK_MEDIA kind but
    // reports LS_LAZY, and an a element's src is ignored.
    const std::string page = R"(<video src=v.mp4 poster=p.jpg data-src=lazy-v.mp4><source src=s.webm>
        <source data-src=lazy-s.webm></video><audio src=a.ogg poster=no.jpg></audio>
        <img poster=no2.jpg><source srcset="pic.webp"><a src="no3.mp4" href="yes.html">)";
    EXPECT_EQ((std::vector<SourcedLink>{{LS_MEDIA, LK_MEDIA, "http://host/v.mp4"},
                                        {LS_MEDIA, LK_IMAGE, "http://host/p.jpg"},
                                        {LS_LAZY, LK_MEDIA, "http://host/lazy-v.mp4"},
                                        {LS_MEDIA, LK_MEDIA, "http://host/s.webm"},
                                        {LS_LAZY, LK_MEDIA, "http://host/lazy-s.webm"},
                                        {LS_MEDIA, LK_MEDIA, "http://host/a.ogg"},
                                        {LS_SRCSET, LK_IMAGE, "http://host/pic.webp"},
                                        {LS_A_HREF, LK_ANCHOR, "http://host/yes.html"}}),
              ExtractFrom(page, "http://host/", kAllLinkSources));
}

// Links read from one tag are handed out one by one; a reset or the end of the page
// drops the ones not yet taken, and the first of two equal attributes counts.
TEST(LinkExtractorTest, LinksOfOneTagComeOutOneAtATime)
{
    // Sources are set on a default-constructed extractor before any page exists, and Reset must
    // keep them.
    CLinkExtractor ex;
    ex.SetSources(kAllLinkSources);
    // The second srcset and the upper-case SRC repeat attributes already seen, so only the first
    // of each counts: a, b and c, with no no.jpg or no2.jpg.
    ex.Reset(Bytes(R"(<img src=a.jpg srcset="b.jpg 1x, c.jpg 2x" srcset="no.jpg" SRC=no2.jpg>)"), "http://one/");
    EXPECT_EQ(kAllLinkSources, ex.GetSources()); // a reset keeps the sources
    std::string url, name, ext;
    LinkSource source;
    ASSERT_EQ(LK_IMAGE, ex.GetNextLink(url, name, ext, source));
    EXPECT_EQ("http://one/a.jpg", url);
    EXPECT_EQ(LS_IMG_SRC, source);
    // Only two of the three links from this one tag are taken. c.jpg stays pending and must be
    // dropped by the Reset below.
    ASSERT_EQ(LK_IMAGE, ex.GetNextLink(url, name, ext, source));
    EXPECT_EQ("http://one/b.jpg", url);
    EXPECT_EQ("b.jpg", name);
    EXPECT_EQ(LS_SRCSET, source);

    ex.Reset(Bytes(R"(<img srcset="d.jpg 1x, e.jpg 2x">)"), "http://two/");
    EXPECT_EQ((std::vector<Link>{{LK_IMAGE, "http://two/d.jpg", "d.jpg", "jpg"},
                                 {LK_IMAGE, "http://two/e.jpg", "e.jpg", "jpg"}}),
              Drain(ex));
    // After the last candidate of the last tag, both kind and source report the end.
    EXPECT_EQ(LK_NONE, ex.GetNextLink(url, name, ext, source));
    EXPECT_EQ(LS_NONE, source);
}

// With every source on, damaged markup still never hangs, throws or reads past the page.
TEST(LinkExtractorTest, DamagedMarkupOfTheNewSourcesNeverFails)
{
    // Same growth helper as in the damaged-pages test: whole units until at least the given size.
    const auto repeat = [](const std::string& unit, std::size_t bytes) {
        std::string s;
        while (s.size() < bytes)
            s += unit;
        return s;
    };
    // Each tail leaves a CSS block, comment, string, url( or srcset parenthesis open, or repeats
    // an attribute tens of thousands of times, with every source on.
    const std::string tails[] = {
        "<style>" + repeat(".a{background:url(", 64 * 1024),
        "<style>" + repeat("/* {background:url(x.png)", 64 * 1024),
        "<style>" + repeat("'", 64 * 1024),
        "<div style=\"" + repeat("background:url('", 64 * 1024) + "\">",
        "<img srcset=\"" + repeat("(((,", 64 * 1024) + "\">",
        "<img srcset=\"" + repeat(",", 256 * 1024) + "\">",
        "<img srcset=\"" + repeat("a.jpg 1x,", 16 * 1024) + "\">",
        "<video " + repeat("src=v.mp4 ", 64 * 1024) + ">",
    };
    // Only the link before the damage is checked, since an unclosed style or quote may rightly
    // swallow last.zip. Each call must still return without throwing or hanging.
    for (const std::string& tail : tails) {
        const std::vector<SourcedLink> links =
            ExtractFrom("<a href=first.zip>" + tail + "<a href=last.zip>", "http://host/", kAllLinkSources);
        ASSERT_FALSE(links.empty()) << tail.substr(0, 30);
        EXPECT_EQ("http://host/first.zip", links.front().url) << tail.substr(0, 30);
    }
}

} // namespace
