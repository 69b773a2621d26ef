/*
 * Converts devices between three shapes: service JSON messages, the rows of the DeviceTable
 * reached through a ManagedObjectContext, and RESTShellDevice records. Three constant attribute
 * tables, each entry a key, an entity member and a record field, drive both inflateFromMessage
 * (message to entity) and messageOf (entity to record), so each attribute is listed once for both
 * directions. Reads run inside context.read, and fetchList turns a failure into an empty list and
 * a log line. Writes run inside context.change and go through upsert, which matches a message to a
 * stored device by serial. A whole service answer replaces the table on a background
 * AsyncOperation: clear, check, store in answer order with fresh entity_index values, then save,
 * with a rollback on any failure so the cache keeps its last list.
 */
#include "core/CoreData/LocalRESTShellDevice.h"

#include "core/CoreData/AsyncOperation.h"
#include "core/CoreData/CoreDataManager.h"
#include "core/CoreData/DeviceTable.h"
#include "core/CoreData/ManagedObjectContext.h"
#include "core/CoreData/SearchFolding.h"
#include "core/CoreData/StoreError.h"
#include "core/records/CRUDHelper.h"
#include "core/records/ServiceKeys.h"

#include "platform/Log.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

namespace vantrel {
namespace {

using Device = LocalRESTShellDevice;

// Each attribute that comes from the service, with its member and the device record field of that member.
struct TextAttribute {
    // The service key that inflateFromMessage looks up with CRUDHelper::getValueForKey.
    const char* key;
    // The entity member that holds the value between message and record.
    Device::Text Device::*attribute;
    // The record field that messageOf fills from the member.
    JsonField RESTShellDevice::*field;
};
// Same shape as TextAttribute, for numbers; inflateFromMessage keeps a value only when it is a
// JSON number.
struct NumberAttribute {
    const char* key;
    Device::Number Device::*attribute;
    JsonField RESTShellDevice::*field;
};
// Same shape again, for flags, which are read through flagOf.
struct FlagAttribute {
    const char* key;
    Device::Flag Device::*attribute;
    JsonField RESTShellDevice::*field;
};

// Adding an attribute here, with its key, member and field, covers both directions at once. A text
// reaches the record only when its member holds a value.
constexpr std::array kTextAttributes {
    TextAttribute {DEVICE_FIELD_AGENT_VERSION, &Device::agent_version, &RESTShellDevice::msgAgentVersion},
    TextAttribute {DEVICE_FIELD_DESCRIPTION, &Device::device_description, &RESTShellDevice::msgDescription},
    TextAttribute {DEVICE_FIELD_CREATED_TIME, &Device::created_time, &RESTShellDevice::msgCreatedTime},
    TextAttribute {DEVICE_FIELD_MACHINE_TYPE, &Device::machine_type, &RESTShellDevice::msgMachineType},
    TextAttribute {DEVICE_FIELD_MACHINE_TYPE_DISPLAY, &Device::machine_type_display,
                   &RESTShellDevice::msgMachineTypeDisplay},
    TextAttribute {DEVICE_MACHINE_TYPE_SHORT_DISPLAY, &Device::machine_type_short_display,
                   &RESTShellDevice::msgMachineTypeShortDisplay},
    TextAttribute {DEVICE_FIELD_NAME, &Device::name, &RESTShellDevice::msgName},
    TextAttribute {DEVICE_FIELD_OPERATING_SYSTEM, &Device::operating_system, &RESTShellDevice::msgOperatingSystem},
    TextAttribute {DEVICE_FIELD_PORTS_URL, &Device::ports_url, &RESTShellDevice::msgPortsUrl},
    TextAttribute {DEVICE_FIELD_REBOOT_URL, &Device::reboot_url, &RESTShellDevice::msgRebootUrl},
    TextAttribute {DEVICE_FIELD_UNAME, &Device::uname, &RESTShellDevice::msgUname},
    TextAttribute {DEVICE_FIELD_URL, &Device::url, &RESTShellDevice::msgUrl},
    TextAttribute {DEVICE_FIELD_SERIAL, &Device::serial, &RESTShellDevice::msgSerial},
    TextAttribute {DEVICE_FIELD_WORMHOLE_SLUG, &Device::wormhole_slug, &RESTShellDevice::msgWormholeSlug},
    TextAttribute {DEVICE_FIELD_UPGRADE_AGENT, &Device::upgrade_agent, &RESTShellDevice::msgUpgradeAgent},
};

// Unlike texts and flags, numbers are assigned to the record even when they are empty.
constexpr std::array kNumberAttributes {
    NumberAttribute {DEVICE_FIELD_DISK_CAPACITY, &Device::disk_capacity, &RESTShellDevice::msgDiskCapacity},
    NumberAttribute {DEVICE_FIELD_DISK_USED, &Device::disk_used, &RESTShellDevice::msgDiskUsed},
    NumberAttribute {DEVICE_FIELD_PROCESSOR_SPEED, &Device::processor_speed, &RESTShellDevice::msgProcessorSpeed},
    NumberAttribute {DEVICE_FIELD_RAM_CAPACITY, &Device::ram_capacity, &RESTShellDevice::msgRamCapacity},
};

// A flag reaches the record only when it is set, so an unset flag leaves the record field as it
// was constructed.
constexpr std::array kFlagAttributes {
    FlagAttribute {DEVICE_FIELD_ONLINE, &Device::online, &RESTShellDevice::msgOnline},
    FlagAttribute {DEVICE_FIELD_DIAGNOSTICS_PERMITTED, &Device::diagnostics_permitted,
                   &RESTShellDevice::msgDiagnosticPermitted},
    FlagAttribute {DEVICE_FIELD_TOOLS_PERMITTED, &Device::tools_permitted, &RESTShellDevice::msgToolsPermitted},
    FlagAttribute {DEVICE_FIELD_WORMHOLE_ENABLED, &Device::wormhole_enabled, &RESTShellDevice::msgWormholeEnabled},
};

// The machine types that getMachineTypeImage returns unchanged; any other type, or none, falls
// back to MACHINE_RPI_1A.
constexpr std::array kImagedMachineTypes {MACHINE_RPI_0,       MACHINE_RPI_1A, MACHINE_RPI_1A_PLUS, MACHINE_RPI_1B,
                                          MACHINE_RPI_1B_PLUS, MACHINE_RPI_2B, MACHINE_RPI_3B,      MACHINE_RPI_CM};

// The online_state values written by storeAnswer: a true online flag gives kOnline, while false or
// absent gives kOffline.
constexpr std::int64_t kOnline = 2;
constexpr std::int64_t kOffline = 1;

Device::Flag flagOf(const JsonField& value)
{
    // Only a boolean or a number becomes a flag, through boolValueOf. A string, a null or a
    // missing value leaves the flag empty.
    if (value.is_boolean() || value.is_number()) {
        return boolValueOf(value);
    }
    return std::nullopt;
}

/** Logs a failed read; a context without a store reads nothing, which is not a failure worth a line. */
void logFetchFailure(const Result<void>& fetched)
{
    if (!fetched && !isStoreError(fetched.error(), StoreErrorCode::noStore)) {
        logFormat("Error fetching:{}", fetched.error().text());
    }
}

/** Runs a fetch in the context; no list without a store, and a failure is logged. */
template <class Item>
std::vector<Item> fetchList(ManagedObjectContext& context,
                            const std::function<Result<std::vector<Item>>(DeviceTable&)>& fetch)
{
    std::vector<Item> items;
    // The read reports only success or failure, so the rows are moved into items inside the
    // callback. After a failure items stays empty, so callers see a failed read as an empty table.
    auto fetched = context.read([&](DeviceTable& table) -> Result<void> {
        auto rows = fetch(table);
        if (!rows) {
            return rows.error();
        }
        items = std::move(rows).value();
        return {};
    });
    logFetchFailure(fetched);
    return items;
}

/** The port list of its stored JSON text; a text that does not decode (written by something else) is absent. */
JsonField portsOfText(const std::string& text)
{
    return parseJson(text).value_or(JsonField());
}

/** The stored device with the message's serial; none for a message without a serial, which identifies nothing. */
Result<std::optional<Device>> findBySerial(DeviceTable& table, const Json& message)
{
    // A missing serial or one textOf cannot read gives no serial, so upsert starts from a default
    // Device.
    const std::optional<std::string> serial = textOf(CRUDHelper::getValueForKey(DEVICE_FIELD_SERIAL, message));
    if (!serial) {
        return std::optional<Device>();
    }
    return table.fetchBySerial(*serial);
}

/**
 * Writes the device of message into the table: the one with its serial, or a new one. adjust sets what the
 * message does not carry before the row is written.
 */
Result<Device> upsert(DeviceTable& table, const Json& message, const std::function<void(Device&)>& adjust)
{
    auto found = findBySerial(table, message);
    if (!found) {
        return found.error();
    }
    // Starting from the stored device keeps what the message never sets (entity_index,
    // online_state, and port_forwarding_ports when the message has no ports). inflateFromMessage
    // then overwrites every listed attribute.
    Device device = std::move(found).value().value_or(Device());
    device.inflateFromMessage(message);
    if (adjust) {
        adjust(device);
    }
    // An objectID of 0 marks a device not yet in the table: a found device is rewritten in place,
    // and a new one is inserted and takes the objectID the insert returns.
    if (device.objectID != 0) {
        if (auto updated = table.update(device); !updated) {
            return updated.error();
        }
        return device;
    }
    auto inserted = table.insert(device);
    if (!inserted) {
        return inserted.error();
    }
    device.objectID = inserted.value();
    return device;
}

// Refuses the answer whole before anything is written: it must be an array whose every element is
// an object. An empty array passes, so replacing with it leaves the table empty.
Result<void> checkAnswer(const Json& messages)
{
    if (!messages.is_array()) {
        return storeError(StoreErrorCode::badAnswer, "The device list is not a list");
    }
    const bool allObjects =
        std::all_of(messages.begin(), messages.end(), [](const Json& message) { return message.is_object(); });
    if (!allObjects) {
        return storeError(StoreErrorCode::badAnswer, "The device list holds an entry that is not a device");
    }
    return {};
}

/** Stores every device of a checked answer in the open transaction; the result is in answer order. */
Result<std::vector<Device>> storeAnswer(DeviceTable& table, const Json& messages)
{
    // New entity_index values continue after the highest stored one. With a highest index of 3 and
    // two messages, they get 4 and 5; an empty table gives 0, so the indices start at 1.
    auto last = table.lastIndex();
    if (!last) {
        return last.error();
    }
    std::int64_t next = last.value() + 1;
    std::vector<std::int64_t> order;
    std::map<std::int64_t, Device> stored; // by objectID: a repeated device ends as its last occurrence left it
    for (const Json& message : messages) {
        // Every message takes the next index, whether it inserts or updates. online_state is
        // derived from the online flag that inflateFromMessage has just set.
        auto device = upsert(table, message, [&next](Device& filled) {
            filled.online_state = filled.online.value_or(false) ? kOnline : kOffline;
            filled.entity_index = next;
        });
        if (!device) {
            return device.error();
        }
        ++next;
        order.push_back(device.value().objectID);
        stored.insert_or_assign(device.value().objectID, std::move(device).value());
    }
    std::vector<Device> devices;
    devices.reserve(order.size());
    // A device repeated in the answer appears at each of its positions, each time as its last
    // occurrence left it. For an answer A, B, A starting at index 1, the result is A', B, A',
    // where A' holds index 3.
    for (const std::int64_t objectID : order) {
        devices.push_back(stored.at(objectID));
    }
    return devices;
}

/** The device record of a device: its texts and numbers copied from a device, moved from a device about to go. */
template <class Source> RESTShellDevice messageOf(Source&& source)
{
    RESTShellDevice device;
    for (const auto& text : kTextAttributes) {
        if (source.*text.attribute) {
            // When source is an rvalue, std::forward moves each text out. Every entry names a
            // different member, so no moved-from member is read again in the loop.
            device.*text.field = *(std::forward<Source>(source).*text.attribute);
        }
    }
    for (const auto& number : kNumberAttributes) {
        device.*number.field = std::forward<Source>(source).*number.attribute;
    }
    for (const auto& flag : kFlagAttributes) {
        if (const auto& value = source.*flag.attribute) {
            device.*flag.field = *value;
        }
    }
    // Ports are stored as JSON text and decoded here. Text that does not decode gives an empty
    // field.
    if (source.port_forwarding_ports) {
        device.msgPortForwardingPorts = portsOfText(*source.port_forwarding_ports);
    }
    return device;
}

} // namespace

const char* LocalRESTShellDevice::entityName()
{
    return "LocalRESTShellDevice";
}

std::vector<LocalRESTShellDevice> LocalRESTShellDevice::getAllInContext(ManagedObjectContext& context)
{
    return fetchList<Device>(context, [](DeviceTable& table) { return table.fetchAll(); });
}

std::vector<LocalRESTShellDevice> LocalRESTShellDevice::getByQuery(std::string_view text, ManagedObjectContext& context)
{
    // The query gets the same folding as the stored search columns, so a match is a substring test
    // on folded text; the same holds in getObjectIDsByQuery.
    const std::string folded = foldForSearch(text);
    return fetchList<Device>(context, [&folded](DeviceTable& table) { return table.fetchContaining(folded); });
}

std::vector<std::int64_t> LocalRESTShellDevice::getAllObjectIDsInContext(ManagedObjectContext& context)
{
    return fetchList<std::int64_t>(context, [](DeviceTable& table) { return table.fetchAllIds(); });
}

std::vector<std::int64_t> LocalRESTShellDevice::getObjectIDsByQuery(std::string_view text,
                                                                    ManagedObjectContext& context)
{
    const std::string folded = foldForSearch(text);
    return fetchList<std::int64_t>(context, [&folded](DeviceTable& table) { return table.fetchIdsContaining(folded); });
}

Result<LocalRESTShellDevice> LocalRESTShellDevice::uspertRawDevice(const Json& message, ManagedObjectContext& context,
                                                                   bool save)
{
    // The change reports only success or failure, so the written device is carried out through
    // this optional.
    std::optional<Result<Device>> written;
    auto changed = context.change([&](DeviceTable& table) -> Result<void> {
        written = upsert(table, message, nullptr);
        return written->ok() ? Result<void>() : Result<void>(written->error());
    });
    if (!changed) {
        return changed.error();
    }
    // With save false, the change stays unsaved in the context until that context is saved by
    // other code. The result of saveContext is not checked here.
    if (save) {
        CoreDataManager::saveContext(context);
    }
    return std::move(*written);
}

Result<std::vector<LocalRESTShellDevice>> LocalRESTShellDevice::devicesFromMessages(const Json& messages,
                                                                                    ManagedObjectContext& context)
{
    std::vector<Device> devices;
    // Check, change and save run in order, and the first failure skips the rest. Any failure rolls
    // back the context, so none of the answer stays, and it is logged and returned.
    Result<void> outcome = checkAnswer(messages);
    if (outcome) {
        outcome = context.change([&](DeviceTable& table) -> Result<void> {
            auto stored = storeAnswer(table, messages);
            if (!stored) {
                return stored.error();
            }
            devices = std::move(stored).value();
            return {};
        });
    }
    if (outcome) {
        outcome = context.save();
    }
    if (!outcome) {
        context.rollback();
        logUnresolved(outcome.error());
        return outcome.error();
    }
    return devices;
}

void LocalRESTShellDevice::replaceAllInBackground(Json messages, std::function<void(const Result<void>&)> completion,
                                                  CoreDataManager& manager)
{
    // Shared between the two blocks, so that done can hand work's result to completion.
    auto outcome = std::make_shared<Result<void>>();
    auto work = [messages = std::move(messages), outcome](AsyncOperation& operation) mutable {
        // Taken out of the operation, so that a large answer is released on this thread, not with the operation
        // on the main queue.
        const Json answer = std::exchange(messages, Json());
        *outcome = replaceAllInContext(answer, operation.getThreadManagedObjectContext());
    };
    auto done = [outcome, completion = std::move(completion)] {
        if (completion) {
            completion(*outcome);
        }
    };
    AsyncOperation::initWithBlock(std::move(work), std::move(done), false, manager)->enqueue();
}

Result<void> LocalRESTShellDevice::replaceAllInContext(const Json& messages, ManagedObjectContext& context)
{
    // A refill after a failed clear would add the answer to the old devices: the replacement fails whole instead.
    if (auto cleared = clearInContext(context); !cleared) {
        context.rollback();
        logUnresolved(cleared.error());
        return cleared.error();
    }
    // A failure here has already been rolled back by devicesFromMessages. That rollback also
    // undoes the unsaved clear, so the table keeps its previous devices.
    auto stored = devicesFromMessages(messages, context);
    if (!stored) {
        return stored.error();
    }
    return {};
}

Result<void> LocalRESTShellDevice::clearInContext(ManagedObjectContext& context)
{
    // Not saved here; in replaceAllInContext the save in devicesFromMessages commits the clear
    // together with the new devices.
    return context.change([](DeviceTable& table) { return table.deleteAll(); });
}

std::int64_t LocalRESTShellDevice::getLastIndexInContext(ManagedObjectContext& context)
{
    // Stays 0 when the read fails, the same value an empty table gives.
    std::int64_t last = 0;
    auto read = context.read([&last](DeviceTable& table) -> Result<void> {
        auto index = table.lastIndex();
        if (!index) {
            return index.error();
        }
        last = index.value();
        return {};
    });
    logFetchFailure(read);
    return last;
}

std::optional<LocalRESTShellDevice> LocalRESTShellDevice::getBySerial(std::string_view serial,
                                                                      ManagedObjectContext& context)
{
    std::optional<Device> device;
    auto read = context.read([&](DeviceTable& table) -> Result<void> {
        auto found = table.fetchBySerial(std::string(serial));
        if (!found) {
            return found.error();
        }
        device = std::move(found).value();
        return {};
    });
    logFetchFailure(read);
    return device;
}

Result<void> LocalRESTShellDevice::markDeviceOnline(std::int64_t state, std::string_view serial,
                                                    ManagedObjectContext& context)
{
    auto changed = context.change([&](DeviceTable& table) -> Result<void> {
        auto found = table.fetchBySerial(std::string(serial));
        if (!found) {
            return found.error();
        }
        // An unknown serial changes nothing and still succeeds, and the context is saved as usual.
        if (!found.value()) {
            return {};
        }
        Device device = std::move(*found.value());
        device.online_state = state;
        return table.update(device);
    });
    if (!changed) {
        return changed.error();
    }
    CoreDataManager::saveContext(context);
    return {};
}

void LocalRESTShellDevice::inflateFromMessage(const Json& message)
{
    // Every listed attribute is reset from the message: a number or flag that is missing or of
    // another type becomes empty, and each text takes whatever textOf gives.
    for (const auto& text : kTextAttributes) {
        this->*text.attribute = textOf(CRUDHelper::getValueForKey(text.key, message));
    }
    for (const auto& number : kNumberAttributes) {
        const JsonField value = CRUDHelper::getValueForKey(number.key, message);
        this->*number.attribute = value.is_number() ? value : JsonField();
    }
    for (const auto& flag : kFlagAttributes) {
        this->*flag.attribute = flagOf(CRUDHelper::getValueForKey(flag.key, message));
    }
    // Unlike the listed attributes, ports are written only when present, so an update whose
    // message lacks them keeps the stored text. They are kept as pretty-printed JSON text.
    const JsonField ports = CRUDHelper::getValueForKey(DEVICE_FIELD_PORT_FORWARDING_PORTS, message);
    if (isPresent(ports)) {
        port_forwarding_ports = toPrettyJson(ports);
    }
}

RESTShellDevice LocalRESTShellDevice::toMessage() const&
{
    return messageOf(*this);
}

RESTShellDevice LocalRESTShellDevice::toMessage() &&
{
    return messageOf(std::move(*this));
}

std::vector<RESTShellDevice> LocalRESTShellDevice::toMessages(std::vector<LocalRESTShellDevice> devices)
{
    // Devices of one account mostly share a few port lists: each text is decoded once and its value copied.
    std::unordered_map<std::string, JsonField> decodedPorts;
    std::vector<RESTShellDevice> messages;
    messages.reserve(devices.size());
    for (Device& device : devices) {
        // The text is taken out before the move, so messageOf skips decoding it. Each distinct
        // text is then decoded once through decodedPorts and its value copied to every device that
        // shares it.
        const std::optional<std::string> ports = std::exchange(device.port_forwarding_ports, std::nullopt);
        RESTShellDevice& message = messages.emplace_back(std::move(device).toMessage());
        if (ports) {
            auto decoded = decodedPorts.find(*ports);
            if (decoded == decodedPorts.end()) {
                decoded = decodedPorts.emplace(*ports, portsOfText(*ports)).first;
            }
            message.msgPortForwardingPorts = decoded->second;
        }
    }
    return messages;
}

std::string LocalRESTShellDevice::getMachineTypeImage() const
{
    // No machine_type, or one not in kImagedMachineTypes, selects the fallback.
    const bool imaged = machine_type
        && std::any_of(kImagedMachineTypes.begin(), kImagedMachineTypes.end(),
                       [this](const char* type) { return *machine_type == type; });
    return imaged ? *machine_type : MACHINE_RPI_1A;
}

} // namespace vantrel
