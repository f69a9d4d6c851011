#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>

// A label that is also a surface for single pixels. The pixels lie on a layer above the
// caption, so a repaint of the label keeps them until they are set anew.
class PixelLabel final : public QLabel {
    Q_OBJECT

  public:
    explicit PixelLabel(QWidget* parent = nullptr);
    PixelLabel(const PixelLabel&) = delete;
    PixelLabel& operator=(const PixelLabel&) = delete;

    // Sets one pixel in the label's own coordinates; pixels outside the label are clipped.
    void SetPixel(int x, int y, QColor color);
    // The pixel layer as it stands (transparent where nothing was set).
    const QImage& pixels() const { return m_pixels; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage m_pixels;
};
