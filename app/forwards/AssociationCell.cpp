#include "app/forwards/AssociationCell.h"

#include "app/UI/Views/ViewUtils.h"

namespace vantrel::app {
namespace {

// A text as it is, a number (an imported file may hold ports as numbers) in decimal, anything else empty.
QString fieldText(const JsonField& field)
{
    if (field.is_number()) {
        return QString::fromStdString(field.dump());
    }
    return QString::fromStdString(vantrel::textOf(field).value_or(""));
}

} // namespace

QColor AssociationCell::backgroundFor(bool checked, std::int32_t order)
{
    const bool odd = order % 2 != 0;
    if (checked) {
        return ViewUtils::colorWithHexString(odd ? QStringLiteral("97c1d2") : QStringLiteral("a8d2e3"));
    }
    return ViewUtils::colorWithHexString(odd ? QStringLiteral("f0f0f0") : QStringLiteral("ffffff"));
}

QString AssociationCell::textOf(const DevicePortAssociation& forward, Column column)
{
    switch (column) {
    case DeviceName:
        return fieldText(forward.device.msgName);
    case Serial:
        return fieldText(forward.device.msgSerial);
    case RemotePort:
        return fieldText(forward.remotePort);
    case LocalPort:
        return fieldText(forward.localPort);
    case Check:
    case State:
    case ColumnCount:
        break;
    }
    return {};
}

} // namespace vantrel::app
