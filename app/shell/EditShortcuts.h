#pragma once

#include <QKeyEvent>
#include <QWidget>

#include <optional>

namespace vantrel::app {

/** The editing commands the application sends to the focused control from the keyboard. */
enum class EditAction { cut, copy, paste, undo, redo, selectAll };

/**
 * The command of a key press: Ctrl alone with X, C, V, Z or A, or Ctrl and Shift with Z (redo). Any other set of
 * modifiers (Alt or Meta added, Shift with another letter) gives nothing, so the press goes its normal way.
 */
std::optional<EditAction> editActionFor(Qt::KeyboardModifiers modifiers, int key);

/**
 * Sends the command to the focused control; true when it took it. Text fields take every command; undo and
 * redo always count as taken (the application answers them itself when no field does).
 */
bool sendEditAction(EditAction action, QWidget* focus);

} // namespace vantrel::app
