// quarrow-package-data: writes the machine-wide files the Debian package ships, with the
// same code that writes and reads them at run time, so the package cannot drift from the
// programs: the browser host's manifests in each browser's system-wide folder, and the
// local machine's registry store holding ProgramPath and HelpFilePath.
//   quarrow-package-data PREFIX ROOT CONFFILES
// The files land under ROOT as they will under /; CONFFILES lists those under /etc, which
// dpkg must keep as the administrator's configuration.
#include "browserext/host/HostRegistration.h"
#include "helpers/AtomicFile.h"
#include "helpers/Registry.h"
#include "helpers/RegistryValues.h"
#include "helpers/UserFolders.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace {

// Where each browser looks for hosts installed for every user (Debian's builds).
const std::map<std::string, std::string> kSystemFolders = {
    {"Chromium", "/etc/chromium/native-messaging-hosts"},
    {"Google Chrome", "/etc/opt/chrome/native-messaging-hosts"},
    {"Firefox", "/usr/lib/mozilla/native-messaging-hosts"},
};

int Fail(const std::string& what)
{
    std::cerr << "quarrow-package-data: " << what << '\n';
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || argv[1][0] != '/' || argv[2][0] != '/') {
        std::cerr << "usage: quarrow-package-data PREFIX ROOT CONFFILES (PREFIX and ROOT absolute)\n";
        return 64;
    }
    const std::string prefix = argv[1];
    const std::string root = argv[2];
    std::string conffiles;
    const auto written = [&](const std::string& path) {
        if (path.starts_with("/etc/"))
            conffiles += path + '\n';
    };

    for (const HostManifest& m : HostManifests(prefix + "/bin/quarrow-browser-host")) {
        const auto folder = kSystemFolders.find(m.browser);
        // A browser the host learns about must get its system-wide folder here too.
        if (folder == kSystemFolders.end())
            return Fail("no system-wide folder known for " + m.browser);
        const std::string installed = folder->second + m.path.substr(m.path.rfind('/'));
        if (!HELPERS::CreateFolderPath(root + folder->second) ||
            !HELPERS::ReplaceFileAtomically(root + installed, m.text))
            return Fail("could not write " + root + installed);
        written(installed);
    }

    // The store's local machine root is the first of XDG_CONFIG_DIRS.
    if (::setenv("XDG_CONFIG_DIRS", (root + "/etc/xdg").c_str(), 1) != 0)
        return Fail("could not set XDG_CONFIG_DIRS");
    const std::pair<const char*, std::string> values[] = {
        {HELPERS::kProgramPathValue, prefix + "/bin/quarrow"},
        {HELPERS::kHelpFilePathValue, prefix + "/share/quarrow/help/index.html"},
    };
    for (const auto& [name, value] : values)
        if (!HELPERS::registry_string(name, HELPERS::HKEY_LOCAL_MACHINE).set_value(value))
            return Fail(std::string("could not write ") + name + " in " +
                        HELPERS::RegistryFilePath(HELPERS::HKEY_LOCAL_MACHINE));
    written(HELPERS::RegistryFilePath(HELPERS::HKEY_LOCAL_MACHINE).substr(root.size()));

    std::ofstream list(argv[3]);
    list << conffiles;
    return list.flush() ? 0 : Fail(std::string("could not write ") + argv[3]);
}
