/*
 * Turns a key press into one of six editing commands and applies that command to whichever text
 * control has focus. editActionFor looks only at the modifiers and the key, and sendEditAction
 * then sends the result to a QLineEdit, QTextEdit or QPlainTextEdit through one shared template
 * that calls the method of the same name.
 */
#include "app/shell/EditShortcuts.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vantrel::app {
namespace {

// Works for any editor type that has the six methods. The switch names every EditAction value, so
// each command reaches exactly one call.
template <class Editor>
void perform(Editor& editor, EditAction action)
{
    switch (action) {
    case EditAction::cut:
        editor.cut();
        break;
    case EditAction::copy:
        editor.copy();
        break;
    case EditAction::paste:
        editor.paste();
        break;
    case EditAction::undo:
        editor.undo();
        break;
    case EditAction::redo:
        editor.redo();
        break;
    case EditAction::selectAll:
        editor.selectAll();
        break;
    }
}

} // namespace

std::optional<EditAction> editActionFor(Qt::KeyboardModifiers modifiers, int key)
{
    modifiers &= ~Qt::KeypadModifier; // where a key sits is no modifier the user holds
    // Exact equality, so any extra modifier gives nothing. Ctrl+Shift+V, for example, fails here
    // and then fails the redo test below, which only accepts Z.
    if (modifiers == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_X:
            return EditAction::cut;
        case Qt::Key_C:
            return EditAction::copy;
        case Qt::Key_V:
            return EditAction::paste;
        case Qt::Key_Z:
            return EditAction::undo;
        case Qt::Key_A:
            return EditAction::selectAll;
        default:
            return std::nullopt;
        }
    }
    if (modifiers == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_Z) {
        return EditAction::redo;
    }
    return std::nullopt;
}

bool sendEditAction(EditAction action, QWidget* focus)
{
    // The casts are tried in turn, and the first control type that matches takes the command. A
    // focus that is null or of any other type falls through to the final return.
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        perform(*line, action);
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        perform(*text, action);
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(focus)) {
        perform(*plain, action);
        return true;
    }
    return action == EditAction::undo || action == EditAction::redo;
}

} // namespace vantrel::app
