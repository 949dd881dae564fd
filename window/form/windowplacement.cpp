/*
 * Cuts the client size to the room left inside the frame, then clamps the framed window's corner
 * into the free area.
 */
#include "windowplacement.h"

#include <algorithm>

QMargins ExpectedFrame(int titleBarHeight)
{
    const int border = 4;
    return {border, titleBarHeight + border, border, border};
}

QRect WindowPlacement(const QRect &available, const QRect &designedClient, QPoint designedFramePosition,
                      const QMargins &frame)
{
    const QSize room = available.size().shrunkBy(frame);
    const QSize client = designedClient.size().boundedTo(room);
    const QSize outer = client.grownBy(frame);
    // Bounding the size first keeps the upper limit from falling below the lower one, as
    // std::clamp requires: from 0, width 800 and outer 742 allow 0 to 58.
    const int left = std::clamp(designedFramePosition.x(), available.left(),
                                available.left() + available.width() - outer.width());
    const int top = std::clamp(designedFramePosition.y(), available.top(),
                               available.top() + available.height() - outer.height());
    return {QPoint(left + frame.left(), top + frame.top()), client};
}
