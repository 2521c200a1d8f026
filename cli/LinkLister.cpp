/*
 * Fetches one page, then runs each link found in it through the same acceptance step that creates
 * download items, and reports the items that pass. FetchClient turns the optional keepGoing
 * callback into the fetcher's ShouldContinue question. The fetch outcome, failure reason and final
 * address always reach the result. Links are only read when the fetch succeeded. FormatLinkList
 * turns the accepted links into tab-separated text lines.
 */
#include "cli/LinkLister.h"

#include "engine/LinkAcceptor.h"
#include "engine/Ombrex.h"
#include "fetch/LinkExtractor.h"

#include <exception>
#include <utility>

namespace {

class FetchClient : public IHtmlPageFetcherClient {
public:
    explicit FetchClient(std::function<bool()> keepGoing) : m_keepGoing(std::move(keepGoing)) {}
    // An empty keepGoing never cancels; otherwise its answer is taken fresh each time the fetcher
    // asks.
    bool ShouldContinue() override { return !m_keepGoing || m_keepGoing(); }

private:
    std::function<bool()> m_keepGoing;
};

} // namespace

ListResult ListPageLinks(const std::string& url, const ConfigOptions& options, LinkSources sources,
                         std::function<bool()> keepGoing)
{
    ListResult result;
    FetchClient client(std::move(keepGoing));
    CHtmlPageFetcher fetcher(&client);
    // The same connection settings a job would use: defaults plus the options' two fields.
    ConnectionSettings settings;
    settings.m_userAgent = options.m_userAgent;
    settings.m_respFactor = options.m_respFactor;
    fetcher.SetConnectionSettings(settings);

    std::string pageURL = url;
    std::vector<char> page;
    result.fetch = fetcher.FetchPage(pageURL, page);
    // The reason is copied even on success; callers only read it when fetch is not FR_OK.
    result.reason = fetcher.GetFailureReason();
    // Copied after the fetch, so the result carries whatever address the fetcher left in pageURL.
    result.pageURL = pageURL;
    // On a failed or cancelled fetch, links stays empty and error stays unset.
    if (result.fetch != FR_OK)
        return result;

    // Building the filter, extracting or accepting may throw. The message goes to error, and links
    // keeps whatever was accepted before the throw.
    try {
        const CDownloadFilter filter = BuildDownloadFilter(options);
        CLinkExtractor extractor(std::move(page), pageURL);
        extractor.SetSources(sources);
        CLinkAcceptor acceptor;
        std::string link, fileName, extension;
        LinkSource source;
        for (;;) {
            const LinkKind kind = extractor.GetNextLink(link, fileName, extension, source);
            // GetNextLink fills link, fileName, extension and source on each call; LK_NONE ends
            // the walk.
            if (kind == LK_NONE)
                break;
            // A null pointer means the link was rejected. An accepted link is listed with the id
            // and fields of the item the acceptor built.
            if (DownloadItemPtr item = acceptor.Accept(filter, link, fileName, extension, kind, source))
                result.links.push_back(
                    {item->GetId(), item->GetLinkKind(), item->GetURL(), item->GetFileName(), item->GetLinkSource()});
        }
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    return result;
}

std::string FormatLinkList(const std::vector<ListedLink>& links)
{
    std::string out;
    // Empty input gives an empty string. There is no header line, and every line ends in '\n'.
    for (const ListedLink& link : links) {
        out += std::to_string(link.id);
        out += '\t';
        out += LinkKindName(link.kind);
        out += '\t';
        out += link.url;
        out += '\t';
        out += link.fileName;
        out += '\t';
        out += LinkSourceName(link.source);
        out += '\n';
    }
    return out;
}
