#pragma once

#include <QColor>
#include <QLineEdit>

#include <optional>

namespace vantrel::app {

/**
 * A single-line field whose caret has a colour of its own (white unless set) and which, on taking the focus,
 * puts the caret after the last character with nothing selected instead of selecting everything.
 */
class BehavingTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit BehavingTextField(QWidget* parent = nullptr);

    /** Applies the caret colour at once; none means white. The field draws its caret in its text colour. */
    void setCaretColor(std::optional<QColor> color);
    std::optional<QColor> caretColor() const { return m_caretColor; }

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    std::optional<QColor> m_caretColor;
};

} // namespace vantrel::app
