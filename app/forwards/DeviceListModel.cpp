#include "app/forwards/DeviceListModel.h"

#include <QBrush>
#include <QFont>

namespace vantrel::app {

void DeviceListModel::setDevices(DevicesLoader::DeviceList devices)
{
    beginResetModel();
    m_devices = std::move(devices);
    endResetModel();
}

void DeviceListModel::setChosenSerial(std::optional<std::string> serial)
{
    m_chosenSerial = std::move(serial);
    if (!m_devices.empty()) {
        emit dataChanged(index(0, 0), index(rowCount() - 1, DeviceCell::ColumnCount - 1), {Qt::BackgroundRole});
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
    const RESTShellDeviceBundle& bundle = m_devices.at(static_cast<std::size_t>(index.row()));
    const auto column = static_cast<DeviceCell::Column>(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return DeviceCell::textOf(bundle, column);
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
    if (!index.isValid() || m_devices.at(static_cast<std::size_t>(index.row())).isOversubscribeHeader) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled;
}

bool DeviceListModel::isChosen(const RESTShellDeviceBundle& bundle) const
{
    return m_chosenSerial && bundle.device && vantrel::textOf(bundle.device->msgSerial) == m_chosenSerial;
}

} // namespace vantrel::app
