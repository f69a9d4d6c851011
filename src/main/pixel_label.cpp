#include "main/pixel_label.h"

#include <QPainter>

PixelLabel::PixelLabel(QWidget* parent) : QLabel(parent) {}

void PixelLabel::SetPixel(int x, int y, QColor color) {
    if (m_pixels.size() != size()) {
        QImage grown(size(), QImage::Format_ARGB32);
        grown.fill(Qt::transparent);
        QPainter copy(&grown);
        copy.drawImage(0, 0, m_pixels);
        m_pixels = grown;
    }
    if (x < 0 || y < 0 || x >= width() || y >= height()) return;
    m_pixels.setPixelColor(x, y, color);
    update(x, y, 1, 1);
}

void PixelLabel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    if (m_pixels.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, m_pixels);
}
