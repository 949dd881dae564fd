/*
 * Sets up a list that stays quick on long pages and copies its rows as source text. Uniform item
 * sizes let the view measure one row for all, and the delegate answers that measurement with the
 * widest row. Copying goes through the selection model and the line model's source role.
 */
#include "codeview.h"

#include "codelinesmodel.h"

#include <QAction>
#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStyledItemDelegate>

#include <algorithm>

namespace {

// Every row is as wide as the widest line, so that the view's scroll range
// reaches the end of every line although it measures a single row.
class CodeLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto *model = qobject_cast<const CodeLinesModel *>(index.model());
        // With a model of another type the widest row is unknown, so the row asked about is
        // measured itself.
        return QStyledItemDelegate::sizeHint(
                option, model ? index.siblingAtRow(model->widestRow()) : index);
    }
};

QAction *AddAction(QWidget *view, const QString &text, QKeySequence::StandardKey key)
{
    auto *action = new QAction(text, view);
    action->setShortcut(key);
    // The keys act only while the view has the focus; a wider context would compete with the text
    // fields for Ctrl+C and Ctrl+A.
    action->setShortcutContext(Qt::WidgetShortcut);
    view->addAction(action);
    return action;
}

} // namespace

CodeView::CodeView(QWidget *parent)
    : QListView(parent)
{
    QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    code.setPointSize(font().pointSize());
    setFont(code);
    setItemDelegate(new CodeLineDelegate(this));
    setUniformItemSizes(true); // pages of 100,000 rows stay quick
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    // This policy builds the context menu from the widget's own actions, so those added below
    // serve as menu entries and shortcuts alike.
    setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(AddAction(this, tr("Kopieren"), QKeySequence::Copy), &QAction::triggered, this,
            &CodeView::copySelection);
    connect(AddAction(this, tr("Alles auswählen"), QKeySequence::SelectAll), &QAction::triggered,
            this, &QListView::selectAll);
}

QString CodeView::selectedText() const
{
    QList<QItemSelectionRange> ranges = selectionModel()->selection();
    // The ranges need not come in page order: rows 7 to 9 may precede rows 2 to 3, and sorting by
    // top row puts 2 to 3 first.
    std::sort(ranges.begin(), ranges.end(), [](const QItemSelectionRange &a, const QItemSelectionRange &b) {
        return a.top() < b.top();
    });
    QString text;
    for (const QItemSelectionRange &range : std::as_const(ranges)) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            text += model()->index(row, 0).data(CodeLinesModel::SourceRole).toString();
            text += QLatin1Char('\n');
        }
    }
    return text;
}

void CodeView::copySelection() const
{
    QGuiApplication::clipboard()->setText(selectedText());
}
