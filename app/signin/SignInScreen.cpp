/*
 * Builds the shared frame of the sign-in screens: a style sheet loaded from the resources, a
 * fixed-size card centred by a one-cell grid, and helpers that place labels and buttons on the
 * card at absolute positions. Show and hide events resume and pause the page's timer in the usage
 * tracker. Static accessors reach the application's shared services, window controller, tracker
 * and saved-accounts handler maker.
 */
#include "app/signin/SignInScreen.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/AppServices.h"
#include "app/shell/CRVWindowController.h"
#include "app/shell/Texts.h"

#include "core/analytics/ShellKeenTracker.h"

#include <QFile>
#include <QGridLayout>
#include <QHideEvent>
#include <QShowEvent>

namespace vantrel::app {
namespace {

QString signInStyle()
{
    QFile style(QStringLiteral(":/signin/signin.qss"));
    // An unreadable resource leaves the screen with no style sheet rather than failing.
    return style.open(QIODevice::ReadOnly) ? QString::fromUtf8(style.readAll()) : QString();
}

} // namespace

SignInScreen::SignInScreen(TrackedPage trackedPage, QWidget* parent)
    : AbstractProgressViewController(parent)
    , page(trackedPage)
{
    // A plain QWidget paints a style-sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setProperty("signInScreen", true);
    setStyleSheet(signInStyle());
    inputsView = new QWidget(this);
    inputsView->setObjectName(QStringLiteral("signInCard"));
    inputsView->setAttribute(Qt::WA_StyledBackground);
    // The fixed size keeps the grid from stretching the card, and AlignCenter keeps it centred as
    // the screen resizes.
    inputsView->setFixedSize(kCardWidth, kCardHeight);
    auto* layout = new QGridLayout(this);
    layout->addWidget(inputsView, 0, 0, Qt::AlignCenter);
    // Raised after the card is created, so the loading overlay is drawn above the card rather than
    // beneath it.
    progressHud().viewLoadingOverlay().raise();
}

void SignInScreen::showEvent(QShowEvent* event)
{
    AbstractProgressViewController::showEvent(event);
    tracker().sessionPageViewUnPause(page.timerKey);
    if (!event->spontaneous()) { // not on the way back from a minimised window: the page was not left
        tracker().trackPageViewForPage(page.name);
    }
}

void SignInScreen::hideEvent(QHideEvent* event)
{
    AbstractProgressViewController::hideEvent(event);
    tracker().sessionPageViewPause(page.timerKey);
}

void SignInScreen::addBackButton()
{
    // The frame is in card coordinates, since addButton parents the button to the card.
    QPushButton* back = addButton("backButton", QStringLiteral("\u2039"), QRect(10, 10, 30, 30));
    back->setAccessibleName(text("crv_back"));
    setBackButton(back);
    connect(back, &QPushButton::clicked, this, [this] { onBackClick(); });
}

QLabel* SignInScreen::addLabel(const char* objectName, const QString& text, QRect frame)
{
    auto* label = new QLabel(text, &card());
    // The object name is what the style sheet can select on.
    label->setObjectName(QString::fromLatin1(objectName));
    label->setGeometry(frame);
    return label;
}

QPushButton* SignInScreen::addButton(const char* objectName, const QString& text, QRect frame)
{
    // Parented to the card, so the card owns it; with no layout, the frame alone sets its place.
    auto* button = new QPushButton(text, &card());
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setGeometry(frame);
    return button;
}

AppServices& SignInScreen::services()
{
    return AppDelegate::sharedApp()->services();
}

CRVWindowController& SignInScreen::windows()
{
    return *CRVWindowController::getInstance();
}

std::function<std::shared_ptr<BiometricHandler>()> SignInScreen::savedAccountsMaker()
{
    // Returns a copy of the stored maker, which may be empty.
    return services().savedAccounts;
}

KeenTracker& SignInScreen::tracker()
{
    return ShellKeenTracker::sharedTracker();
}

} // namespace vantrel::app
