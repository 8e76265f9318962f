#include "app/window/TrendChartView.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace {

// One notch of the wheel (120 eighths of a degree) zooms by this factor.
constexpr double kWheelZoomPerNotch = 1.25;

}  // namespace

CTrendChartView::CTrendChartView(QChart* chart, QWidget* parent) : QChartView(chart, parent)
{
    setRubberBand(QChartView::RectangleRubberBand);
    setRenderHint(QPainter::Antialiasing, false);
}

void CTrendChartView::UserChanged()
{
    if (m_onUserChange) m_onUserChange();
}

void CTrendChartView::wheelEvent(QWheelEvent* event)
{
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0) {
        event->ignore();
        return;
    }
    const double factor = std::pow(kWheelZoomPerNotch, notches);
    // Zoom around the pointer: the point under it stays where it is.
    const QRectF area = chart()->plotArea();
    const QPointF at = chart()->mapFromScene(mapToScene(event->position().toPoint()));
    QRectF zoomed(0, 0, area.width() / factor, area.height() / factor);
    zoomed.moveCenter(at + (area.center() - at) / factor);
    chart()->zoomIn(zoomed);
    UserChanged();
    event->accept();
}

bool CTrendChartView::IsPanButton(Qt::MouseButton button)
{
    return button == Qt::RightButton || button == Qt::MiddleButton;
}

void CTrendChartView::mousePressEvent(QMouseEvent* event)
{
    if (IsPanButton(event->button())) {
        m_panning = true;
        m_panFrom = event->position().toPoint();
        setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void CTrendChartView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panning) {
        const QPoint at = event->position().toPoint();
        const QPoint moved = at - m_panFrom;
        m_panFrom = at;
        chart()->scroll(-moved.x(), moved.y());
        UserChanged();
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void CTrendChartView::mouseReleaseEvent(QMouseEvent* event)
{
    if (IsPanButton(event->button()) && m_panning) {
        m_panning = false;
        unsetCursor();
        event->accept();
        return;
    }
    const bool zoomed = event->button() == Qt::LeftButton && rubberBand() != QChartView::NoRubberBand;
    QChartView::mouseReleaseEvent(event);
    if (zoomed) UserChanged();
}
