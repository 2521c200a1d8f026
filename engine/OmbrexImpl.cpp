/*
 * Implements the controller. The front-end thread sets options, then GotoURL claims the single
 * worker slot and starts WorkerProc. The worker fetches the page, hands it to the link extractor
 * and runs the item fetcher with this object as its client. Separate mutexes guard the state, busy
 * flag, keep-going flag, current address and worker flag. A final state stays until GetState
 * acknowledges it, and the next GotoURL then waits for the worker's finish signal.
 */
#include "engine/OmbrexImpl.h"

#include <limits>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

COmbrex::COmbrex() : m_pageFetcher(this), m_itemFetcher(this)
{
    m_saveSettings.m_fileSavePolicy = FSP_RENAME;
    // Goes through the setter, which cannot refuse here for being busy because busy starts false.
    SetDownloadFolder(HELPERS::WinDirectory("C:\\Downloads"));

    // Governs only until the first SetConfigOptions.
    CDownloadFilter filter;
    filter.SetIncludeExtensions("*.jpg|*.jpeg|*.bmp|*.gif|*.tiff|*.wmv|*.mpg|*.mpeg|*.avi|*.mov");
    filter.SetExcludeExtensions("*.html|*.htm|*.jsp|*.asp|*.php");
    filter.m_bUseInclude = true;
    filter.m_bUseExclude = true;
    // Sizes from 0 to the int64 maximum admit every size.
    filter.SetMinFileSize(0);
    filter.SetMaxFileSize(std::numeric_limits<std::int64_t>::max());
    SetDownloadFilter(filter);
}

COmbrex::~COmbrex()
{
    // The worker uses this object; it must be gone before the members are.
    Cancel();
    // The worker is detached, so this flag and condition variable are the only sign that it has
    // stopped touching members.
    std::unique_lock<std::mutex> lock(m_workerLock);
    m_workerDone.wait(lock, [this] { return !m_workerRunning; });
}

void COmbrex::SetState(DownloaderState state)
{
    std::lock_guard<std::mutex> lock(m_stateLock);
    m_state = state;
}

void COmbrex::SetBusy(bool busy)
{
    std::lock_guard<std::mutex> lock(m_busyLock);
    m_bBusy = busy;
}

bool COmbrex::IsBusy()
{
    std::lock_guard<std::mutex> lock(m_busyLock);
    return m_bBusy;
}

void COmbrex::SetDownloadFolder(const HELPERS::WinDirectory& folder)
{
    // Busy is set by GotoURL. It is cleared when the worker completes or throws during the page
    // fetch, or when GetState finds the controller idle.
    if (IsBusy())
        throw std::runtime_error("Attempt to set download folder when downloader not idle");
    if (folder.empty())
        throw std::runtime_error("Download folder argument was empty!");
    m_downloadFolder = folder;
}

HELPERS::WinDirectory COmbrex::GetDownloadFolder() { return m_downloadFolder; }

void COmbrex::SetDownloadFilter(const CDownloadFilter& filter)
{
    if (IsBusy())
        throw std::runtime_error("Attempt to set download filter when downloader not idle");
    m_filter = filter;
}

void COmbrex::SetConnectionSettings(const ConnectionSettings& settings)
{
    if (IsBusy())
        throw std::runtime_error("Attempt to set user agent when downloader not idle");
    m_connSettings = settings;
}

ConnectionSettings COmbrex::GetConnectionSettings() { return m_connSettings; }

void COmbrex::SetSaveSettings(const SaveSettings& settings) { m_saveSettings = settings; }

SaveSettings COmbrex::GetSaveSettings() { return m_saveSettings; }

void COmbrex::SetConfigOptions(const ConfigOptions& options)
{
    m_options = options;
    // Replaces any filter given to SetDownloadFilter. Of the connection settings, only the user
    // agent and responsiveness change.
    m_filter = BuildDownloadFilter(m_options);
    m_connSettings.m_userAgent = m_options.m_userAgent;
    m_connSettings.m_respFactor = m_options.m_respFactor;
}

ConfigOptions COmbrex::GetConfigOptions() { return m_options; }

void COmbrex::SetLinkSources(LinkSources sources)
{
    // The worker reads the extractor without a lock.
    if (IsBusy())
        throw std::runtime_error("Attempt to set link sources when downloader not idle");
    m_extractor.SetSources(sources);
}

LinkSources COmbrex::GetLinkSources() { return m_extractor.GetSources(); }

void COmbrex::GotoURL(std::string url)
{
    if (GetState(false) != DS_IDLE)
        throw std::runtime_error("GotoURL called when downloader NOT idle!");
    if (url.empty())
        throw std::runtime_error("Empty URL passed into GotoURL!");

    // The previous worker may still be on its last lines after publishing its state.
    {
        std::unique_lock<std::mutex> lock(m_workerLock);
        // Waits for the previous worker's finish, then claims the slot before touching any member
        // the worker reads.
        m_workerDone.wait(lock, [this] { return !m_workerRunning; });
        m_workerRunning = true;
    }

    m_url = url;
    m_acceptor.Reset();
    {
        std::lock_guard<std::mutex> lock(m_keepGoingLock);
        // Reset before the worker starts, so that a Cancel left over from the previous job does
        // not stop this one.
        m_bKeepGoing = true;
    }
    SetBusy(true);
    SetState(DS_FETCHING_PAGE);
    // The page fetcher gets its settings here, on the front-end thread. The item fetcher gets its
    // settings later, from the worker.
    m_pageFetcher.SetConnectionSettings(m_connSettings);

    try {
        std::thread(&COmbrex::WorkerProc, this).detach();
    } catch (const std::exception&) {
        {
            // Thread creation failed, so the slot is released and the controller returns to idle;
            // a later GotoURL can try again.
            std::lock_guard<std::mutex> lock(m_workerLock);
            m_workerRunning = false;
            m_workerDone.notify_all();
        }
        SetBusy(false);
        SetState(DS_IDLE);
        throw std::runtime_error("Could not create thread to fetch URL");
    }
}

void COmbrex::WorkerProc()
{
    // Below the user interface: a few nice levels down for this thread only.
    const int nice = getpriority(PRIO_PROCESS, 0);
    // Lowers only this thread's priority by 2, capped at 19. For example, nice 18 becomes 19, not
    // 20.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice + 2 > 19 ? 19 : nice + 2);

    // Notified under the lock: once a waiter sees the flag, this thread no longer
    // touches the object, which the destructor may then free.
    auto finish = [this] {
        std::lock_guard<std::mutex> lock(m_workerLock);
        m_workerRunning = false;
        m_workerDone.notify_all();
    };

    // Every libcurl handle of the job is released inside the two phases, before their final
    // state is published; the use guard keeps libcurl up until then even if the front end
    // cleans it up early.
    std::optional<CHttpLibraryUse> httpLibrary;
    httpLibrary.emplace();
    auto publish = [&](DownloaderState state) {
        // The libcurl use guard is dropped before each final state becomes visible.
        httpLibrary.reset();
        SetState(state);
    };

    std::vector<char>().swap(m_page);
    std::string url = m_url;
    int result = FR_TRANSFER_FAILED;
    try {
        // After the call, url is the address that GetCurrentURL reports and that the extractor
        // resolves links against.
        result = m_pageFetcher.FetchPage(url, m_page);
        std::lock_guard<std::mutex> lock(m_urlLock);
        m_currentURL = url;
        m_pageFailureReason =
            result == FR_OK || result == FR_CANCELLED ? std::string() : m_pageFetcher.GetFailureReason();
    } catch (...) {
        // An exception from the fetch becomes a page failure, and busy is cleared here. A result
        // of failure or cancellation leaves busy for acknowledgement to clear.
        publish(DS_PAGE_FAILED);
        SetBusy(false);
        finish();
        return;
    }

    if (result != FR_OK) {
        publish(result == FR_CANCELLED ? DS_PAGE_CANCELLED : DS_PAGE_FAILED);
        finish();
        return;
    }
    SetState(DS_DOWNLOADING);

    int run = RR_EXCEPTION;
    try {
        // The page buffer moves into the extractor, which throws for an empty page or URL. Any
        // exception in this phase ends as DS_DOWNLOADS_FAILED.
        m_extractor.Reset(std::move(m_page), url);
        m_itemFetcher.SetSaveSettings(m_saveSettings);
        m_itemFetcher.SetConnectionSettings(m_connSettings);
        run = m_itemFetcher.RunDownloads(this);
    } catch (...) {
        run = RR_EXCEPTION;
    }
    publish(run == RR_COMPLETED ? DS_COMPLETED : run == RR_CANCELLED ? DS_DOWNLOADS_CANCELLED : DS_DOWNLOADS_FAILED);
    // Only a completed run clears busy here. Cancelled and failed runs stay busy until GetState
    // sees idle.
    if (run == RR_COMPLETED)
        SetBusy(false);
    finish();
}

void COmbrex::CancelDownloadItems(const std::vector<std::int32_t>& indices)
{
    m_itemFetcher.CancelDownloadItems(indices);
}

void COmbrex::Cancel()
{
    std::lock_guard<std::mutex> lock(m_keepGoingLock);
    m_bKeepGoing = false;
}

DownloaderState COmbrex::GetState(bool acknowledge)
{
    DownloaderState state;
    bool idle;
    {
        std::lock_guard<std::mutex> lock(m_stateLock);
        state = m_state;
        // Only a final state is turned into DS_IDLE. For example, GetState(true) in DS_COMPLETED
        // returns DS_COMPLETED and leaves DS_IDLE behind, and busy is then cleared.
        if (acknowledge && state != DS_IDLE && state != DS_FETCHING_PAGE && state != DS_DOWNLOADING)
            m_state = DS_IDLE;
        idle = m_state == DS_IDLE;
    }
    if (idle)
        SetBusy(false);
    return state;
}

// Busy is left as it is; the next GetState that finds DS_IDLE clears it.
void COmbrex::ResetState() { SetState(DS_IDLE); }

std::string COmbrex::GetCurrentURL()
{
    std::lock_guard<std::mutex> lock(m_urlLock);
    return m_currentURL;
}

void COmbrex::GetChangedItems(std::vector<DownloadItemPtr>& out) { m_itemFetcher.GetChangedItems(out); }

void COmbrex::GetDownloadItems(std::vector<DownloadItemPtr>& out) { m_itemFetcher.GetDownloadItems(out); }

void COmbrex::ClearDownloadItems() { m_itemFetcher.ClearDownloadItems(); }

bool COmbrex::ShouldContinue()
{
    std::lock_guard<std::mutex> lock(m_keepGoingLock);
    return m_bKeepGoing;
}

bool COmbrex::GetNextDownloadItem(DownloadItemPtr& item)
{
    std::string url, fileName, extension;
    LinkSource source;
    // Skips rejected links, so the caller sees only accepted ones. Returns false once the
    // extractor has nothing left.
    for (;;) {
        const LinkKind kind = m_extractor.GetNextLink(url, fileName, extension, source);
        if (kind == LK_NONE)
            return false;
        if (DownloadItemPtr accepted = m_acceptor.Accept(m_filter, url, fileName, extension, kind, source)) {
            item = accepted;
            return true;
        }
    }
}

bool COmbrex::IsFileSizeAllowed(std::int64_t size) { return m_filter.IsSizeAllowed(size); }

// Checks only the upper bound, unlike IsFileSizeAllowed.
bool COmbrex::MayFileReachSize(std::int64_t size) { return size <= m_filter.GetMaxFileSize(); }

std::string COmbrex::GetPageFailureReason()
{
    std::lock_guard<std::mutex> lock(m_urlLock);
    return m_pageFailureReason;
}

void COmbrex::OnFetcherNotify(std::int32_t) {}
