/*
 * Moves a frame that begins between device pixels onto whole ones and leaves its drawing to the
 * wrapped style; everything else passes through unchanged.
 */
#include "crispframestyle.h"

#include <QPainter>
#include <QStyleOption>

#include <cmath>

namespace {

bool IsFrame(QStyle::PrimitiveElement element)
{
    return element == QStyle::PE_Frame || element == QStyle::PE_FrameGroupBox
            || element == QStyle::PE_FrameLineEdit;
}

bool IsWhole(qreal value)
{
    // Scaled coordinates carry small rounding errors: 12.004 counts as whole, 12.25 does not.
    return std::abs(value - std::round(value)) < 0.01;
}

} // namespace

void CrispFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                    QPainter *painter, const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    const QTransform world = painter->worldTransform();
    const QTransform device = painter->deviceTransform();
    const QRectF onDevice = device.mapRect(QRectF(option->rect));
    if (!IsFrame(element) || !frame || world.type() > QTransform::TxTranslate
        || (IsWhole(onDevice.left()) && IsWhole(onDevice.top()))) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The frame on whole device pixels, inside the control: a world
    // transform under which one unit is one device pixel, with the pixels
    // where the device has them.
    QStyleOptionFrame snapped = *frame;
    // The corners of a QRect are inclusive, hence the minus one: edges at 12.5 and 112.5 round to
    // 13 and 113, giving pixels 13 to 112.
    snapped.rect = QRect(QPoint(int(std::round(onDevice.left())), int(std::round(onDevice.top()))),
                         QPoint(int(std::round(onDevice.right())) - 1, int(std::round(onDevice.bottom())) - 1));
    painter->save();
    // The device transform is the world transform followed by the device's own scaling, so this
    // product cancels that scaling alone.
    painter->setWorldTransform(device.inverted() * world, false);
    QProxyStyle::drawPrimitive(element, &snapped, painter, widget);
    painter->restore();
}
