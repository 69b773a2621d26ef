#include "app/screens/PlaceholderScreen.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantrel::app {

PlaceholderScreen::PlaceholderScreen(const QString& title, const QString& explanation, QWidget* parent)
    : QWidget(parent)
{
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("placeholderCard"));
    card->setFixedWidth(520); // a fixed width lets the wrapped text take the height it needs
    card->setFocusPolicy(Qt::TabFocus);
    card->setAccessibleName(title);
    card->setAccessibleDescription(explanation);

    auto* heading = new QLabel(title, card);
    heading->setObjectName(QStringLiteral("placeholderTitle"));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    auto* body = new QLabel(explanation, card);
    body->setObjectName(QStringLiteral("placeholderText"));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);

    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(40, 36, 40, 36);
    cardLayout->setSpacing(14);
    cardLayout->addWidget(heading);
    cardLayout->addWidget(body);

    // Stretches rather than alignment flags centre the card: an aligned widget loses its height-for-width, and
    // the wrapped text would be cut.
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(card);
    row->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->addStretch();
    layout->addLayout(row);
    layout->addStretch();
}

} // namespace vantrel::app
