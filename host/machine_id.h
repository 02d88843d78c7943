#pragma once
// The machine's stable identifier, from which the page derives the device
// identity for the account server. Never an error: "" on any failure.
#include <span>
#include <string>
#include <string_view>

namespace bv::host {

/** Where Linux keeps the machine id: systemd's file, then D-Bus's copy. */
inline constexpr const char* kMachineIdFiles[] = {"/etc/machine-id", "/var/lib/dbus/machine-id"};

/** The first of `files` that holds an id (its first line, trimmed), or "". */
std::string readMachineId(std::span<const char* const> files);

/** The MachineGuid from the output of Windows' `reg query …Cryptography /v
 *  MachineGuid`: the last word of the first line that names "MachineGuid",
 *  words split at Unicode white space, bad UTF-8 replaced; "" when no line
 *  names it. */
std::string machineGuidFromRegOutput(std::string_view output);

}  // namespace bv::host
