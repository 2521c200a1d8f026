/*
 * Implements the record of one download: how its status moves as bytes arrive, the texts the list
 * shows, and the keys and predicates used to sort items. SetBytesTransferred puts the item in
 * progress on the first bytes and completes it once the announced size is reached. Every getter
 * then picks its number or text by the current status. Copying gives the info text a fresh string,
 * so a copy never shares it with its source.
 */
#include "engine/DownloadItem.h"

#include "helpers/AsciiText.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <locale>
#include <sstream>

namespace {

// Whole seconds, so speeds have one-second resolution.
std::int64_t NowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

// Statuses whose transfer has no bytes worth showing: queued, cancelled, errored, skipped.
bool ShowsNoTransfer(DownloadItemStatus status)
{
    return status == DIS_QUEUED || status == DIS_CANCELLED || status == DIS_ERRORED || status == DIS_SKIPPED;
}

// Statuses whose byte counts count for the transferred and remaining orderings.
bool HasTransferKeys(DownloadItemStatus status)
{
    return status == DIS_IN_PROGRESS || status == DIS_COMPLETED || status == DIS_DELETED;
}

// Negative, zero or positive as a sorts before, with or after b, ignoring letter case;
// on an equal common part the shorter text comes first.
int CompareNoCase(const std::string& a, const std::string& b)
{
    // Example: "abc" against "ABCD" matches on the common three characters after upper-casing, so
    // the shorter one sorts first and the result is -1.
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Upper case, so '_' and the like sort after the letters.
        const auto ca = static_cast<unsigned char>(HELPERS::UpperAscii(a[i]));
        const auto cb = static_cast<unsigned char>(HELPERS::UpperAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

} // namespace

std::string FormatByteSize(double bytes)
{
    constexpr double kKB = 1024.0;
    constexpr double kMB = 1024.0 * 1024.0;
    constexpr double kGB = 1024.0 * 1024.0 * 1024.0;

    std::ostringstream out;
    out.imbue(std::locale::classic()); // no digit grouping whatever the user's locale
    // Four significant digits, with trailing zeros dropped: 1024 gives "1 KB". Just below a unit
    // boundary the value rounds up: 1048575 gives "1024 KB". From 10000 GB on the stream switches
    // to exponent form: 2^44 bytes gives "1.638e+04 GB".
    out.precision(4);
    if (bytes < kKB)
        out << bytes << " bytes";
    else if (bytes < kMB)
        out << bytes / kKB << " KB";
    else if (bytes < kGB)
        out << bytes / kMB << " MB";
    else
        out << bytes / kGB << " GB";
    return out.str();
}

// A null info pointer stays null, so HasStatusInfo gives the same answer on the copy.
CDownloadItem::CDownloadItem(const CDownloadItem& other)
    : m_itemId(other.m_itemId), m_fileName(other.m_fileName), m_savedPath(other.m_savedPath),
      m_fileSize(other.m_fileSize), m_bytesTransferred(other.m_bytesTransferred), m_url(other.m_url),
      m_linkKind(other.m_linkKind), m_linkSource(other.m_linkSource), m_startTime(other.m_startTime),
      m_status(other.m_status),
      // A buffer of its own: snapshots handed to the view never share text with live items.
      m_statusInfo(other.m_statusInfo ? std::make_shared<const std::string>(*other.m_statusInfo) : nullptr)
{}

CDownloadItem& CDownloadItem::operator=(const CDownloadItem& other)
{
    // Self-assignment returns early and keeps the info string as it is.
    if (this == &other)
        return *this;
    m_itemId = other.m_itemId;
    m_fileName = other.m_fileName;
    m_savedPath = other.m_savedPath;
    m_fileSize = other.m_fileSize;
    m_bytesTransferred = other.m_bytesTransferred;
    m_url = other.m_url;
    m_linkKind = other.m_linkKind;
    m_linkSource = other.m_linkSource;
    m_startTime = other.m_startTime;
    m_status = other.m_status;
    m_statusInfo = other.m_statusInfo ? std::make_shared<const std::string>(*other.m_statusInfo) : nullptr;
    return *this;
}

void CDownloadItem::SetBytesTransferred(std::int64_t count)
{
    // Only a change from zero to a positive count starts the clock. It sets in progress whatever
    // the status was before.
    if (m_bytesTransferred == 0 && count > 0) {
        m_startTime = NowSeconds();
        m_status = DIS_IN_PROGRESS;
    }
    m_bytesTransferred = count;
    // Completes only queued or in-progress items whose size is known. Example: with size 1000, a
    // count of 1000 or of 1200 both complete it. A size of 0 or below never completes the item
    // here.
    if (m_fileSize > 0 && count >= m_fileSize && (m_status == DIS_QUEUED || m_status == DIS_IN_PROGRESS))
        m_status = DIS_COMPLETED;
}

void CDownloadItem::SetStatusInfo(const std::string& text)
{
    // Built from the file name at this moment, so a later SetFileName leaves the text unchanged.
    // Example: "a.jpg" with "Not found" gives "Filename: a.jpg\r\nInfo: Not found."
    m_statusInfo = std::make_shared<const std::string>("Filename: " + m_fileName + "\r\nInfo: " + text + ".");
}

std::int64_t CDownloadItem::GetEffectiveSize() const
{
    switch (m_status) {
    // A skipped item counts its known size; an unknown size counts as 0.
    case DIS_SKIPPED: return m_fileSize > 0 ? m_fileSize : 0;
    case DIS_QUEUED:
    case DIS_CANCELLED:
    case DIS_ERRORED: return 0;
    // Any other status returns the stored size as it is, which can be 0 or negative when the size
    // is unknown.
    default: return m_fileSize;
    }
}

double CDownloadItem::GetProgress() const
{
    // Final statuses get distinct negative codes so that sorting by progress groups them.
    switch (m_status) {
    case DIS_QUEUED: return -2;
    case DIS_CANCELLED: return -3;
    case DIS_ERRORED: return -4;
    case DIS_COMPLETED: return 1;
    case DIS_SKIPPED: return -5;
    case DIS_DELETED: return -6;
    // In progress: size 2000 with 500 bytes gives 0.25. The codes order deleted < skipped <
    // errored < cancelled < queued, all below any fraction; completed gives 1.
    default: return m_fileSize > 0 ? static_cast<double>(m_bytesTransferred) / static_cast<double>(m_fileSize) : 0;
    }
}

double CDownloadItem::GetSpeed() const
{
    if (m_status != DIS_IN_PROGRESS)
        return 0;
    // Example: 300000 bytes after 4 seconds gives 75000 bytes per second.
    const std::int64_t elapsed = NowSeconds() - m_startTime;
    if (elapsed > 0)
        return static_cast<double>(m_bytesTransferred) / static_cast<double>(elapsed);
    // Within the first second the elapsed time is 0, so the whole count is reported as the rate.
    return static_cast<double>(m_bytesTransferred);
}

std::string CDownloadItem::GetSizeText() const
{
    if (m_fileSize <= 0)
        return "???";
    return FormatByteSize(static_cast<double>(GetEffectiveSize()));
}

std::string CDownloadItem::GetTransferredText() const
{
    if (ShowsNoTransfer(m_status))
        return FormatByteSize(0);
    return FormatByteSize(static_cast<double>(m_bytesTransferred));
}

std::string CDownloadItem::GetRemainingText() const
{
    if (m_fileSize <= 0)
        return "???";
    if (ShowsNoTransfer(m_status))
        return FormatByteSize(0);
    return FormatByteSize(static_cast<double>(m_fileSize - m_bytesTransferred));
}

// Example: a speed of 1536 gives "1.5 KB/s".
std::string CDownloadItem::GetSpeedText() const { return FormatByteSize(GetSpeed()) + "/s"; }

// Statuses without a transfer key at 0, so they sort together with untouched items.
std::int64_t CDownloadItem::GetTransferredKey() const { return HasTransferKeys(m_status) ? m_bytesTransferred : 0; }

std::int64_t CDownloadItem::GetRemainingKey() const
{
    return HasTransferKeys(m_status) ? m_fileSize - m_bytesTransferred : 0;
}

bool IdAscending(const DownloadItemPtr& a, const DownloadItemPtr& b) { return a->GetId() < b->GetId(); }

bool IdDescending(const DownloadItemPtr& a, const DownloadItemPtr& b) { return a->GetId() > b->GetId(); }

// Case is ignored here, so "A.jpg" and "a.jpg" compare equal. Their order after std::sort is
// unspecified; std::stable_sort keeps it.
bool FileNameAscending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    return CompareNoCase(a->GetFileName(), b->GetFileName()) < 0;
}

bool FileNameDescending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    return CompareNoCase(a->GetFileName(), b->GetFileName()) > 0;
}

bool SourceAscending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    return CompareNoCase(a->GetURL(), b->GetURL()) < 0;
}

bool SourceDescending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    return CompareNoCase(a->GetURL(), b->GetURL()) > 0;
}

bool SizeAscending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    // Uses the effective size, so queued, cancelled and errored items all sort as 0.
    return a->GetEffectiveSize() < b->GetEffectiveSize();
}

bool SizeDescending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    return a->GetEffectiveSize() > b->GetEffectiveSize();
}

bool ProgressAscending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    // Ordering by progress groups final statuses by their negative codes, below every in-progress
    // fraction.
    return a->GetProgress() < b->GetProgress();
}

bool ProgressDescending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    return a->GetProgress() > b->GetProgress();
}

bool SpeedAscending(const DownloadItemPtr& a, const DownloadItemPtr& b) { return a->GetSpeed() < b->GetSpeed(); }

bool SpeedDescending(const DownloadItemPtr& a, const DownloadItemPtr& b) { return a->GetSpeed() > b->GetSpeed(); }

bool TransferredAscending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    return a->GetTransferredKey() < b->GetTransferredKey();
}

bool TransferredDescending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    return a->GetTransferredKey() > b->GetTransferredKey();
}

bool RemainingAscending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    return a->GetRemainingKey() < b->GetRemainingKey();
}

bool RemainingDescending(const DownloadItemPtr& a, const DownloadItemPtr& b)
{
    return a->GetRemainingKey() > b->GetRemainingKey();
}

const char* DownloadItemStatusName(DownloadItemStatus status)
{
    switch (status) {
    case DIS_QUEUED: return "DIS_QUEUED";
    case DIS_IN_PROGRESS: return "DIS_IN_PROGRESS";
    case DIS_CANCELLED: return "DIS_CANCELLED";
    case DIS_ERRORED: return "DIS_ERRORED";
    case DIS_COMPLETED: return "DIS_COMPLETED";
    case DIS_SKIPPED: return "DIS_SKIPPED";
    case DIS_DELETED: return "DIS_DELETED";
    }
    // A value outside the enumeration gets this name instead of a match.
    return "DIS_UNKNOWN";
}

const char* DownloadItemStatusLabel(DownloadItemStatus status)
{
    switch (status) {
    case DIS_QUEUED: return "Queued";
    case DIS_IN_PROGRESS: return "In progress";
    case DIS_CANCELLED: return "Cancelled";
    case DIS_ERRORED: return "Errored";
    case DIS_COMPLETED: return "Completed";
    case DIS_SKIPPED: return "Skipped";
    case DIS_DELETED: return "Deleted";
    }
    return "Unknown";
}

// Any value other than queued and in progress counts as final, including one outside the
// enumeration.
bool IsFinalItemStatus(DownloadItemStatus status) { return status != DIS_QUEUED && status != DIS_IN_PROGRESS; }
