/*
 * Builds file and folder paths from a folder and a name, splits names into base and extension, and
 * picks and claims file names that do not clash. Joins add the separator only when the folder
 * lacks one. Extensions come from two regular expressions compiled once, in function-local
 * statics, on first use. MakeUniqueFileName steps through UniqueNameCandidate and tests each name
 * with FileExists, while MoveNoReplace is where a chosen name is actually claimed.
 */
#include "helpers/PathHelpers.h"

#include "helpers/WException.h"

#include <boost/regex.hpp>
#include <cerrno>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace HELPERS {

namespace {

bool EndsWithSeparator(const std::string& s) { return !s.empty() && s.back() == kPathSeparator; }

// Compiled on first use; static initialisation is thread-safe, so two threads may race
// to the first call.
const boost::regex& SplitPattern()
{
    // The greedy first group keeps all but the last dot: "a.tar.gz" gives "a.tar" and ".gz".
    // ".profile" fails because the only dot has nothing before it, and "name." fails because
    // nothing follows its dot.
    static const boost::regex re("(^.+)(\\.[^.]+)", boost::regex::perl);
    return re;
}

const boost::regex& ExtensionPattern()
{
    // Same rule as SplitPattern, so GetFileExtension always agrees with the extension
    // SplitFileName gives.
    static const boost::regex re("^.+(\\.[^.]+)", boost::regex::perl);
    return re;
}

} // namespace

std::string GetFullFilePath(const std::string& fileName, const std::string& folder)
{
    if (folder.empty())
        throw WException("Invalid foldername passed into GetFullFilePath");
    // Avoids a doubled separator: "/a/" and "b" give "/a/b", as do "/a" and "b".
    if (EndsWithSeparator(folder))
        return folder + fileName;
    return folder + kPathSeparator + fileName;
}

WinDirectory GetFullDirectoryPath(const std::string& relativeDir, const std::string& fullPrependPath)
{
    if (fullPrependPath.empty())
        throw WException("Invalid fullPrependPath passed into GetFullDirectoryPath");
    std::string r = relativeDir;
    if (!EndsWithSeparator(r))
        r += kPathSeparator;
    if (EndsWithSeparator(fullPrependPath))
        return WinDirectory(fullPrependPath + r);
    return WinDirectory(fullPrependPath + kPathSeparator + r);
}

bool FileExists(const std::string& fileName, const std::string& folder)
{
    const std::string path = GetFullFilePath(fileName, folder);
    struct stat st;
    // Any lstat failure, a refused permission included, reads as nothing there.
    return ::lstat(path.c_str(), &st) == 0;
}

void SplitFileName(const std::string& fileName, std::string& baseName, std::string& extension)
{
    boost::smatch m;
    if (boost::regex_match(fileName, m, SplitPattern())) {
        baseName = m[1].str();
        extension = m[2].str();
    } else {
        baseName = fileName;
        extension.clear();
    }
}

std::string GetFileExtension(const std::string& fileName)
{
    boost::smatch m;
    if (boost::regex_match(fileName, m, ExtensionPattern()))
        return m[1].str();
    return std::string();
}

std::string UniqueNameCandidate(const std::string& fileName, int candidate)
{
    if (candidate == 0)
        return fileName;
    std::string base, ext;
    SplitFileName(fileName, base, ext);
    // The number shown is one less than the candidate: "a.txt" with candidate 1 gives "a(0).txt",
    // and with candidate 100 gives "a(99).txt".
    return base + "(" + std::to_string(candidate - 1) + ")" + ext;
}

bool MakeUniqueFileName(std::string& fileName, const std::string& folder)
{
    if (fileName.empty())
        return false;
    const std::string original = fileName;
    // Tries candidates 0 to 99: the plain name first, then a(0) to a(98).
    for (int i = 0; i < kUniqueNameCandidates; ++i) {
        fileName = UniqueNameCandidate(original, i);
        if (!FileExists(fileName, folder))
            return true;
    }
    fileName = UniqueNameCandidate(original, kUniqueNameCandidates);
    return false;
}

int MoveNoReplace(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these values mean the call is not supported here; any other failure, EEXIST included,
    // is returned unchanged.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // The file system cannot rename without replacing: a hard link claims the name
    // just as atomically.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return 0;
    }
    // These values mean the file system has no hard links; link's own EEXIST is returned here,
    // with `from` untouched.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK)
        return errno;
    // No hard links either (FAT and the like): the best left is to look first.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace HELPERS
