/*
 * Drives all conversion from one table pairing each key from ServiceKeys with a member pointer.
 * inflateFromDictionary and toDictionary walk that table through the KeyedFields helpers, so a new
 * converted field needs only a new row. msgOnlineState and msgUpgradeAgent have no row, so they
 * are never read or written here.
 */
#include "core/records/RESTShellDevice.h"

#include "core/records/KeyedFields.h"
#include "core/records/ServiceKeys.h"

#include <array>

namespace vantrel {
namespace {

using Field = KeyedField<RESTShellDevice>;

// Rows are read and written in this order; the array's type and size are deduced from the
// initialisers.
constexpr std::array kFields{
    Field{DEVICE_FIELD_AGENT_VERSION, &RESTShellDevice::msgAgentVersion},
    Field{DEVICE_FIELD_DESCRIPTION, &RESTShellDevice::msgDescription},
    Field{DEVICE_FIELD_CREATED_TIME, &RESTShellDevice::msgCreatedTime},
    Field{DEVICE_FIELD_DISK_CAPACITY, &RESTShellDevice::msgDiskCapacity},
    Field{DEVICE_FIELD_DISK_USED, &RESTShellDevice::msgDiskUsed},
    Field{DEVICE_FIELD_MACHINE_TYPE, &RESTShellDevice::msgMachineType},
    Field{DEVICE_FIELD_MACHINE_TYPE_DISPLAY, &RESTShellDevice::msgMachineTypeDisplay},
    Field{DEVICE_MACHINE_TYPE_SHORT_DISPLAY, &RESTShellDevice::msgMachineTypeShortDisplay},
    Field{DEVICE_FIELD_NAME, &RESTShellDevice::msgName},
    Field{DEVICE_FIELD_ONLINE, &RESTShellDevice::msgOnline},
    Field{DEVICE_FIELD_OPERATING_SYSTEM, &RESTShellDevice::msgOperatingSystem},
    Field{DEVICE_FIELD_PORTS_URL, &RESTShellDevice::msgPortsUrl},
    Field{DEVICE_FIELD_PROCESSOR_SPEED, &RESTShellDevice::msgProcessorSpeed},
    Field{DEVICE_FIELD_RAM_CAPACITY, &RESTShellDevice::msgRamCapacity},
    Field{DEVICE_FIELD_REBOOT_URL, &RESTShellDevice::msgRebootUrl},
    Field{DEVICE_FIELD_UNAME, &RESTShellDevice::msgUname},
    Field{DEVICE_FIELD_URL, &RESTShellDevice::msgUrl},
    Field{DEVICE_FIELD_SERIAL, &RESTShellDevice::msgSerial},
    Field{DEVICE_FIELD_WORMHOLE_SLUG, &RESTShellDevice::msgWormholeSlug},
    Field{DEVICE_FIELD_DIAGNOSTICS_PERMITTED, &RESTShellDevice::msgDiagnosticPermitted},
    Field{DEVICE_FIELD_TOOLS_PERMITTED, &RESTShellDevice::msgToolsPermitted},
    Field{DEVICE_FIELD_WORMHOLE_ENABLED, &RESTShellDevice::msgWormholeEnabled},
    Field{DEVICE_FIELD_PORT_FORWARDING_PORTS, &RESTShellDevice::msgPortForwardingPorts},
};

} // namespace

RESTShellDevice RESTShellDevice::createFromDict(const Json& dictionary)
{
    RESTShellDevice device;
    device.inflateFromDictionary(dictionary);
    return device;
}

void RESTShellDevice::inflateFromDictionary(const Json& dictionary)
{
    // Every member in the table is overwritten, becoming absent when its key is missing, so a
    // reused record keeps no stale value; members outside the table keep theirs.
    inflateKeyedFields<RESTShellDevice>(*this, kFields, dictionary);
}

Json RESTShellDevice::toDictionary() const
{
    Json dictionary = Json::object();
    // The defaulted == also compares members outside the table, so a record with msgUpgradeAgent
    // set differs from its own dictionary read back.
    putKeyedFields<RESTShellDevice>(*this, kFields, dictionary);
    return dictionary;
}

} // namespace vantrel
