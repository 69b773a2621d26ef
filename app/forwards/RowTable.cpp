/*
 * Builds the two widgets the list screens share: a read-only table with rows all one height, and a
 * search field with a clear button; the given parent owns both.
 */
#include "app/forwards/RowTable.h"

#include "app/shell/Texts.h"

#include <QHeaderView>

namespace vantrel::app {

QTableView* makeRowTable(QAbstractItemModel& model, QWidget* parent)
{
    auto* table = new QTableView(parent);
    table->setObjectName(QStringLiteral("tableView"));
    // The table keeps only the model's address, so the model must outlive it.
    table->setModel(&model);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setShowGrid(false);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Fixed sections at kRowHeight let the view place rows without measuring each one.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    return table;
}

QLineEdit* makeSearchField(const QString& objectName, const QString& hint, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    field->setClearButtonEnabled(true);
    return field;
}

} // namespace vantrel::app
