#pragma once
// Copying and moving a saved file into another folder, for the list's Copy and Move.
#include <string>

namespace HELPERS {

enum class TransferResult {
    Done,   // the file is at its new place
    Taken,  // something has the name and `replace` was false; nothing changed
    Failed, // nothing changed, or (a move across file systems) the original stays
};

// Copies or moves `from` to `to`. Without `replace` an existing `to`, also one that
// appears while the transfer runs, is never replaced.
TransferResult TransferFile(const std::string& from, const std::string& to, bool move, bool replace);

} // namespace HELPERS
