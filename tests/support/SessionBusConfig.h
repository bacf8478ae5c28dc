#pragma once

// The configuration of a session bus of a test's own. Its only service folder is one the test
// fills: with the standard folders, a name nobody owns would start whatever the machine has
// installed for it (a desktop portal, a keyring), which would answer in the test's place and
// outlive it.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace SessionBusConfig {

// Writes dir/bus.conf for a bus listening on listen (a D-Bus address) that activates only the
// services of the given service files, copied into dir/services; returns the configuration's
// path, or empty when it could not be written.
inline std::string write(const std::filesystem::path &dir, const std::string &listen,
    const std::vector<std::filesystem::path> &services = {})
{
    std::error_code error;
    const std::filesystem::path serviceDir = dir / "services";
    std::filesystem::create_directories(serviceDir, error);
    if (error)
        return {};
    for (const std::filesystem::path &service : services) {
        std::filesystem::copy_file(service, serviceDir / service.filename(),
            std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            return {};
    }
    const std::filesystem::path config = dir / "bus.conf";
    std::ofstream out(config);
    out << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>)"
        << listen << R"(</listen>
  <auth>EXTERNAL</auth>
  <servicedir>)"
        << serviceDir.string() << R"(</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    out.close();
    return out ? config.string() : std::string();
}

} // namespace SessionBusConfig
