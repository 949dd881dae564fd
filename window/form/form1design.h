#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

// One control of the window as designed: its parent, its place in the
// parent (left, top, width, height), the edges it keeps its distance to
// when the parent grows, its caption and what a screen reader says of it.
struct ControlDesign
{
    const char *name;
    const char *parent;
    QRect rect;          // none for a tab page, which fills its tab widget
    Qt::Edges anchored;  // none: left and top
    const char *caption; // a group's title, a button's or a tab's text; "" for none
    const char *accessibleName;
    const char *accessibleDescription;
};

// The main window's size as designed, inside its frame.
inline constexpr QSize form1DesignSize{734, 500};

// Every control of the main window, parents before their children.
const QList<ControlDesign> &Form1Design();

// Gives the controls of `window`, found by name, their places, captions and
// accessible texts from `design`, and each parent a layout that keeps them
// anchored as designed.
void ApplyDesign(QWidget *window, QSize windowDesignSize, const QList<ControlDesign> &design);
