/*
 * Table model over the forwards list: rows are DevicePortAssociation records, columns the
 * AssociationCell columns, and a separate status JSON supplies the State column. Texts come from
 * AssociationCell, except State, which liveStateText derives from the status by the forward's ID.
 * Replacing the list resets the model; checking and status updates emit dataChanged over just the
 * rows or column touched.
 */
#include "app/forwards/AssociationsModel.h"

#include "app/forwards/LiveState.h"
#include "app/shell/Texts.h"

#include <QBrush>

namespace vantrel::app {
namespace {

const QColor kProblemColour(0x8a, 0x2d, 0x2d);
const QColor kListeningColour(0x1f, 0x6b, 0x3a);

} // namespace

void AssociationsModel::setAssociations(std::vector<DevicePortAssociation> associations)
{
    // A reset rather than row inserts, since the whole list is replaced.
    beginResetModel();
    m_associations = std::move(associations);
    for (std::size_t row = 0; row < m_associations.size(); ++row) {
        // Order is renumbered from the row position, so the alternating background follows the
        // rows shown: unchecked rows 0 and 2 white, 1 and 3 grey.
        m_associations[row].order = static_cast<std::int32_t>(row);
    }
    endResetModel();
}

void AssociationsModel::setChecked(int row, bool checked)
{
    // at() throws for a row out of range rather than writing past the vector.
    m_associations.at(static_cast<std::size_t>(row)).isSelected = checked;
    rowsChanged(row, row);
}

void AssociationsModel::setAllChecked(bool checked)
{
    for (DevicePortAssociation& forward : m_associations) {
        forward.isSelected = checked;
    }
    // With no rows this asks for 0 to -1, which rowsChanged skips.
    rowsChanged(0, rowCount() - 1);
}

void AssociationsModel::setLiveStates(std::optional<Json> status)
{
    m_status = std::move(status);
    if (!m_associations.empty()) {
        // Only the State column changes with the status, so nothing else is repainted.
        emit dataChanged(index(0, AssociationCell::State), index(rowCount() - 1, AssociationCell::State));
    }
}

int AssociationsModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(m_associations.size());
}

int AssociationsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : AssociationCell::ColumnCount;
}

QVariant AssociationsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) {
        return {};
    }
    const DevicePortAssociation& forward = m_associations.at(static_cast<std::size_t>(index.row()));
    const auto column = static_cast<AssociationCell::Column>(index.column());
    // An ID that is not text gives an empty key.
    const std::string key = textOf(forward.ID).value_or("");
    if (column == AssociationCell::Check && role == Qt::AccessibleTextRole) {
        // The box has no text of its own: its name says which forward it chooses.
        return text("crv_forwards_check_row")
            .arg(AssociationCell::textOf(forward, AssociationCell::LocalPort),
                 AssociationCell::textOf(forward, AssociationCell::DeviceName),
                 AssociationCell::textOf(forward, AssociationCell::RemotePort));
    }
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
    case Qt::ToolTipRole: // the whole text where the column cuts it
        if (column == AssociationCell::State) {
            return liveStateText(m_status, key);
        }
        return AssociationCell::textOf(forward, column);
    case Qt::CheckStateRole:
        if (column == AssociationCell::Check) {
            return forward.isSelected ? Qt::Checked : Qt::Unchecked;
        }
        return {};
    case Qt::BackgroundRole:
        // Every column of a row shares one background, from its checked state and its order.
        return QBrush(AssociationCell::backgroundFor(forward.isSelected, forward.order));
    case Qt::ForegroundRole:
        // No colour while there is no status, so the state text keeps the view's default.
        if (column == AssociationCell::State && m_status) {
            return QBrush(liveStateIsProblem(m_status, key) ? kProblemColour : kListeningColour);
        }
        return {};
    default:
        return {};
    }
}

QVariant AssociationsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
        return {};
    }
    switch (section) {
    case AssociationCell::Check: // too narrow for a title: only assistive technology reads it
        return role == Qt::AccessibleTextRole ? text("crv_forwards_column_check") : QVariant();
    case AssociationCell::DeviceName:
        return text("crv_forwards_column_device");
    case AssociationCell::Serial:
        return text("crv_forwards_column_serial");
    case AssociationCell::RemotePort:
        return text("crv_forwards_column_remote");
    case AssociationCell::LocalPort:
        return text("crv_forwards_column_local");
    case AssociationCell::State:
        return text("crv_forwards_column_state");
    default:
        return {};
    }
}

Qt::ItemFlags AssociationsModel::flags(const QModelIndex& index) const
{
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // Only the Check column can be toggled by the view; the others keep the base flags.
    return index.isValid() && index.column() == AssociationCell::Check ? flags | Qt::ItemIsUserCheckable : flags;
}

void AssociationsModel::rowsChanged(int first, int last)
{
    // An empty range is ignored, since index(-1, …) would be invalid.
    if (first <= last) {
        emit dataChanged(index(first, 0), index(last, AssociationCell::ColumnCount - 1));
    }
}

} // namespace vantrel::app
