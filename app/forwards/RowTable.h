#pragma once

#include <QAbstractItemModel>
#include <QLineEdit>
#include <QTableView>

namespace vantrel::app {

/** The height of a row in the screens' lists. */
inline constexpr int kRowHeight = 26;

/**
 * A table of fixed-height rows over model whose rows the screen marks itself (a click or a key chooses, the
 * table keeps no selection of its own), not editable, without grid or row numbers. Fast for long lists: no
 * row is measured.
 */
QTableView* makeRowTable(QAbstractItemModel& model, QWidget* parent);

/** The search field above such a list: named objectName, its hint (and accessible name) hint. */
QLineEdit* makeSearchField(const QString& objectName, const QString& hint, QWidget* parent);

} // namespace vantrel::app
