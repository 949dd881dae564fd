#include "listaccessible.h"

#include "directorylistview.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QEvent>
#include <QMetaObject>

namespace {

const QString openAction = QStringLiteral("öffnen");
// What a German Orca calls the state, and how to use it.
const QString takesSeveralText = QStringLiteral("Mehrfachauswahl mit Umschalt- oder Strg-Taste");

bool TakesSeveral(const QAbstractItemView *view)
{
    return view->selectionMode() == QAbstractItemView::MultiSelection
            || view->selectionMode() == QAbstractItemView::ExtendedSelection;
}

// Qt says that the list got the focus, but not which of its items: a
// screen reader then names the list and leaves the user to guess where in
// it they are. This says it after Qt, the way moving in the list does.
class CurrentItemOnFocus : public QObject
{
public:
    // Object name by which the ListAccessible constructor finds a filter that is already on the
    // view.
    static constexpr QLatin1StringView name{"currentItemOnFocus"};

    // The view becomes the parent, so the filter lives as long as the view does, and
    // reportCurrentItem() can cast parent() back to it.
    explicit CurrentItemOnFocus(QAbstractItemView *view)
        : QObject(view)
    {
        setObjectName(name);
        view->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter runs before the view handles the event. Queuing puts the report after that
        // handling, and because the focus may have moved on by then, reportCurrentItem() checks
        // hasFocus() again.
        if (event->type() == QEvent::FocusIn) {
            QMetaObject::invokeMethod(this, &CurrentItemOnFocus::reportCurrentItem,
                                      Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void reportCurrentItem()
    {
        auto *view = static_cast<QAbstractItemView *>(parent());
        const QModelIndex current = view->currentIndex();
        // A list of several selections is entered as a whole, so that a
        // screen reader says that it takes several (and its description);
        // moving in it names the items.
        if (!view->hasFocus() || !current.isValid() || TakesSeveral(view))
            return;
        QAccessibleEvent focus(view, QAccessible::Focus);
        // The child number is the row, the same number child() takes: for current row 3 the event
        // points to child(3).
        focus.setChild(current.row());
        QAccessible::updateAccessibility(&focus);
    }
};

} // namespace

ListAccessible::ListAccessible(QAbstractItemView *view)
    : QAccessibleWidget(view, QAccessible::List)
{
    // The filter belongs to the view, not to this interface, and can outlive it. An interface made
    // later for the same view finds it by name; a second filter would report each focus twice.
    if (!view->findChild<QObject *>(CurrentItemOnFocus::name, Qt::FindDirectChildrenOnly))
        new CurrentItemOnFocus(view);
}

ListAccessible::~ListAccessible()
{
    dropItems();
}

QAbstractItemView *ListAccessible::view() const
{
    return static_cast<QAbstractItemView *>(widget());
}

QAccessible::State ListAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiSelectable = TakesSeveral(view());
    return state;
}

// Orca 48 speaks the state "multi-select" of a list box only, and Qt has no
// list box: every list is a list, of which Orca 43 spoke it too. So the
// description says it, to every screen reader.
QString ListAccessible::text(QAccessible::Text t) const
{
    const QString text = QAccessibleWidget::text(t);
    if (t != QAccessible::Description || !TakesSeveral(view()))
        return text;
    return text.isEmpty() ? takesSeveralText : takesSeveralText + QStringLiteral(". ") + text;
}

int ListAccessible::childCount() const
{
    return rowCount();
}

// Looks the row up first: value() gives 0 for a row not yet made, and 0 is no valid id. A new item
// is registered, which hands it to Qt's cache, and its id is kept so that repeated calls return
// the same object until dropItems().
QAccessibleInterface *ListAccessible::child(int index) const
{
    if (index < 0 || index >= rowCount())
        return nullptr;
    if (const QAccessible::Id id = m_items.value(index))
        return QAccessible::accessibleInterface(id);
    auto *item = new ListItemAccessible(view(), view()->model()->index(index, 0, view()->rootIndex()));
    m_items.insert(index, QAccessible::registerAccessibleInterface(item));
    return item;
}

// Accepts an item only if its parent is this very interface and it is a table cell; anything else
// gives -1, which the row checks of the selection methods then refuse. The const_cast is needed
// because tableCellInterface() is not const.
int ListAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    auto *item = const_cast<QAccessibleInterface *>(child);
    if (!item || item->parent() != this || !item->tableCellInterface())
        return -1;
    return item->tableCellInterface()->rowIndex();
}

QAccessibleInterface *ListAccessible::childAt(int x, int y) const
{
    // Screen coordinates come in, while indexAt() expects those of the viewport.
    const QPoint point = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(point);
    return index.isValid() ? child(index.row()) : nullptr;
}

QAccessibleInterface *ListAccessible::focusChild() const
{
    const QModelIndex current = view()->currentIndex();
    return view()->hasFocus() && current.isValid() ? child(current.row()) : nullptr;
}

void *ListAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The caller gets a void pointer, so the cast must pick the right base first: with several
    // bases, each has its own address within the object.
    if (type == QAccessible::TableInterface)
        return static_cast<QAccessibleTableInterface *>(this);
#ifdef POMADUX_LIST_SELECTION_INTERFACE
    if (type == QAccessible::SelectionInterface)
        return static_cast<QAccessibleSelectionInterface *>(this);
#endif
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface *ListAccessible::cellAt(int row, int column) const
{
    return column == 0 ? child(row) : nullptr;
}

int ListAccessible::selectedCellCount() const
{
    return selectedRowCount();
}

QList<QAccessibleInterface *> ListAccessible::selectedCells() const
{
    QList<QAccessibleInterface *> cells;
    for (const int row : selectedRows())
        cells.append(child(row));
    return cells;
}

int ListAccessible::selectedRowCount() const
{
    int count = 0;
    if (const QItemSelectionModel *selection = view()->selectionModel()) {
        // Adds up range heights without listing the rows: ranges over rows 2 to 4 and row 7 give 3
        // + 1 = 4.
        for (const QItemSelectionRange &range : selection->selection())
            count += range.height();
    }
    return count;
}

int ListAccessible::rowCount() const
{
    // Without a model the count is 0, so the range checks in child(), selectRow() and
    // unselectRow() return before they touch the model.
    return view()->model() ? view()->model()->rowCount(view()->rootIndex()) : 0;
}

QList<int> ListAccessible::selectedRows() const
{
    QList<int> rows;
    if (const QItemSelectionModel *selection = view()->selectionModel()) {
        for (const QModelIndex &index : selection->selectedRows())
            rows.append(index.row());
    }
    // The selection model does not promise row order. Sorted, rows chosen as 5, then 2 come out as
    // 2, 5, and selectedItem() counts from the top of the list.
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool ListAccessible::isRowSelected(int row) const
{
    const QItemSelectionModel *selection = view()->selectionModel();
    return selection && selection->isRowSelected(row, view()->rootIndex());
}

bool ListAccessible::selectRow(int row)
{
    QItemSelectionModel *selection = view()->selectionModel();
    if (!selection || row < 0 || row >= rowCount()
        || view()->selectionMode() == QAbstractItemView::NoSelection)
        return false;
    const QModelIndex index = view()->model()->index(row, 0, view()->rootIndex());
    // With row 1 selected, selecting row 3 leaves 1 and 3 where the list takes several, and 3
    // alone otherwise.
    selection->select(index, TakesSeveral(view()) ? QItemSelectionModel::Select
                                                  : QItemSelectionModel::ClearAndSelect);
    return true;
}

bool ListAccessible::unselectRow(int row)
{
    QItemSelectionModel *selection = view()->selectionModel();
    if (!selection || row < 0 || row >= rowCount())
        return false;
    selection->select(view()->model()->index(row, 0, view()->rootIndex()),
                      QItemSelectionModel::Deselect);
    return true;
}

#ifdef POMADUX_LIST_SELECTION_INTERFACE
QAccessibleInterface *ListAccessible::selectedItem(int selectionIndex) const
{
    const QList<int> rows = selectedRows();
    // Counts among the selected rows, not all rows: with 2, 5 and 9 selected, index 1 gives the
    // item of row 5.
    return selectionIndex >= 0 && selectionIndex < rows.size() ? child(rows.at(selectionIndex))
                                                               : nullptr;
}

bool ListAccessible::isSelected(QAccessibleInterface *childItem) const
{
    const int row = indexOfChild(childItem);
    return row >= 0 && isRowSelected(row);
}

bool ListAccessible::select(QAccessibleInterface *childItem)
{
    return selectRow(indexOfChild(childItem));
}

bool ListAccessible::unselect(QAccessibleInterface *childItem)
{
    return unselectRow(indexOfChild(childItem));
}

bool ListAccessible::selectAll()
{
    if (!TakesSeveral(view()))
        return false;
    view()->selectAll();
    return true;
}

bool ListAccessible::clear()
{
    if (QItemSelectionModel *selection = view()->selectionModel())
        selection->clearSelection();
    return true;
}
#endif

void ListAccessible::modelChange(QAccessibleTableModelChangeEvent *)
{
    // Rows came, went or were reset: the items made so far may stand for
    // other rows now, so new ones are made as they are asked for. The old
    // ones stay until those are retired in turn, as items of this list that
    // stand for no row: a screen reader that still holds one as its focus
    // (the current entry's, while a folder is read) asks it for its parent
    // when the new entry gets the focus, to say no more than what changed.
    // Finding it gone, Orca 48 takes the focus for one that came from
    // outside the window and says all of the window again, down to the
    // list. Qt 6.8 tells of one reset twice, with nothing asked for between.
    if (m_items.isEmpty())
        return;
    for (const QAccessible::Id id : std::as_const(m_retired))
        QAccessible::deleteAccessibleInterface(id);
    m_retired.clear();
    for (const QAccessible::Id id : std::as_const(m_items)) {
        if (auto *item = static_cast<ListItemAccessible *>(QAccessible::accessibleInterface(id))) {
            item->retire();
            m_retired.append(id);
        }
    }
    m_items.clear();
}

void ListAccessible::dropItems()
{
    for (const QAccessible::Id id : std::as_const(m_items))
        QAccessible::deleteAccessibleInterface(id);
    m_items.clear();
    for (const QAccessible::Id id : std::as_const(m_retired))
        QAccessible::deleteAccessibleInterface(id);
    m_retired.clear();
}

ListItemAccessible::ListItemAccessible(QAbstractItemView *view, const QModelIndex &index)
    : m_view(view)
    , m_index(index)
{
}

bool ListItemAccessible::isValid() const
{
    return standsForRow() || (m_view && m_retired);
}

QWindow *ListItemAccessible::window() const
{
    // An item has no QObject, so its window is found through the view; the handle is null until
    // the native window exists.
    return m_view ? m_view->window()->windowHandle() : nullptr;
}

QAccessibleInterface *ListItemAccessible::parent() const
{
    return QAccessible::queryAccessibleInterface(m_view.data());
}

QString ListItemAccessible::text(QAccessible::Text t) const
{
    if (!standsForRow())
        return {};
    switch (t) {
    case QAccessible::Name: {
        const QVariant spoken = m_index.data(Qt::AccessibleTextRole);
        return spoken.isValid() ? spoken.toString() : m_index.data(Qt::DisplayRole).toString();
    }
    case QAccessible::Description:
        return m_index.data(Qt::AccessibleDescriptionRole).toString();
    default:
        return {};
    }
}

QRect ListItemAccessible::rect() const
{
    if (!standsForRow())
        return {};
    const QRect shown = m_view->visualRect(m_index);
    return QRect(m_view->viewport()->mapToGlobal(shown.topLeft()), shown.size());
}

QAccessible::State ListItemAccessible::state() const
{
    QAccessible::State state;
    if (!isValid()) {
        state.invalid = true;
        return state;
    }
    if (!standsForRow()) {
        state.invisible = true;
        return state;
    }
    const QRect shown = m_view->visualRect(m_index);
    state.invisible = !m_view->isVisible();
    state.offscreen = !m_view->viewport()->rect().intersects(shown);
    state.focusable = true;
    state.focused = m_view->hasFocus() && m_view->currentIndex() == QModelIndex(m_index);
    state.active = state.focused;
    state.selectable = m_view->selectionMode() != QAbstractItemView::NoSelection;
    state.selected = isSelected();
    return state;
}

void *ListItemAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface *>(this);
    if (type == QAccessible::ActionInterface)
        return static_cast<QAccessibleActionInterface *>(this);
    return nullptr;
}

bool ListItemAccessible::isSelected() const
{
    return standsForRow() && m_view->selectionModel()
            && m_view->selectionModel()->isSelected(m_index);
}

QStringList ListItemAccessible::actionNames() const
{
    if (!standsForRow())
        return {};
    if (qobject_cast<DirectoryListView *>(m_view.data()))
        return {openAction};
    if (m_view->selectionMode() != QAbstractItemView::NoSelection)
        return {toggleAction()};
    return {};
}

void ListItemAccessible::doAction(const QString &actionName)
{
    if (!standsForRow())
        return;
    if (actionName == openAction) {
        // Later, not within the screen reader's call: entering a folder can
        // take a while and show a dialog.
        if (auto *list = qobject_cast<DirectoryListView *>(m_view.data())) {
            QMetaObject::invokeMethod(
                    list,
                    [list, index = m_index] {
                        if (index.isValid())
                            emit list->openRequested(index);
                    },
                    Qt::QueuedConnection);
        }
    } else if (actionName == toggleAction()) {
        m_view->selectionModel()->setCurrentIndex(m_index, QItemSelectionModel::NoUpdate);
        m_view->selectionModel()->select(m_index, QItemSelectionModel::Toggle);
    }
}

QStringList ListItemAccessible::keyBindingsForAction(const QString &actionName) const
{
    // These names only tell the user which keys to press; nothing here binds them, so they must be
    // kept in line with the keys the lists handle.
    if (actionName == openAction)
        return {QStringLiteral("Right"), QStringLiteral("Alt+Down")};
    if (actionName == toggleAction())
        return {QStringLiteral("Ctrl+Space")};
    return {};
}
