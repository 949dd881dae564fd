#pragma once

#include <QWidget>

// The controls of one tab of the window. A screen reader hears it as the
// page of its tab, so that moving into a page (Ctrl+Tab) names the page.
class TabPage : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
};
