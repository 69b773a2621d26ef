/*
 * Converts one forward to and from its stored dictionary. fromDict reads each key through
 * CRUDHelper and the nested device through RESTShellDevice, toDictionary writes them back, and
 * isEqual compares forwards by identifier alone. isSelected and order are neither read nor
 * written, so they return to their defaults on every read.
 */
#include "core/records/DevicePortAssociation.h"

#include "core/records/CRUDHelper.h"

namespace vantrel {
namespace {

constexpr const char* kIdKey = "id";
constexpr const char* kLocalPortKey = "local_port";
constexpr const char* kLocalAddressKey = "local_address";
constexpr const char* kIsUnrestrictedKey = "is_unrestricted";
constexpr const char* kRemotePortKey = "remote_port";
constexpr const char* kDeviceKey = "device";

} // namespace

DevicePortAssociation DevicePortAssociation::fromDict(const Json& dictionary)
{
    DevicePortAssociation association;
    association.ID = CRUDHelper::getValueForKey(kIdKey, dictionary);
    association.localPort = CRUDHelper::getValueForKey(kLocalPortKey, dictionary);
    association.localAddress = CRUDHelper::getValueForKey(kLocalAddressKey, dictionary);
    association.remotePort = CRUDHelper::getValueForKey(kRemotePortKey, dictionary);
    // The flag collapses to a plain bool here, which is why toDictionary always writes it.
    association.isUnrestricted = boolValueOf(CRUDHelper::getValueForKey(kIsUnrestrictedKey, dictionary));
    association.device = RESTShellDevice::createFromDict(CRUDHelper::getValueForKey(kDeviceKey, dictionary));
    return association;
}

Json DevicePortAssociation::toDictionary() const
{
    Json dictionary = Json::object();
    CRUDHelper::putValue(ID, kIdKey, dictionary);
    CRUDHelper::putValue(localPort, kLocalPortKey, dictionary);
    CRUDHelper::putValue(localAddress, kLocalAddressKey, dictionary);
    CRUDHelper::putValue(isUnrestricted, kIsUnrestrictedKey, dictionary);
    CRUDHelper::putValue(remotePort, kRemotePortKey, dictionary);
    // device.toDictionary() always returns an object, even when every device field is absent.
    CRUDHelper::putValue(device.toDictionary(), kDeviceKey, dictionary);
    return dictionary;
}

bool DevicePortAssociation::isEqual(const DevicePortAssociation& other) const
{
    const auto mine = textOf(ID);
    const auto theirs = textOf(other.ID);
    // Forwards whose identifiers are absent or not texts are never equal, not even to themselves.
    return mine && theirs && *mine == *theirs;
}

} // namespace vantrel
