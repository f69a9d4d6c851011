#include "main/up_down.h"

#include <QPainter>
#include <QToolButton>
#include <algorithm>

namespace {

// A button of the up-down, with a small solid arrow: the style's arrows vanish on buttons this
// small once a style sheet draws them.
class ArrowButton final : public QToolButton {
  public:
    ArrowButton(Qt::ArrowType direction, QWidget* parent)
        : QToolButton(parent), m_direction(direction) {
        setFocusPolicy(Qt::NoFocus);
        // Held down, an arrow keeps stepping, as the platform's spinners do.
        setAutoRepeat(true);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QToolButton::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(Qt::NoPen);
        painter.setBrush(isEnabled() ? QColor(0, 0, 0) : QColor(128, 128, 128));
        const int half = std::max(1, std::min(width() / 4, height() / 2 - 1));
        const QPointF centre(width() / 2.0, height() / 2.0);
        const double tip = m_direction == Qt::UpArrow ? -half / 2.0 : half / 2.0;
        const QPointF points[3] = {{centre.x() - half, centre.y() - tip},
                                   {centre.x() + half, centre.y() - tip},
                                   {centre.x(), centre.y() + tip}};
        painter.drawPolygon(points, 3);
    }

  private:
    Qt::ArrowType m_direction;
};

QToolButton* MakeArrow(Qt::ArrowType direction, const QString& name, QWidget* parent) {
    auto* arrow = new ArrowButton(direction, parent);
    arrow->setObjectName(name);
    return arrow;
}

}  // namespace

ArrowUpDown::ArrowUpDown(QWidget* parent)
    : QWidget(parent),
      m_up(MakeArrow(Qt::UpArrow, QStringLiteral("up"), this)),
      m_down(MakeArrow(Qt::DownArrow, QStringLiteral("down"), this)) {
    connect(m_up, &QToolButton::clicked, this, [this] { emit stepClicked(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit stepClicked(-1); });
    resize(16, 19);
    LayOutArrows();
}

void ArrowUpDown::SetChangeRequest(std::function<bool(int)> hook) {
    m_changeRequest = std::move(hook);
}

void ArrowUpDown::SetPosition(int newPosition) {
    Request(std::clamp(newPosition, kMinimum, kMaximum));
}

void ArrowUpDown::ForcePosition(int newPosition) {
    m_position = std::clamp(newPosition, kMinimum, kMaximum);
}

void ArrowUpDown::StepBy(int step) {
    const long long wanted = static_cast<long long>(m_position) + step;
    if (wanted < kMinimum || wanted > kMaximum) return;
    Request(static_cast<int>(wanted));
}

void ArrowUpDown::Request(int newPosition) {
    if (newPosition == m_position) return;
    if (m_changeRequest && !m_changeRequest(newPosition)) return;
    m_position = newPosition;
}

void ArrowUpDown::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOutArrows();
}

void ArrowUpDown::LayOutArrows() {
    const int upper = height() / 2;
    m_up->setGeometry(0, 0, width(), upper);
    m_down->setGeometry(0, upper, width(), height() - upper);
}
