// Scan speed of the link extractor over a large generated page (20 MB with 100,000 links
// of every form, in ordinary markup), over a page of today's markup (srcset, lazy-load
// attributes, picture, video, CSS backgrounds), and over pages built to defeat a scanner:
// the cost must stay linear in the page size whatever the page holds and whichever
// sources are read. Argument "sources": 0 only img src and a href, 1 every source.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fetch/LinkExtractor.h"
#include "fetch/UrlResolution.h"

namespace {

constexpr int kLinks = 100000;
constexpr std::size_t kPageBytes = 20 * 1000 * 1000;

std::vector<char> MakePage()
{
    const std::string filler =
        "<div class=\"row\"><span class=\"caption\">A few words of ordinary text around the link, "
        "with <b>markup</b> and an <em>entity</em> &amp; so on.</span></div>\n";
    std::string page = "<html><head><title>Gallery</title></head><body>\n";
    page.reserve(kPageBytes + 4096);
    for (int i = 0; i < kLinks; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0:
            page += "<img class=\"thumb\" alt=\"photo " + n + "\" src=\"pics/p" + n + ".jpg\" width=\"120\">";
            break;
        case 1: page += "<a class=\"reference internal\" href=\"/files/f" + n + ".zip?v=2#top\">download</a>"; break;
        case 2: page += "<a href='http://cdn.example/media/m" + n + ".png'>m</a>"; break;
        case 3: page += "<IMG SRC=../thumbs/t" + n + ".gif>"; break;
        default: page += "<a href=\"//mirror.example/d/a&amp;" + n + ".pdf\" title=\"doc\">doc</a>"; break;
        }
        // Pad each link's share of the page to an even 200 bytes.
        const std::size_t target = static_cast<std::size_t>(i + 1) * (kPageBytes / kLinks);
        while (page.size() + filler.size() <= target)
            page += filler;
        if (page.size() < target)
            page.append(target - page.size(), ' ');
    }
    page += "</body></html>\n";
    return std::vector<char>(page.begin(), page.end());
}

LinkSources SourcesArg(std::int64_t arg) { return arg ? kAllLinkSources : kClassicLinkSources; }

// Extracts every link of the page once per iteration; the count of the last one.
long ExtractEveryLink(benchmark::State& state, const std::vector<char>& page, LinkSources sources = kClassicLinkSources)
{
    CLinkExtractor extractor;
    extractor.SetSources(sources);
    std::string url, name, ext;
    long links = 0;
    for (auto _ : state) {
        extractor.Reset(page, "http://host/gallery/index.html");
        links = 0;
        while (extractor.GetNextLink(url, name, ext) != LK_NONE)
            ++links;
        benchmark::DoNotOptimize(links);
    }
    return links;
}

void BM_ExtractAllLinks(benchmark::State& state)
{
    const std::vector<char> page = MakePage();
    // The classic page holds no other source: reading them all costs only the looking.
    const long links = ExtractEveryLink(state, page, SourcesArg(state.range(0)));
    if (links != kLinks)
        state.SkipWithError("wrong number of links");
    state.counters["links"] = static_cast<double>(links);
    state.counters["page_MB"] = static_cast<double>(page.size()) / 1e6;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}

// 20 MB of a lazy-loading, responsive theme: per unit a CSS-background hero, a lazy image
// with a data-srcset of two sizes, a picture with a source and its img, and a video with
// a poster and a source, and a link.
constexpr int kModernUnits = 20000;

std::vector<char> MakeModernPage()
{
    std::string page = "<html><head><style>.hero{background:#000 url(/img/hero-0.jpg) center/cover}</style></head>"
                       "<body>\n";
    page.reserve(kPageBytes + 4096);
    for (int i = 0; i < kModernUnits; ++i) {
        const std::string n = std::to_string(i);
        page += "<div class=\"hero\" style=\"background-image: url(&quot;/img/h" + n + ".webp&quot;)\"></div>\n";
        page += "<img src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" data-src=\"/up/c" + n +
                ".jpg\" data-srcset=\"/up/c" + n + "-300.jpg 300w, /up/c" + n +
                "-1024.jpg 1024w\" class=\"lazyload\">\n";
        page += "<picture><source type=\"image/avif\" srcset=\"p" + n + ".avif 1x, p" + n +
                "@2x.avif 2x\"><img src=\"p" + n + ".jpg\" srcset=\"p" + n + "-480.jpg 480w, p" + n +
                "-800.jpg 800w\" sizes=\"(max-width: 600px) 480px, 800px\"></picture>\n";
        page += "<video controls poster=\"/m/v" + n + ".jpg\"><source src=\"/m/v" + n +
                ".mp4\" type=\"video/mp4\"></video>\n<a href=\"/f/d" + n + ".pdf\">d</a>\n";
        const std::size_t target = static_cast<std::size_t>(i + 1) * (kPageBytes / kModernUnits);
        while (page.size() + 80 <= target)
            page += "<p class=\"text\">Words around the pictures, <b>markup</b> &amp; entities.</p>\n";
        if (page.size() < target)
            page.append(target - page.size(), ' ');
    }
    page += "</body></html>\n";
    return std::vector<char>(page.begin(), page.end());
}

void BM_ModernPage(benchmark::State& state)
{
    const std::vector<char> page = MakeModernPage();
    const bool all = state.range(0) != 0;
    const long links = ExtractEveryLink(state, page, SourcesArg(state.range(0)));
    // img src of the picture and a href per unit (the data: placeholder is no address);
    // with every source 10 more per unit (1 css, 3 lazy, 4 srcset, 2 media) and the style
    // element's hero.
    const long expected = all ? 12L * kModernUnits + 1 : 2L * kModernUnits;
    if (links != expected)
        state.SkipWithError("wrong number of links");
    state.counters["links"] = static_cast<double>(links);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}

// The share of the scan spent resolving the link values and naming their files, for the
// same 100,000 values as written in the page above.
void BM_ResolveLinkValues(benchmark::State& state)
{
    std::vector<std::string> values;
    for (int i = 0; i < kLinks; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 5) {
        case 0: values.push_back("pics/p" + n + ".jpg"); break;
        case 1: values.push_back("/files/f" + n + ".zip?v=2#top"); break;
        case 2: values.push_back("http://cdn.example/media/m" + n + ".png"); break;
        case 3: values.push_back("../thumbs/t" + n + ".gif"); break;
        default: values.push_back("//mirror.example/d/a&" + n + ".pdf"); break;
        }
    }
    const HttpURL base = ToAbsoluteHttpURL("http://host/gallery/index.html");
    HttpURL url;
    std::string name, ext;
    for (auto _ : state) {
        int usable = 0;
        for (const auto& v : values)
            usable += ResolveURL(base, v, url) && FileNameFromURL(url, name, ext);
        benchmark::DoNotOptimize(usable);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLinks);
}

// Pages that never close what they open, 20 MB each. A link before the damage must still
// come out; the time per byte shows whether the scan stays linear.
std::vector<char> MakePoisonPage(int which)
{
    std::string unit;
    switch (which) {
    case 0: unit = "<a href="; break;                                         // tags never closed
    case 1: unit = "<img src=\"x"; break;                                     // quotes never closed
    case 2: unit = "<!-- <a href=x.zip> -"; break;                            // a comment never closed
    case 3: unit = "<a k=v "; break;                                          // one endless tag with many attributes
    case 4: unit = "<div><span><b>"; break;                                   // deep nesting, nothing closed
    case 5: unit = "<a href=\"&#x&amp&#99999&#;&x;&amp.zip\">"; break;        // broken references
    case 6: unit = std::string("\0\xff<\x80<a\x01", 8); break;                // binary
    case 7: unit = ".a{background:url("; break;                               // a style element never closed
    case 8: unit = "<div style=\"background:url('x"; break;                   // a style quote never closed
    case 9: unit = "<img srcset=\"a.jpg (((, b.jpg ,,,"; break;               // srcset never closed
    default: unit = "<img srcset=\"" + std::string(4000, ',') + "\">"; break; // empty candidates
    }
    std::string page = "<a href=\"first.zip\">";
    if (which == 3)
        page += "<a "; // open the tag that the units keep going
    if (which == 7)
        page += "<style>";
    page.reserve(kPageBytes + unit.size());
    while (page.size() < kPageBytes)
        page += unit;
    return std::vector<char>(page.begin(), page.end());
}

void BM_PoisonPage(benchmark::State& state)
{
    const std::vector<char> page = MakePoisonPage(static_cast<int>(state.range(0)));
    const long links = ExtractEveryLink(state, page, SourcesArg(state.range(1)));
    if (links < 1)
        state.SkipWithError("the link before the damage was lost");
    state.counters["links"] = static_cast<double>(links);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.size()));
}

} // namespace

BENCHMARK(BM_ExtractAllLinks)->ArgName("sources")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModernPage)->ArgName("sources")->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResolveLinkValues)->Unit(benchmark::kMillisecond);
// 0 unclosed tags, 1 unclosed quotes, 2 unclosed comment, 3 endless tag, 4 deep nesting,
// 5 broken references, 6 binary, 7 unclosed style element, 8 unclosed style attribute,
// 9 unclosed srcset, 10 srcsets of commas only.
BENCHMARK(BM_PoisonPage)
    ->ArgNames({"page", "sources"})
    ->ArgsProduct({benchmark::CreateDenseRange(0, 10, 1), {0, 1}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
