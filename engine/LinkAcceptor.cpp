/*
 * Keeps one job's memory for accepting links: the addresses already accepted and the id for the
 * next item. Reset clears both between jobs.
 */
#include "engine/LinkAcceptor.h"

void CLinkAcceptor::Reset()
{
    m_seen.clear();
    m_nextItemId = 0;
}

DownloadItemPtr CLinkAcceptor::Accept(const CDownloadFilter& filter, const std::string& url,
                                      const std::string& fileName, const std::string& extension, LinkKind kind,
                                      LinkSource source)
{
    if (extension.empty())
        return nullptr;
    // The filter folds letter case; the file keeps its name as written.
    if (!filter.IsExtensionAllowed("*." + extension))
        return nullptr;
    // This runs only after the extension checks pass, so a rejected link is never recorded as
    // seen. insert reports false for a repeat address.
    if (!m_seen.insert(url).second)
        return nullptr;

    auto item = std::make_shared<CDownloadItem>();
    item->SetFileName(fileName);
    item->SetLinkKind(kind);
    item->SetLinkSource(source);
    item->SetURL(url);
    item->SetId(m_nextItemId++);
    return item;
}
