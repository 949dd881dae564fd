#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

class QAbstractItemView;

// The window's lists as a screen reader meets them: a list that says
// whether it takes several selections (in its state, and in its
// description for the screen readers that speak no such state of a list),
// with one item per row that says its text, its description (the model's
// AccessibleDescriptionRole), whether it is selected, and what can be done
// with it.
//
// Qt's own list interface cannot say that a list is multi-selectable, nor
// take another action than "Toggle", and its classes are not public; so
// the lists get these instead (see accessiblecontrols.h). An item is made
// when first asked for and retired when the rows change (see
// modelChange()). Where Qt has the selection interface (6.5 on), the list
// offers it too: a screen reader asks it which items are selected, and
// says so as it moves.
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#define POMADUX_LIST_SELECTION_INTERFACE
#endif

class ListAccessible : public QAccessibleWidget,
                       public QAccessibleTableInterface
#ifdef POMADUX_LIST_SELECTION_INTERFACE
    ,
                       public QAccessibleSelectionInterface
#endif
{
public:
    explicit ListAccessible(QAbstractItemView *view);
    ~ListAccessible() override;

    QAbstractItemView *view() const;

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    // A list is a table of one column.
    QAccessibleInterface *caption() const override { return nullptr; }
    QAccessibleInterface *summary() const override { return nullptr; }
    QAccessibleInterface *cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface *> selectedCells() const override;
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override;
    int columnCount() const override { return 1; }
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override;
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int) override { return false; }
    bool unselectRow(int row) override;
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent *event) override;

#ifdef POMADUX_LIST_SELECTION_INTERFACE
    int selectedItemCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface *> selectedItems() const override { return selectedCells(); }
    QAccessibleInterface *selectedItem(int selectionIndex) const override;
    bool isSelected(QAccessibleInterface *childItem) const override;
    bool select(QAccessibleInterface *childItem) override;
    bool unselect(QAccessibleInterface *childItem) override;
    bool selectAll() override;
    bool clear() override;
#endif

private:
    void dropItems();

    mutable QHash<int, QAccessible::Id> m_items; // by row
    QList<QAccessible::Id> m_retired; // until the items after them are retired
};

// One row of a list.
class ListItemAccessible : public QAccessibleInterface,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface
{
public:
    ListItemAccessible(QAbstractItemView *view, const QModelIndex &index);

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override;
    QList<QAccessibleInterface *> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface *> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface *table() const override { return parent(); }

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &actionName) const override;

    // Stands for no row any more, but stays an item of its list (see
    // ListAccessible::modelChange()).
    void retire() { m_retired = true; }

private:
    bool standsForRow() const { return m_view && m_index.isValid(); }

    QPointer<QAbstractItemView> m_view;
    QPersistentModelIndex m_index;
    bool m_retired = false;
};
