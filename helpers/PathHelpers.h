#pragma once
#include "helpers/WinDirectory.h"

#include <string>

namespace HELPERS {

// The native path separator, kept at the end of folder paths.
constexpr char kPathSeparator = '/';

// folder + separator + fileName. Throws WException if the folder is empty.
std::string GetFullFilePath(const std::string& fileName, const std::string& folder);

// fullPrependPath joined with relativeDir, always ending in a separator.
WinDirectory GetFullDirectoryPath(const std::string& relativeDir, const std::string& fullPrependPath);

// Whether anything exists under the joined path (exact test, no wildcards; a dangling
// symbolic link counts as existing, since a new file could not take its name).
bool FileExists(const std::string& fileName, const std::string& folder);

// "a.tar.gz" -> "a.tar" and ".gz"; no extension for ".profile", "name." or "README".
void SplitFileName(const std::string& fileName, std::string& baseName, std::string& extension);

// The extension with its dot, or empty.
std::string GetFileExtension(const std::string& fileName);

// The candidates a clash moves through: 0 is fileName itself, n is base(n-1)ext.
constexpr int kUniqueNameCandidates = 100;
std::string UniqueNameCandidate(const std::string& fileName, int candidate);

// Finds a free name in the folder: fileName, base(0)ext, ..., base(98)ext.
// Returns false if none of them is free; fileName then holds base(99)ext.
// Only a hint: another program may take the name before it is used (see MoveNoReplace).
bool MakeUniqueFileName(std::string& fileName, const std::string& folder);

// Moves `from` to `to` only if nothing has that name, atomically where the file system
// allows it (renameat2 RENAME_NOREPLACE, else link + unlink). Returns 0 or an errno value;
// EEXIST means the name is taken and `from` is untouched.
int MoveNoReplace(const std::string& from, const std::string& to);

} // namespace HELPERS
