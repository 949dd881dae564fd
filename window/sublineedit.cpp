#include "sublineedit.h"

#include <QScrollBar>

void SublineEdit::keepFreeAtBottom(int height)
{
    setViewportMargins(0, 0, 0, height);
    // Below the scroll bar, where the button lies, a piece of nothing.
    auto *underScrollBar = new QWidget(this);
    underScrollBar->setFixedHeight(height);
    addScrollBarWidget(underScrollBar, Qt::AlignBottom);
}
