#pragma once

#include "core/records/DevicePortAssociation.h"

#include <QColor>
#include <QString>

namespace vantrel::app {

/** How one forward shows as a row of the forwards list: its columns' texts and its background. */
class AssociationCell {
public:
    AssociationCell() = delete;

    enum Column { Check, DeviceName, Serial, RemotePort, LocalPort, State, ColumnCount };

    /** Checked rows in blue, the others white; every second row (odd order) a shade darker. */
    static QColor backgroundFor(bool checked, std::int32_t order);
    /** The text of a column taken from the forward itself (not Check or State): empty where a field is absent. */
    static QString textOf(const DevicePortAssociation& forward, Column column);
};

} // namespace vantrel::app
