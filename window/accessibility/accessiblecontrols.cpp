#include "accessiblecontrols.h"

#include "announcer.h"
#include "listaccessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace {

// A control's text, one line without formatting, as a screen reader reads
// it: whole, where Qt's own line edit gives each character an attribute run
// of no length, and a screen reader that puts the runs together drops the
// last character ("Seitenüberschrif").
class PlainTextInterface : public QAccessibleTextInterface
{
public:
    virtual QString plainText() const = 0;

    QString text(int startOffset, int endOffset) const override
    {
        return plainText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(plainText().size()); }
    QRect characterRect(int) const override { return {}; }
    // One run of no attributes over the whole text.
    QString attributes(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    // Qt's own search for the word or the sentence at the very end of a
    // text never returns, and a screen reader asks for it wherever the
    // cursor ends the text. There it gets the word or sentence that ends
    // there, as from Qt's text edits.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int *startOffset,
                         int *endOffset) const override
    {
        if (offset == characterCount()
            && (boundary == QAccessible::WordBoundary || boundary == QAccessible::SentenceBoundary)) {
            if (offset == 0) {
                *startOffset = *endOffset = 0;
                return {};
            }
            --offset;
        }
        return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
    }
};

// A control whose value is its plain text.
class PlainTextWidgetAccessible : public QAccessibleWidget, public PlainTextInterface
{
public:
    using QAccessibleWidget::QAccessibleWidget;

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return plainText();
        return QAccessibleWidget::text(t);
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }
};

// A combo box that keeps its name ("Laufwerk") and gives the chosen item as
// its value and text; Qt's own speaks the item as the name, and a screen
// reader then never says what is being chosen.
class ChooserAccessible : public PlainTextWidgetAccessible
{
public:
    explicit ChooserAccessible(QComboBox *chooser)
        : PlainTextWidgetAccessible(chooser, QAccessible::ComboBox)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.expandable = true;
        state.expanded = chooser()->view()->isVisible();
        return state;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &actionName) override
    {
        if (actionName == showMenuAction() || actionName == pressAction())
            chooser()->showPopup();
        else
            QAccessibleWidget::doAction(actionName);
    }

    // The chosen item, read-only.
    QString plainText() const override { return chooser()->currentText(); }
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override {}

private:
    QComboBox *chooser() const { return static_cast<QComboBox *>(widget()); }
};

// A line edit whose text is read whole (see PlainTextInterface).
class LineEditAccessible : public PlainTextWidgetAccessible, public QAccessibleEditableTextInterface
{
public:
    explicit LineEditAccessible(QLineEdit *edit)
        : PlainTextWidgetAccessible(edit, QAccessible::EditableText)
    {
        addControllingSignal(QStringLiteral("textChanged(const QString&)"));
        addControllingSignal(QStringLiteral("returnPressed()"));
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return PlainTextWidgetAccessible::interface_cast(type);
    }

    QString plainText() const override { return edit()->text(); }
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && edit()->hasSelectedText()) {
            *startOffset = edit()->selectionStart();
            *endOffset = edit()->selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    void removeSelection(int) override { edit()->deselect(); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        edit()->setSelection(startOffset, endOffset - startOffset);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    int offsetAtPoint(const QPoint &point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void scrollToSubstring(int startIndex, int) override { edit()->setCursorPosition(startIndex); }

    // Through the edit's own insert(), so that its validator still decides.
    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (edit()->isReadOnly())
            return;
        edit()->setSelection(startOffset, endOffset - startOffset);
        edit()->insert(text);
    }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
};

bool InsideComboBox(const QObject *object)
{
    for (const QObject *above = object->parent(); above; above = above->parent()) {
        if (qobject_cast<const QComboBox *>(above))
            return true;
    }
    return false;
}

QAccessibleInterface *AccessibleControl(const QString &className, QObject *object)
{
    if (className == QLatin1String("TabPage"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::PageTab);
    if (className == QLatin1String("TForm1"))
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
    if (className == QLatin1String("QLineEdit"))
        return new LineEditAccessible(static_cast<QLineEdit *>(object));
    if (className == QLatin1String("QComboBox"))
        return new ChooserAccessible(static_cast<QComboBox *>(object));
    // Not the list that a combo box pops up: that one is the combo box's.
    if (className == QLatin1String("QListView") && !InsideComboBox(object))
        return new ListAccessible(static_cast<QAbstractItemView *>(object));
    if (className == QLatin1String("Announcer"))
        return new AnnouncementAccessible(static_cast<Announcer *>(object));
    return nullptr;
}

} // namespace

void InstallAccessibleControls()
{
    static const bool installed = [] {
        QAccessible::installFactory(AccessibleControl);
        return true;
    }();
    Q_UNUSED(installed);
}
