#pragma once

#include "core/CoreData/RESTShellDeviceBundle.h"

#include <QColor>
#include <QString>

namespace vantrel::app {

/**
 * How one row of the editor's device list shows: a device with its name, description and whether it is online,
 * on a background that marks the chosen one; or the header where the devices beyond the account's device limit
 * begin, which looks like a heading and is no device.
 */
class DeviceCell {
public:
    DeviceCell() = delete;

    enum Column { Name, Description, Status, ColumnCount };

    static QString textOf(const RESTShellDeviceBundle& bundle, Column column);
    /** The chosen device in blue, the others grey and white by turns (by the device's index); the header amber. */
    static QColor backgroundFor(const RESTShellDeviceBundle& bundle, bool chosen);
    /** Online in green, offline in red; the header's own colour. */
    static QColor foregroundFor(const RESTShellDeviceBundle& bundle, Column column);
};

} // namespace vantrel::app
