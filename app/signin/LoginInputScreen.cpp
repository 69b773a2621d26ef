/*
 * The base for single-field sign-in steps. The constructor lays the field, caption, error text and
 * next button out on the card. It connects each text change to controlTextDidChange, and connects
 * Enter and the next button to the subclass's onEnter and onNextClick, both ignored while the
 * progress overlay shows. controlTextDidChange fades the next button whenever acceptance changes
 * and moves the caption whenever the field turns empty or non-empty. eventFilter watches the error
 * text's resizes and shifts the controls below it through makeRoomBelowError.
 */
#include "app/signin/LoginInputScreen.h"

#include "app/UI/Views/Fade.h"
#include "app/UI/Views/Utils.h"
#include "app/shell/Texts.h"

#include <QResizeEvent>

namespace vantrel::app {
namespace {

// The error text starts at 120 + 36 + 8 = 164 and ends at 204, which is kBelowErrorY.
constexpr int kFieldY = 120;
constexpr int kFieldHeight = 36;
constexpr int kErrorHeight = 40;

} // namespace

LoginInputScreen::LoginInputScreen(TrackedPage trackedPage, const QString& caption, BehavingTextField* field,
                                   QWidget* parent)
    : SignInScreen(trackedPage, parent)
    , inputField(field)
    , captionBox(new QWidget(&card()))
    , captionLabel(new QLabel(caption, captionBox))
    , errorLabel(
          addLabel("errorLabel", QString(), QRect(kMargin, kFieldY + kFieldHeight + 8, kControlWidth, kErrorHeight)))
    , nextButtonBox(new QWidget(&card()))
    , nextButton(new QPushButton(text("crv_next_button"), nextButtonBox))
{
    // The card becomes the field's parent, so the field is destroyed with the card.
    inputField->setParent(&card());
    inputField->setObjectName(QStringLiteral("inputField"));
    inputField->setGeometry(kMargin, kFieldY, kControlWidth, kFieldHeight);
    inputField->setFrame(false);
    // The caption is an overlay rather than a buddy label, so the field takes its accessible name
    // from the caption's text.
    inputField->setAccessibleName(captionLabel->text());
    addLabel("fieldLine", QString(), QRect(kMargin, kFieldY + kFieldHeight, kControlWidth, 1));

    // The caption lies over the empty field, like a placeholder; clicks go through it to the field.
    captionBox->setObjectName(QStringLiteral("captionBox"));
    // The caption box is inset 2 pixels at each side and 4 at top and bottom, giving x = kMargin +
    // 2, y = 124 and height 28.
    captionBox->setGeometry(kMargin + 2, kFieldY + 4, kControlWidth - 4, kFieldHeight - 8);
    captionBox->setAttribute(Qt::WA_TransparentForMouseEvents);
    captionLabel->setObjectName(QStringLiteral("captionLabel"));
    captionLabel->setGeometry(captionBox->rect());
    captionLabel->setScaledContents(true);

    errorLabel->setWordWrap(true);
    errorLabel->setMinimumHeight(kErrorHeight);
    // The filter routes the error text's resizes to eventFilter.
    errorLabel->installEventFilter(this);
    setOpacity(*errorLabel, 0);

    nextButtonBox->setObjectName(QStringLiteral("nextButtonBox"));
    nextButtonBox->setGeometry(kMargin, 236, kControlWidth, 40);
    nextButton->setObjectName(QStringLiteral("nextButton"));
    nextButton->setGeometry(nextButtonBox->rect());
    nextButton->setCursor(Qt::PointingHandCursor);
    // The button starts disabled and dimmed, matching m_nextButtonTag 0, until
    // controlTextDidChange finds acceptable input.
    nextButton->setEnabled(false);
    setOpacity(*nextButtonBox, kDisabledOpacity);

    setFocusProxy(inputField); // the window focuses the screen it shows: the field takes the keys
    connect(inputField, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    // One request at a time: while the overlay waits for an answer, neither Enter nor the button sends another.
    connect(inputField, &QLineEdit::returnPressed, this, [this] {
        if (!progressHud().isShown()) {
            onEnter();
        }
    });
    connect(nextButton, &QPushButton::clicked, this, [this] {
        if (!progressHud().isShown()) {
            onNextClick();
        }
    });
}

bool LoginInputScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == errorLabel && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // A first resize has no valid old size and is skipped. For example, a label growing from
        // 40 to 58 moves every control at y 204 or below down by 18, and the card grows by 18.
        if (resize->oldSize().isValid()) {
            makeRoomBelowError(errorLabel->y() + resize->oldSize().height(),
                               resize->size().height() - resize->oldSize().height());
        }
    }
    return SignInScreen::eventFilter(watched, event);
}

void LoginInputScreen::makeRoomBelowError(int oldErrorBottom, int growth)
{
    // Only the card's direct children are moved. The error text starts above oldErrorBottom, so it
    // stays put, while the next button box at 236 moves.
    for (QWidget* control : card().findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (control->y() >= oldErrorBottom) {
            control->move(control->x(), control->y() + growth);
        }
    }
    // The new height is based on the card's minimum height; a negative growth shrinks it.
    card().setFixedHeight(card().minimumHeight() + growth);
}

void LoginInputScreen::controlTextDidChange()
{
    setOpacity(*errorLabel, 0);
    const QString typed = inputText();
    // Comparing the tag means that typing more characters while the input stays acceptable does
    // not fade the button again.
    const int acceptable = isInputAcceptable(typed) ? 1 : 0;
    if (acceptable != m_nextButtonTag) {
        fadeTo(*nextButtonBox, acceptable ? 1.0 : kDisabledOpacity, kNextButtonFade);
        m_nextButtonTag = acceptable;
        nextButton->setEnabled(acceptable == 1);
    }
    const bool hasText = !typed.isEmpty();
    // The caption animates only when the field changes between empty and non-empty, not on every
    // keystroke.
    if (hasText != m_inputIsNotNil) {
        m_inputIsNotNil = hasText;
        Utils::animateStartTyping(hasText, *captionBox);
    }
}

} // namespace vantrel::app
