#pragma once

#include "app/forwards/DeviceCell.h"

#include "core/CoreData/DevicesLoader.h"

#include <QAbstractTableModel>

#include <optional>
#include <string>

namespace vantrel::app {

/**
 * The rows of the editor's device list: the loader's last list, with the chosen device (by serial) marked.
 * Rows show as DeviceCell says; the device-limit header cannot be chosen. The chosen device shows a checked box
 * beside its name (not only its colour), and assistive technology reads it as checked and described as chosen.
 * GUI thread only.
 */
class DeviceListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setDevices(DevicesLoader::DeviceList devices);
    const DevicesLoader::DeviceList& devices() const { return m_devices; }
    /** Marks the device with this serial as the chosen one (nothing: none). */
    void setChosenSerial(std::optional<std::string> serial);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool isChosen(const RESTShellDeviceBundle& bundle) const;

    DevicesLoader::DeviceList m_devices;
    std::optional<std::string> m_chosenSerial;
};

} // namespace vantrel::app
