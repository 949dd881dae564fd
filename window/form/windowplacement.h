#pragma once

#include <QMargins>
#include <QRect>

// Where the window opens on a screen whose free area (without panels) is
// `available`: the designed client size where the window fits, less where
// it does not, and with its frame's top left at the designed position where
// the window fits there, moved as little as needed to lie inside the area
// otherwise. `frame` is what the window manager adds around the client
// area. Returns the client area's geometry.
// What most window managers add around a window: a title bar of
// `titleBarHeight` and thin borders. The real frame is known only once the
// window is shown.
QMargins ExpectedFrame(int titleBarHeight);

QRect WindowPlacement(const QRect &available, const QRect &designedClient, QPoint designedFramePosition,
                      const QMargins &frame);
