/*
 * Drives one harvest through the engine and reports what it sees to a view. RunHarvestJob prepares
 * the folder and the engine, then sleeps in short slices until a refresh tick is due or the job
 * looks over. On each tick it acknowledges the state, pulls the changed items, works out each
 * item's speed and the total speed from the bytes gained since the last tick, and passes a
 * JobProgress to the view. When the state is final or idle, it takes the engine's full item list,
 * reports statuses the view has not yet had, fills the JobResult and calls OnEnd; every return,
 * including a failure before the loop, goes through OnEnd once.
 */
#include "cli/HarvestJob.h"

#include "engine/HttpLibrary.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <set>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Converts a steady-clock duration to seconds as a double, keeping fractions.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Bytes that count towards the speed: what arrived, whatever became of it later.
std::int64_t CountedBytes(const CDownloadItem& item) { return std::max<std::int64_t>(0, item.GetBytesTransferred()); }

} // namespace

// With an empty reason the message stands alone; otherwise ": reason" is appended.
std::string FailureText(const std::string& message, const std::string& reason)
{
    return reason.empty() ? message : message + ": " + reason;
}

// Everything up to and including the first "\r\nInfo: " is dropped; without that marker the whole
// info is kept. One trailing full stop is then removed, so "x\r\nInfo: File exists." becomes "File
// exists".
std::string ItemInfoText(const CDownloadItem& item)
{
    std::string info = item.GetStatusInfo();
    static const std::string marker = "\r\nInfo: ";
    const auto at = info.find(marker);
    if (at != std::string::npos)
        info.erase(0, at + marker.size());
    if (!info.empty() && info.back() == '.')
        info.pop_back();
    return info;
}

// Only a completed job is graded by its items: a single errored item, ignoring null entries, gives
// CLI_EXIT_ITEMS_ERRORED. Both cancel states give CLI_EXIT_CANCELLED; every other state, idle
// included, gives CLI_EXIT_JOB_FAILED.
int ExitCodeFor(DownloaderState state, const std::vector<DownloadItemPtr>& items)
{
    switch (state) {
    case DS_COMPLETED:
        return std::any_of(items.begin(), items.end(),
                           [](const DownloadItemPtr& i) { return i && i->GetStatus() == DIS_ERRORED; })
                   ? CLI_EXIT_ITEMS_ERRORED
                   : CLI_EXIT_DONE;
    case DS_PAGE_CANCELLED:
    case DS_DOWNLOADS_CANCELLED: return CLI_EXIT_CANCELLED;
    default: return CLI_EXIT_JOB_FAILED;
    }
}

int RunHarvestJob(IOmbrex& engine, const JobSettings& settings, IJobView& view, JobResult& result)
{
    const auto start = Clock::now();
    const ConfigOptions& options = settings.options;
    // Resetting first means no field of a previous call survives into this result.
    result = JobResult();
    result.folder = options.m_downloadFolder.GetPath();
    result.pageURL = settings.url;

    // Ends a job that could not start: the state stays DS_IDLE, the view still gets its single
    // OnEnd, and the job-failed code is returned.
    auto fail = [&](const std::string& message) {
        result.state = DS_IDLE;
        result.exitCode = CLI_EXIT_JOB_FAILED;
        result.message = message;
        result.elapsedSeconds = Seconds(Clock::now() - start);
        view.OnEnd(result);
        return result.exitCode;
    };

    // As the desktop program does: up before the retrieval, down once the job is over.
    InitHttpLibrary();
    // The destructor runs on every return below, so the library is cleaned up on the failure paths
    // too.
    struct HttpLibraryUser {
        ~HttpLibraryUser() { CleanupHttpLibrary(); }
    } httpLibraryUser;

    if (result.folder.empty())
        return fail("Download folder argument was empty!");
    // Never the throwing forms: an unreadable parent, a link loop or an overlong name must
    // give this message, not end the program.
    std::error_code made, looked;
    std::filesystem::create_directories(result.folder, made);
    if (!std::filesystem::is_directory(result.folder, looked)) {
        // The creation error is preferred, since a failed creation is why the folder is missing;
        // with neither error the path exists but is not a folder.
        const std::error_code why = made ? made : looked;
        return fail("Could not create download folder: " + result.folder + " (" +
                    (why ? why.message() : std::string("not a folder")) + ")");
    }

    try {
        // A new job needs the engine idle or completed; a completed one is reset, any other state
        // is refused. The settings are all set before GotoURL starts the retrieval.
        engine.ClearDownloadItems();
        const DownloaderState before = engine.GetState(false);
        if (before == DS_COMPLETED)
            engine.ResetState();
        else if (before != DS_IDLE)
            return fail("Unknown Error");
        engine.SetConfigOptions(options);
        engine.SetLinkSources(settings.sources);
        engine.SetSaveSettings(MakeSaveSettings(options));
        engine.GotoURL(settings.url);
    } catch (const std::exception& e) {
        // An exception whose what() is empty gets a fixed text instead.
        return fail(*e.what() ? e.what() : "Caught runtime error in GotoAddress!");
    }

    const auto period = std::chrono::milliseconds(RefreshPeriodMs(options.m_dvRefreshRate));
    // At least one millisecond, so a sliceMs of zero cannot turn the wait into a busy loop.
    const auto slice = std::chrono::milliseconds(std::max(1u, settings.sliceMs));
    std::map<std::int32_t, TrackedItem> items;
    bool cancelling = false;
    auto lastTick = Clock::now();
    auto nextTick = lastTick + period;
    DownloaderState state = DS_FETCHING_PAGE;
    std::vector<DownloadItemPtr> changed;

    for (;;) {
        // Only the first interrupt cancels; later ones are ignored because cancelling stays true.
        if (!cancelling && settings.interrupts && settings.interrupts() > 0) {
            engine.Cancel();
            cancelling = true;
            nextTick = Clock::now(); // show the cancel at once
        }
        // A cheap look between ticks so that the end of the job is not held up by a
        // whole refresh period; only the tick acknowledges.
        const bool over = IsFinalState(engine.GetState(false));
        if (!over && Clock::now() < nextTick) {
            std::this_thread::sleep_for(slice);
            continue;
        }

        state = engine.GetState(true);
        engine.GetChangedItems(changed);
        const auto now = Clock::now();
        // At least a millisecond, so two ticks close together cannot divide by zero.
        const double dt = std::max(1e-3, Seconds(now - lastTick));
        lastTick = now;
        nextTick = now + period;

        std::int64_t delta = 0;
        std::set<std::int32_t> seen;
        for (const DownloadItemPtr& copy : changed) {
            if (!copy)
                continue;
            seen.insert(copy->GetId());
            auto found = items.find(copy->GetId());
            // A new item counts all its bytes so far as gained in this tick.
            if (found == items.end()) {
                delta += CountedBytes(*copy);
                items.emplace(copy->GetId(), TrackedItem{*copy, CountedBytes(*copy) / dt});
                view.OnItemStatus(*copy);
                continue;
            }
            TrackedItem& tracked = found->second;
            // Clamped at zero so a smaller count than last time never gives a negative speed.
            const std::int64_t gained = std::max<std::int64_t>(0, CountedBytes(*copy) - CountedBytes(tracked.item));
            delta += gained;
            const bool statusChanged = copy->GetStatus() != tracked.item.GetStatus();
            tracked.item = *copy;
            tracked.speed = gained / dt;
            if (statusChanged)
                view.OnItemStatus(tracked.item);
        }
        // Items that did not change received nothing.
        for (auto& [id, tracked] : items) {
            if (!seen.count(id))
                tracked.speed = 0;
        }

        // Until downloading starts the requested URL is kept.
        if (state == DS_DOWNLOADING || IsFinalState(state))
            result.pageURL = engine.GetCurrentURL();
        JobProgress progress;
        progress.state = state;
        progress.cancelling = cancelling;
        progress.pageURL = result.pageURL;
        progress.elapsedSeconds = Seconds(now - start);
        progress.speed = delta / dt;
        progress.items = &items;
        view.OnTick(progress);

        // Idle here is not a final state but still ends the loop, and is reported below as
        // "Unknown Error".
        if (IsFinalState(state) || state == DS_IDLE)
            break;
    }

    // The job is over: the engine's own items no longer change.
    engine.GetDownloadItems(result.items);
    // Sorted by id, so result.items are in the id order JobResult promises.
    std::sort(result.items.begin(), result.items.end(),
              [](const DownloadItemPtr& a, const DownloadItemPtr& b) { return a->GetId() < b->GetId(); });
    // Statuses reached after the last tick, or items never seen in a tick, are reported here, so
    // the view sees every item's last status.
    for (const DownloadItemPtr& item : result.items) {
        auto found = items.find(item->GetId());
        if (found == items.end() || found->second.item.GetStatus() != item->GetStatus()) {
            view.OnItemStatus(*item);
            items[item->GetId()] = TrackedItem{*item, 0};
        }
    }

    result.state = state;
    result.elapsedSeconds = Seconds(Clock::now() - start);
    result.exitCode = ExitCodeFor(state, result.items);
    // Only the failure states and idle get a message; completed and cancelled jobs leave it empty,
    // so nothing is reported as a failure.
    if (state == DS_PAGE_FAILED) {
        result.message = "Could not retrieve requested URL";
        result.reason = engine.GetPageFailureReason();
    } else if (state == DS_DOWNLOADS_FAILED)
        result.message = "Downloading files failed";
    else if (state == DS_IDLE)
        result.message = "Unknown Error";
    view.OnEnd(result);
    return result.exitCode;
}
