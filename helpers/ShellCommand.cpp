/*
 * Opens files and addresses by starting xdg-open with posix_spawnp, then turns the outcome into
 * the platform codes whose messages ShellErrorMessage holds. ExecuteShellCommand starts the
 * program and waits for it, then returns kShellSuccess or throws. StartShellCommand returns the
 * process id at once, and the caller later maps the reaped status through ShellCodeFromWaitStatus.
 * A failed start maps to 0, the out-of-resources message, when memory or processes ran short, and
 * to -1, the unknown-error message, otherwise.
 */
#include "helpers/ShellCommand.h"

#include "helpers/WException.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// Passed to posix_spawnp so that xdg-open inherits the caller's environment.
extern char** environ;

namespace HELPERS {

std::intptr_t ShellCodeFromXdgOpenStatus(int exitStatus)
{
    // Example: exit status 3 gives 31, whose message says no program is associated with the name.
    switch (exitStatus) {
    case 0: return kShellSuccess;
    case 2: return 2;  // file not found
    case 3: return 31; // no program to open it with
    default: return -1;
    }
}

const char* ShellErrorMessage(std::intptr_t code)
{
    switch (code) {
    case 0: return "The operating system is out of memory or resources";
    case 2: return "The specified file was not found";
    case 3: return "The specified path was not found";
    case 5: return "The operating system denied access to the specified file";
    case 8: return "There was not enough memory to complete the operation";
    case 11: return "The .exe file is invalid (non-Microsoft Win32\u00ae .exe or error in .exe image)";
    case 26: return "A sharing violation occurred";
    case 27: return "The file name association is incomplete or invalid";
    case 28: return "The DDE transaction could not be completed because the request timed out";
    case 29: return "The DDE transaction failed";
    case 30:
        return "The Dynamic Data Exchange (DDE) transaction could not be completed because other DDE "
               "transactions were being processed";
    case 31:
        return "There is no application associated with the given file name extension. This error "
               "will also be returned if you attempt to print a file that is not printable";
    case 32: return "The specified dynamic-link library (DLL) was not found";
    default: return "Unknown error while executing shell command!";
    }
}

std::intptr_t ShellCodeFromWaitStatus(int waitStatus)
{
    // A child killed or stopped by a signal has no exit status and maps to -1.
    if (!WIFEXITED(waitStatus))
        return -1;
    return ShellCodeFromXdgOpenStatus(WEXITSTATUS(waitStatus));
}

namespace {

// Spawns xdg-open on the target without a shell, so no character of the name or address is
// ever interpreted. Returns the process id, or 0 with the platform code in `code`.
pid_t SpawnXdgOpen(const std::string& file, const std::string& directory, std::intptr_t& code)
{
    code = 0;
    posix_spawn_file_actions_t actions;
    // Returning 0 with code 0 makes the caller throw the out-of-resources message.
    if (posix_spawn_file_actions_init(&actions) != 0)
        return 0;
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());

    std::string program = "xdg-open";
    // argv[0] is a local copy so it can be passed as a writable char*; the list ends in nullptr,
    // as exec requires.
    std::vector<char*> argv{program.data(), const_cast<char*>(file.c_str()), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        code = (rc == ENOMEM || rc == EAGAIN) ? 0 : -1;
        return 0;
    }
    return pid;
}

} // namespace

pid_t StartShellCommand(const std::string& file, const std::string& directory)
{
    std::intptr_t code = 0;
    const pid_t pid = SpawnXdgOpen(file, directory, code);
    if (pid <= 0)
        throw WException(ShellErrorMessage(code));
    return pid;
}

std::intptr_t ExecuteShellCommand(void* /*window*/, const std::string& /*operation*/, const std::string& file,
                                  const std::string& /*parameters*/, const std::string& directory, int /*showCommand*/)
{
    std::intptr_t code = 0;
    const pid_t pid = SpawnXdgOpen(file, directory, code);
    if (pid > 0) {
        int status = 0;
        pid_t waited = 0;
        // Waits again when a signal interrupts waitpid; any other failure gives code -1.
        while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        code = waited < 0 ? -1 : ShellCodeFromWaitStatus(status);
    }
    // Success is kShellSuccess (42); every mapped failure is 32 or less and -1 is lower, so exit
    // status 2 throws "The specified file was not found".
    if (code > 32)
        return code;
    throw WException(ShellErrorMessage(code));
}

} // namespace HELPERS
