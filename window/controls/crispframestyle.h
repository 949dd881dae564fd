#pragma once

#include <QProxyStyle>

// The desktop's style, with frames that stay whole at every scale. Where
// the display is scaled by a fraction (1.25, 1.5), a control often begins
// between two screen pixels; its frame, drawn on its outermost pixels, then
// falls on the pixel it shares with its neighbour and is cut off, so that
// a list loses an edge. This style draws the frames of lists, fields and
// group boxes on the whole pixels just inside the control instead; where a
// control begins on a whole pixel it draws exactly as the style it wraps.
class CrispFrameStyle : public QProxyStyle
{
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
};
