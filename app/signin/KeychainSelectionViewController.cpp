/*
 * Builds the modal account picker. The holder centres a fixed-size box that holds the title, the
 * description, a scrolling list of account buttons and a cancel button. setUsers replaces the
 * buttons with one per account, and each button carries its index as a property. didSelectUser
 * maps a button back to its item and reports it through m_onClose without dismissing. close
 * reports whatever is selected so far and animates the dismissal. showEvent calls m_onOpen each
 * time the dialog is shown.
 */
#include "app/signin/KeychainSelectionViewController.h"

#include "app/UI/Views/CustomAnimator.h"
#include "app/shell/Texts.h"

#include <QGridLayout>
#include <QVBoxLayout>

namespace vantrel::app {
namespace {

constexpr QSize kMainBoxSize{380, 320};
constexpr int kSideMargin = 24;
constexpr int kAccountFontPoints = 16;

} // namespace

KeychainSelectionViewController::KeychainSelectionViewController(QWidget* parent)
    : AbstractViewController(parent)
    , modalHolder(new ModalAnimatedView(this))
    , mainBox(new QWidget(modalHolder))
    , titleView(new QLabel(text("crv_biometry_list_title"), mainBox))
    , descriptionView(new QLabel(text("crv_biometry_list_desc"), mainBox))
    , scrollView(new QScrollArea(mainBox))
{
    modalHolder->setDelegate(this);
    // Screen readers get the title as the dialog's name and the description as the list's name.
    modalHolder->setAccessibleName(titleView->text());
    modalHolder->setContentView(mainBox);
    setFocusProxy(modalHolder); // Escape leaves the dialog

    mainBox->setObjectName(QStringLiteral("mainBox"));
    mainBox->setAttribute(Qt::WA_StyledBackground);
    mainBox->setFixedSize(kMainBoxSize);
    // The grid centres the fixed-size box within the holder, whatever the holder's size.
    auto* centred = new QGridLayout(modalHolder);
    centred->addWidget(mainBox, 0, 0, Qt::AlignCenter);

    titleView->setObjectName(QStringLiteral("keychainTitle"));
    descriptionView->setObjectName(QStringLiteral("keychainDescription"));
    descriptionView->setWordWrap(true);
    scrollView->setObjectName(QStringLiteral("scrollView"));
    scrollView->setAccessibleName(descriptionView->text());
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list widget has no layout; layOutUserButtons places and sizes its buttons by hand.
    scrollView->setWidget(new QWidget);
    scrollView->widget()->setObjectName(QStringLiteral("accountList"));
    auto* back = new QPushButton(text("crv_cancel"), mainBox);
    back->setObjectName(QStringLiteral("keychainCancel"));
    connect(back, &QPushButton::clicked, this, [this] { onBackClick(); });

    auto* column = new QVBoxLayout(mainBox);
    column->setContentsMargins(kSideMargin, 20, kSideMargin, 16);
    column->addWidget(titleView);
    column->addWidget(descriptionView);
    column->addWidget(scrollView, 1);
    column->addWidget(back, 0, Qt::AlignRight);
}

void KeychainSelectionViewController::setUsers(std::vector<platform::KeychainPasswordItem> users)
{
    m_users = std::move(users);
    layOutUserButtons();
}

void KeychainSelectionViewController::layOutUserButtons()
{
    QWidget* list = scrollView->widget();
    // Removes the buttons of an earlier setUsers so that a second call does not stack rows; only
    // direct children of the list are affected.
    qDeleteAll(list->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly));
    // 380 − 2 × 24 = 332.
    const int width = kMainBoxSize.width() - 2 * kSideMargin; // the list's width, known before it is laid out
    QFont font(QStringLiteral("Lato"));
    font.setPointSize(kAccountFontPoints);
    for (std::size_t i = 0; i < m_users.size(); ++i) {
        auto* button = new QPushButton(QString::fromStdString(m_users[i].account), list);
        button->setObjectName(QStringLiteral("keychainAccount"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // The tag is the button's index in m_users, and didSelectUser reads it back.
        button->setProperty("tag", static_cast<int>(i));
        button->setFont(font);
        button->resize(button->sizeHint());
        // Centred on the row: a 100-wide button gets x = 166 − 50 = 116. The third account (i = 2)
        // sits at y = 80.
        button->move(width / 2 - button->width() / 2, static_cast<int>(i) * kRowHeight);
        connect(button, &QPushButton::clicked, this, [this, button] { didSelectUser(*button); });
    }
    // For 3 accounts the list is 332 × 120; the scroll area scrolls once that is taller than its
    // view.
    list->setGeometry(0, 0, width, kRowHeight * static_cast<int>(m_users.size()));
}

void KeychainSelectionViewController::showEvent(QShowEvent* event)
{
    AbstractViewController::showEvent(event);
    if (m_onOpen) {
        m_onOpen();
    }
}

void KeychainSelectionViewController::didSelectUser(QPushButton& button)
{
    const auto index = static_cast<std::size_t>(button.property("tag").toInt());
    // A tag beyond the current accounts is ignored, leaving the selection and the callback
    // untouched.
    if (index >= m_users.size()) {
        return;
    }
    // The selection is kept, so a later close reports it again.
    m_selectedItem = m_users[index];
    if (m_onClose) {
        m_onClose(m_selectedItem);
    }
}

void KeychainSelectionViewController::close()
{
    // Reports m_selectedItem, which is empty unless didSelectUser chose an account first. The
    // dismissal runs whether or not a callback is set.
    if (m_onClose) {
        m_onClose(m_selectedItem);
    }
    CustomAnimator::animateDismissalOfViewController(*this);
}

} // namespace vantrel::app
