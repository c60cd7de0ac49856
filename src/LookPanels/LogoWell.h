#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

namespace tavrin {

// The image well of the brand panels: a 96 × 56 area with rounded corners (radius 7) and a faint 1 px border
// showing the logo over a checkerboard, fitted with 6 px of inset, or the "photo.badge.plus" symbol when there
// is no logo or its file does not read as a picture. A click emits clicked. Main thread only.
class LogoWell : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 96;
    static constexpr int kHeight = 56;
    static constexpr double kSquare = 7; // the checkerboard's squares
    static constexpr double kDark = 0.82; // white level of the ground
    static constexpr double kLight = 0.94; // white level of the squares whose row and column add up to an even number

    explicit LogoWell(QWidget* parent = nullptr);

    // The logo's file (read again when it changes); none: the placeholder.
    void setPath(const std::optional<QString>& path);
    // Whether a picture was read from the path.
    bool showsImage() const { return !m_image.isNull(); }

    static void paintCheckerboard(QPainter& painter, const QRectF& area);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<QString> m_path;
    QImage m_image;
};

} // namespace tavrin
