#pragma once

#include "app/signin/BehavingTextField.h"
#include "app/signin/SignInScreen.h"

#include <chrono>

namespace vantrel::app {

/**
 * A sign-in screen with one input field: its caption (which shrinks above the field once something is typed),
 * an error text under it and the next button, enabled only while the input is acceptable. Enter in the field
 * runs onEnter, the next button onNextClick. When the error text grows to show a long message, the controls
 * under it move down and the card grows with it.
 */
class LoginInputScreen : public SignInScreen {
    Q_OBJECT

public:
    /** How long the next button takes to show a change of acceptance. */
    static constexpr std::chrono::milliseconds kNextButtonFade{200};
    static constexpr double kDisabledOpacity = 0.4;

    /** The screen takes ownership of field. */
    LoginInputScreen(TrackedPage trackedPage, const QString& caption, BehavingTextField* field,
                     QWidget* parent = nullptr);

    /**
     * The reaction to every change of the field's text: hides the error text, animates the next button when
     * acceptance changed (once per change) and the caption when the field became empty or non-empty.
     */
    void controlTextDidChange();

    /** The field's current text. */
    QString inputText() const { return inputField->text(); }

    BehavingTextField* const inputField;
    QWidget* const captionBox;   // emailLabelBox and its kin: the caption's box, which moves as a whole
    QLabel* const captionLabel;
    QLabel* const errorLabel;    // errorLabel / errorView
    QWidget* const nextButtonBox;
    QPushButton* const nextButton;

protected:
    /** Whether the text lets the user go on. */
    virtual bool isInputAcceptable(const QString& text) const = 0;
    virtual void onNextClick() = 0;
    virtual void onEnter() { onNextClick(); }

    bool eventFilter(QObject* watched, QEvent* event) override;

    /** The place under the error text, for a screen's own controls. */
    static constexpr int kBelowErrorY = 204;

private:
    /** Moves every control of the card that starts at or under oldErrorBottom down by growth (up when negative). */
    void makeRoomBelowError(int oldErrorBottom, int growth);

    int m_nextButtonTag = 0;     // 1 while the next button is enabled
    bool m_inputIsNotNil = false; // inputIsNotNil: whether the caption is lifted for typed text
};

} // namespace vantrel::app
