#pragma once

#include <QChartView>
#include <QPoint>

#include <functional>

// The trend's chart with the mouse: a rectangle dragged with the left button
// zooms into it, the wheel zooms in and out around the pointer, a drag with
// the right or middle button pans. Each of these calls the user-change
// handler after the view moved (the trend then stops following new values).
class CTrendChartView : public QChartView {
    Q_OBJECT
public:
    explicit CTrendChartView(QChart* chart, QWidget* parent = nullptr);

    void SetUserChangeHandler(std::function<void()> handler) { m_onUserChange = std::move(handler); }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    static bool IsPanButton(Qt::MouseButton button);
    void UserChanged();

    std::function<void()> m_onUserChange;
    bool m_panning = false;
    QPoint m_panFrom;
};
