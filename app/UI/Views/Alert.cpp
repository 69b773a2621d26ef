#include "app/UI/Views/Alert.h"

#include "app/shell/Texts.h"

#include <QGridLayout>
#include <QIcon>
#include <QLayout>
#include <QPushButton>
#include <QSpacerItem>

namespace vantrel::app {
namespace {

constexpr int kMinimumTextWidth = 300;

QMessageBox* windowModalBox(QWidget& view, const QString& objectName, const QString& message,
                            QMessageBox::StandardButtons buttons)
{
    auto* box = new QMessageBox(QMessageBox::NoIcon, QString(), message, buttons, view.window());
    box->setObjectName(objectName);
    box->setTextFormat(Qt::PlainText); // messages may carry the service's or the daemon's words: never markup
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->layout()->setContentsMargins(28, 20, 28, 20);
    // The box sizes itself by its text, wrapping a long one; a minimum width on the text would hide the rest of a
    // long message, so a short one is kept from looking cramped by an empty row of that width instead.
    auto* grid = static_cast<QGridLayout*>(box->layout());
    grid->addItem(new QSpacerItem(kMinimumTextWidth, 0), grid->rowCount(), 0, 1, grid->columnCount());
    return box;
}

} // namespace

QMessageBox* showAlert(QWidget& view, const QString& message)
{
    QMessageBox* alert = windowModalBox(view, QString::fromLatin1(kAlertName), message, QMessageBox::Ok);
    alert->button(QMessageBox::Ok)->setText(text("crv_alert_ok"));
    alert->button(QMessageBox::Ok)->setIcon(QIcon());
    alert->open();
    return alert;
}

QMessageBox* askConfirmation(QWidget& view, const QString& objectName, const QString& question,
                             std::function<void()> confirmed)
{
    QMessageBox* box = windowModalBox(view, objectName, question, QMessageBox::Ok | QMessageBox::Cancel);
    for (const auto& [which, label] :
         {std::pair {QMessageBox::Ok, text("crv_ok")}, std::pair {QMessageBox::Cancel, text("crv_cancel")}}) {
        box->button(which)->setText(label);
        box->button(which)->setIcon(QIcon());
    }
    box->setDefaultButton(QMessageBox::Cancel);
    QObject::connect(box, &QMessageBox::finished, box, [box, confirmed = std::move(confirmed)] {
        if (box->clickedButton() == box->button(QMessageBox::Ok)) {
            confirmed();
        }
    });
    box->open();
    return box;
}

} // namespace vantrel::app
