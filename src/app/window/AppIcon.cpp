#include "app/window/AppIcon.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// One size of the icon: a gateway box under two radio waves, on a rounded
// blue square.
QPixmap DrawIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    QPainterPath square;
    square.addRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s * 0.18, s * 0.18);
    painter.fillPath(square, QColor(0x1f, 0x5f, 0xa8));

    QPen pen(Qt::white);
    pen.setWidthF(qMax<qreal>(1.0, s / 14));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // The gateway: a box with two status lights.
    QRectF box(s * 0.2, s * 0.6, s * 0.6, s * 0.22);
    painter.drawRoundedRect(box, s * 0.04, s * 0.04);
    painter.setBrush(QColor(0x7c, 0xe0, 0x7c));
    painter.setPen(Qt::NoPen);
    const qreal light = qMax<qreal>(1.0, s * 0.07);
    painter.drawEllipse(QPointF(s * 0.32, s * 0.71), light / 2, light / 2);
    painter.drawEllipse(QPointF(s * 0.44, s * 0.71), light / 2, light / 2);

    // The antenna and its waves.
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(s * 0.66, s * 0.6), QPointF(s * 0.66, s * 0.36));
    for (qreal radius : {s * 0.12, s * 0.24}) {
        QRectF arc(s * 0.66 - radius, s * 0.36 - radius, 2 * radius, 2 * radius);
        painter.drawArc(arc, 30 * 16, 120 * 16);
    }
    return pixmap;
}

}  // namespace

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(DrawIcon(size));
    return icon;
}
