#pragma once

#include <QGuiApplication>

// Shows the busy cursor for as long as it lives: everything runs on the
// one user-interface thread, so a large directory or page keeps the window
// from answering for a moment.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }

    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
