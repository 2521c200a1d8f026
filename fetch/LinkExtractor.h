#pragma once
// Turns the HTML of a fetched page into a stream of absolute file addresses, in document
// order, one per call, so that downloads can start while the rest of the page is still
// unread. Which parts of the markup it reads is a set of LinkSources: img src and a href
// always did; srcset, lazy-load attributes, media elements and CSS backgrounds can be
// added. The page is read as a browser's tokenizer reads it
// (attributes in any order, character references, comments, scripts and styles), in one
// forward pass whose cost is linear in the page size whatever the page holds.
#include <cstddef>
#include <string>
#include <vector>

#include "fetch/LinkKind.h"
#include "fetch/UrlResolution.h"

class CLinkExtractor {
public:
    // No page yet: GetNextLink yields LK_NONE until Reset.
    CLinkExtractor() = default;
    // Throws std::runtime_error for an empty page, an empty address, or an address that
    // is not an absolute http or https address.
    CLinkExtractor(std::vector<char> html, const std::string& currentURL);

    // Starts over on another page, in place; same checks as the constructor. After a
    // failed reset the extractor yields no links.
    void Reset(std::vector<char> html, const std::string& currentURL);

    // The parts of the markup read from here on; kClassicLinkSources until set. Reset
    // keeps them.
    void SetSources(LinkSources sources) { m_sources = sources; }
    LinkSources GetSources() const { return m_sources; }

    // The next usable link: its kind with `url` absolute (without fragment), `fileName`
    // the name to save it under (FileNameFromURL) and `extension` the text after its last
    // dot (may be empty); `source` says where it was written. LK_NONE once the page holds
    // no further usable link; the strings are then empty. Links that cannot be resolved
    // are skipped. Never throws.
    LinkKind GetNextLink(std::string& url, std::string& fileName, std::string& extension, LinkSource& source);
    LinkKind GetNextLink(std::string& url, std::string& fileName, std::string& extension);

private:
    // A link value read from a tag and not yet handed out: one tag can hold several
    // (src, every srcset candidate, a lazy address, its style's backgrounds).
    struct Pending {
        std::string value; // character references decoded
        LinkKind kind;
        LinkSource source;
    };

    LinkKind ScanToNextLink(std::string& url, std::string& fileName, std::string& extension, LinkSource& source);
    bool TakePending(std::string& url, std::string& fileName, std::string& extension, LinkKind& kind,
                     LinkSource& source);

    std::vector<char> m_html; // the page bytes, not zero-terminated
    std::size_t m_cursor = 0; // where the next scan starts: always outside any tag
    bool m_bDone = true;
    bool m_bBaseSeen = false; // only the first <base href> counts
    std::string m_currentURL;
    HttpURL m_pageURL; // the page's effective address
    HttpURL m_baseURL; // what links resolve against: the page or its <base href>
    LinkSources m_sources = kClassicLinkSources;
    std::vector<Pending> m_pending; // of the last tag read, handed out from m_nextPending
    std::size_t m_nextPending = 0;
};
