#pragma once

#include <QPointer>
#include <QWidget>

// A ring drawn over the control that has the keyboard focus, so that a
// keyboard user always sees where they are: the style's own marks are faint
// on some controls and missing on others, such as the tab bar at start or
// an empty list. A child of the window, above every control, that lets the
// mouse through.
class FocusRing : public QWidget
{
    Q_OBJECT

public:
    explicit FocusRing(QWidget *window);

    // Rings `focus`, or nothing when it is null or outside the window.
    void follow(QWidget *focus);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();

    QPointer<QWidget> m_target;
};
