/*
 * Turns a device bundle and a column into one cell's text and colours, keeping no state. Each
 * function tests the device-limit header first, so a header row never reaches the reads of its
 * device's fields.
 */
#include "app/forwards/DeviceCell.h"

#include "app/UI/Views/ViewUtils.h"
#include "app/shell/Texts.h"

namespace vantrel::app {
namespace {

// Online only with a device whose online field is present and true; a missing device or field
// counts as offline.
bool isOnline(const RESTShellDeviceBundle& bundle)
{
    return bundle.device && isPresent(bundle.device->msgOnline) && boolValueOf(bundle.device->msgOnline);
}

// The field is a pointer to member, so one helper reads the name or the description; no device, or
// no text, gives an empty string.
QString deviceText(const RESTShellDeviceBundle& bundle, const JsonField RESTShellDevice::*field)
{
    return bundle.device ? QString::fromStdString(vantrel::textOf((*bundle.device).*field).value_or("")) : QString();
}

} // namespace

QString DeviceCell::textOf(const RESTShellDeviceBundle& bundle, Column column)
{
    if (bundle.isOversubscribeHeader) {
        return column == Name ? text("crv_device_limit_header") : QString();
    }
    switch (column) {
    case Name:
        return deviceText(bundle, &RESTShellDevice::msgName);
    case Description:
        return deviceText(bundle, &RESTShellDevice::msgDescription);
    case Status:
        return isOnline(bundle) ? text("crv_device_online") : text("crv_device_offline");
    // ColumnCount is no real column; it and any value outside the enum fall out of the switch to
    // empty text.
    case ColumnCount:
        break;
    }
    return {};
}

QColor DeviceCell::backgroundFor(const RESTShellDeviceBundle& bundle, bool chosen)
{
    if (bundle.isOversubscribeHeader) {
        return ViewUtils::colorWithHexString(QStringLiteral("f6e7c1"));
    }
    if (chosen) {
        return ViewUtils::colorWithHexString(QStringLiteral("a8d2e3"));
    }
    // The alternation goes by bundle.index, not the model row: index 4 takes the first colour,
    // index 5 the second.
    return ViewUtils::colorWithHexString(bundle.index % 2 == 0 ? QStringLiteral("D8D8D8") : QStringLiteral("ffffff"));
}

QColor DeviceCell::foregroundFor(const RESTShellDeviceBundle& bundle, Column column)
{
    if (bundle.isOversubscribeHeader) {
        return ViewUtils::colorWithHexString(QStringLiteral("7a5a12"));
    }
    // The Status column's colour follows only the online state; the other columns dim by
    // bundle.available.
    if (column == Status) {
        return ViewUtils::colorWithHexString(isOnline(bundle) ? QStringLiteral("008000") : QStringLiteral("ff0000"));
    }
    return ViewUtils::colorWithHexString(bundle.available ? QStringLiteral("17324a") : QStringLiteral("8c99a3"));
}

} // namespace vantrel::app
