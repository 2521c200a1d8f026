#include "helpers/FileTransfer.h"

#include "helpers/PathHelpers.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdlib.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace HELPERS {

namespace {

// Puts the last step in one call: without `replace` the name is claimed atomically, so a
// file that appeared meanwhile is never replaced.
TransferResult Claim(const std::string& from, const std::string& to, bool replace, int& error)
{
    if (replace)
        error = ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    else
        error = MoveNoReplace(from, to);
    if (error == 0)
        return TransferResult::Done;
    return error == EEXIST ? TransferResult::Taken : TransferResult::Failed;
}

// A copy of `from` under a temporary name in the folder of `to`, or an empty string.
std::string CopyBeside(const std::string& from, const std::string& to)
{
    std::string temp = (fs::path(to).parent_path() / ".TFRXXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        return std::string();
    ::close(fd);
    std::error_code error;
    if (!fs::copy_file(from, temp, fs::copy_options::overwrite_existing, error)) {
        ::unlink(temp.c_str());
        return std::string();
    }
    return temp;
}

} // namespace

TransferResult TransferFile(const std::string& from, const std::string& to, bool move, bool replace)
{
    int error = 0;
    if (move) {
        const TransferResult moved = Claim(from, to, replace, error);
        if (moved != TransferResult::Failed || error != EXDEV)
            return moved;
        // Another file system: copy, then remove the original.
    }
    const std::string temp = CopyBeside(from, to);
    if (temp.empty())
        return TransferResult::Failed;
    const TransferResult placed = Claim(temp, to, replace, error);
    if (placed != TransferResult::Done) {
        ::unlink(temp.c_str());
        return placed;
    }
    if (move && ::unlink(from.c_str()) != 0)
        return TransferResult::Failed;
    return TransferResult::Done;
}

} // namespace HELPERS
