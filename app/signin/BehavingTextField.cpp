#include "app/signin/BehavingTextField.h"

namespace vantrel::app {

BehavingTextField::BehavingTextField(QWidget* parent)
    : QLineEdit(parent)
{
    setCaretColor(std::nullopt);
}

void BehavingTextField::setCaretColor(std::optional<QColor> color)
{
    m_caretColor = std::move(color);
    QPalette colours = palette();
    colours.setColor(QPalette::Text, m_caretColor.value_or(Qt::white));
    setPalette(colours);
}

void BehavingTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // The platform selects everything when the focus comes by keyboard: an empty selection at the selection's
    // length puts the caret after the last character instead.
    const qsizetype selected = selectedText().size();
    if (selected > 0) {
        deselect();
        setCursorPosition(static_cast<int>(selected));
    }
}

} // namespace vantrel::app
