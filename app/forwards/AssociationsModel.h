#pragma once

#include "app/forwards/AssociationCell.h"

#include "core/base/JsonValue.h"
#include "core/records/DevicePortAssociation.h"

#include <QAbstractTableModel>

#include <optional>
#include <vector>

namespace vantrel::app {

/**
 * The rows of the forwards list: the forwards shown (after the search filter), their check marks and the
 * daemon's live state of each. Rows show as AssociationCell says. GUI thread only.
 */
class AssociationsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    /** Replaces the rows (numbering them from 0 in their order); their check marks are theirs. */
    void setAssociations(std::vector<DevicePortAssociation> associations);
    const std::vector<DevicePortAssociation>& associations() const { return m_associations; }

    void setChecked(int row, bool checked);
    void setAllChecked(bool checked);
    /** The daemon's last status answer; nothing when it does not answer. */
    void setLiveStates(std::optional<Json> status);
    const std::optional<Json>& liveStates() const { return m_status; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    /** The check column's cells are check boxes to assistive technology too; clicks and Space toggle them. */
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void rowsChanged(int first, int last);

    std::vector<DevicePortAssociation> m_associations;
    std::optional<Json> m_status;
};

} // namespace vantrel::app
