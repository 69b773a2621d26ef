/*
 * Holds the loader's device list and the chosen serial and serves them to a view, asking
 * DeviceCell for each cell's text and colours. setDevices resets the whole model, while
 * setChosenSerial keeps the rows and only signals the roles that depend on the choice. isChosen
 * compares serials on each read, so no per-row mark is stored.
 */
#include "app/forwards/DeviceListModel.h"

#include "app/shell/Texts.h"

#include <QBrush>
#include <QFont>

namespace vantrel::app {

void DeviceListModel::setDevices(DevicesLoader::DeviceList devices)
{
    // A reset, not dataChanged, because the row count may change; views drop their current index
    // and selection.
    beginResetModel();
    m_devices = std::move(devices);
    endResetModel();
}

void DeviceListModel::setChosenSerial(std::optional<std::string> serial)
{
    m_chosenSerial = std::move(serial);
    // With no rows, index(rowCount() - 1, …) would be an invalid index, so nothing is signalled.
    if (!m_devices.empty()) {
        // The whole grid is covered because the old and the new chosen rows may be anywhere; only
        // the three roles that read isChosen change, so text and foreground are left out.
        emit dataChanged(index(0, 0), index(rowCount() - 1, DeviceCell::ColumnCount - 1),
                         {Qt::BackgroundRole, Qt::CheckStateRole, Qt::AccessibleDescriptionRole});
    }
}

int DeviceListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_devices.size());
}

int DeviceListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : DeviceCell::ColumnCount;
}

QVariant DeviceListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    // at() throws on a row out of range; indexes from this model's own views are within
    // rowCount().
    const RESTShellDeviceBundle& bundle = m_devices.at(static_cast<std::size_t>(index.row()));
    const auto column = static_cast<DeviceCell::Column>(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: // the whole text where the column cuts it
        return DeviceCell::textOf(bundle, column);
    case Qt::CheckStateRole:
        // Only the Name column of a device row carries the box; an empty variant makes the view
        // draw none.
        if (column == DeviceCell::Name && !bundle.isOversubscribeHeader) {
            return isChosen(bundle) ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::AccessibleDescriptionRole:
        return isChosen(bundle) ? text("crv_device_chosen") : QString();
    case Qt::BackgroundRole:
        return QBrush(DeviceCell::backgroundFor(bundle, isChosen(bundle)));
    case Qt::ForegroundRole:
        return QBrush(DeviceCell::foregroundFor(bundle, column));
    case Qt::FontRole:
        if (bundle.isOversubscribeHeader) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags DeviceListModel::flags(const QModelIndex& index) const
{
    // The header gets no flags at all, so it can be neither focused, checked nor chosen.
    if (!index.isValid() || m_devices.at(static_cast<std::size_t>(index.row())).isOversubscribeHeader) {
        return Qt::NoItemFlags;
    }
    // Selectable only so that assistive technology can focus the rows: the list itself selects nothing.
    const Qt::ItemFlags device = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Checkable only in Name, matching the one column where data answers CheckStateRole.
    return index.column() == DeviceCell::Name ? device | Qt::ItemIsUserCheckable : device;
}

bool DeviceListModel::isChosen(const RESTShellDeviceBundle& bundle) const
{
    // All three must hold: a chosen serial, a device, and that device's serial text equal to it; a
    // device without serial text never matches.
    return m_chosenSerial && bundle.device && vantrel::textOf(bundle.device->msgSerial) == m_chosenSerial;
}

} // namespace vantrel::app
