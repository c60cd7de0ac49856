/*
 * Offers the ways to set a background: gradient swatches, system wallpapers, the desktop picture,
 * an image file or none. Each way ends in the one signal chosen, carrying a BackgroundStyle; the
 * picker does not adopt the choice itself. The owner passes the new value to setBackground(),
 * which stores it and updates the marks. The swatches hold no state of their own and read the
 * picker's background as they paint.
 */
#include "LookPanels/BackgroundPicker.h"

#include "LookPanels/ChosenPicture.h"
#include "LookPanels/SystemWallpaperGrid.h"
#include "Controls/Look.h"
#include "Shell/PanelFolders.h"
#include "Shell/Prompter.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>
#include <set>

namespace tavrin {

// The gradient swatches: one painted surface, so the marks and the clicks share one geometry.
class BackgroundPicker::Swatches : public QWidget {
public:
    explicit Swatches(BackgroundPicker* picker)
        : QWidget(picker)
        , m_picker(picker)
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

    // n columns need n minimum widths and n - 1 gaps, which is why one gap is added to the width
    // before dividing. Four minimum widths with three gaps give exactly 4. The lower limit of 1
    // keeps cellRect() from dividing by zero in a very narrow widget.
    int columnCount(int width) const { return std::max(1, (width + kSpacing) / (kMinSwatchWidth + kSpacing)); }

    QRectF cellRect(int index, int width) const
    {
        // The cells stretch to fill the row. With four columns, index 5 lands in column 5 % 4 = 1
        // and row 5 / 4 = 1; the integer division is intended.
        const int count = columnCount(width);
        const double cellWidth = (width - double(kSpacing) * (count - 1)) / count;
        return { (index % count) * (cellWidth + kSpacing), (index / count) * double(kSwatchHeight + kSpacing),
            cellWidth, double(kSwatchHeight) };
    }

    // Makes the layout ask heightForWidth(), so the grid gets more height when a narrower width
    // wraps it into more rows.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        const int presets = int(GradientPreset::all().size());
        // Rounds up: 9 presets in 4 columns give (9 + 3) / 4 = 3 rows, with two gaps between them.
        // No presets give 0 rows and a height of 0.
        const int rows = (presets + columnCount(width) - 1) / columnCount(width);
        return rows * kSwatchHeight + std::max(0, rows - 1) * kSpacing;
    }
    QSize sizeHint() const override
    {
        // Asks for room for at least four columns, also before the widget has been given a real
        // width.
        const int width = std::max(this->width(), 4 * kMinSwatchWidth + 3 * kSpacing);
        return { width, heightForWidth(width) };
    }

    int indexAt(QPointF point) const
    {
        for (int i = 0; i < int(GradientPreset::all().size()); ++i) {
            if (cellRect(i, width()).contains(point))
                return i;
        }
        return -1;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& presets = GradientPreset::all();
        for (int i = 0; i < int(presets.size()); ++i) {
            const GradientPreset& preset = presets[size_t(i)];
            const QRectF cell = cellRect(i, width());
            // Top-leading to bottom-trailing through the stops in order; the preset's angle is for the frame.
            QLinearGradient gradient(cell.topLeft(), cell.bottomRight());
            for (size_t stop = 0; stop < preset.colors.size(); ++stop) {
                // Spreads the stops evenly: three colours lie at 0, 0.5 and 1. A single colour
                // goes to 0, which avoids dividing by zero.
                const double at = preset.colors.size() > 1 ? double(stop) / double(preset.colors.size() - 1) : 0;
                gradient.setColorAt(at, preset.colors[stop].toQColor());
            }
            QPainterPath shape;
            shape.addRoundedRect(cell, 7, 7);
            painter.fillPath(shape, gradient);
            if (swatchMarked(m_picker->background(), preset)) {
                // The pen straddles its path, so the ring is inset by half its width, 1.25, to
                // stay inside the swatch. The radius shrinks by the same amount, from 7 to 5.75,
                // to follow the corner.
                painter.setPen(QPen(Qt::white, 2.5));
                painter.setBrush(Qt::NoBrush);
                painter.drawRoundedRect(cell.adjusted(1.25, 1.25, -1.25, -1.25), 5.75, 5.75);
            }
        }
    }

    // Accepting the left press brings the release here; other buttons pass on to the parent.
    void mousePressEvent(QMouseEvent* event) override { event->setAccepted(event->button() == Qt::LeftButton); }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Chooses the swatch under the release, wherever the press was. A release in a gap gives
        // -1 and chooses nothing.
        const int index = indexAt(event->position());
        if (event->button() == Qt::LeftButton && index >= 0)
            emit m_picker->chosen(BackgroundStyle::Gradient { GradientPreset::all()[size_t(index)] });
    }

    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const int index = indexAt(help->pos());
            if (index >= 0)
                QToolTip::showText(help->globalPos(), GradientPreset::all()[size_t(index)].name, this);
            else
                QToolTip::hideText();
            return true;
        }
        return QWidget::event(event);
    }

private:
    BackgroundPicker* m_picker;
};

BackgroundPicker::BackgroundPicker(const QStringList& wallpaperFolders, QWidget* parent)
    : QWidget(parent)
    , m_swatches(new Swatches(this))
    , m_wallpapers(new SystemWallpaperGrid(wallpaperFolders, SystemWallpaper::available(wallpaperFolders), this))
    , m_desktop(new QPushButton(QStringLiteral("Desktop"), this))
    , m_image(new QPushButton(QStringLiteral("Image…"), this))
    , m_none(new QPushButton(QStringLiteral("None"), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_swatches);
    column->addWidget(m_wallpapers);
    // An empty wallpaper grid takes no room, not even the column's spacing.
    m_wallpapers->setVisible(!m_wallpapers->available().empty());
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kSpacing);
    for (QPushButton* button : { m_desktop, m_image, m_none }) {
        button->setFont(lookFont(11));
        buttons->addWidget(button, 0, Qt::AlignVCenter);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);

    // The grid's signal is passed on as the picker's own, so owners need to connect to one signal
    // only.
    connect(m_wallpapers, &SystemWallpaperGrid::chosen, this, &BackgroundPicker::chosen);
    connect(m_desktop, &QPushButton::clicked, this, [this] { emit chosen(BackgroundStyle::Wallpaper {}); });
    connect(m_none, &QPushButton::clicked, this, [this] { emit chosen(BackgroundStyle::None {}); });
    connect(m_image, &QPushButton::clicked, this, &BackgroundPicker::chooseImage);
}

// Only shows the value and emits nothing. An equal background returns early and saves the repaint.
void BackgroundPicker::setBackground(const BackgroundStyle& background)
{
    if (background == m_background)
        return;
    m_background = background;
    m_swatches->update();
    m_wallpapers->setBackground(background);
}

bool BackgroundPicker::swatchMarked(const BackgroundStyle& background, const GradientPreset& preset)
{
    // Yields null for a wallpaper, an image or none, so no swatch is marked then. Gradients are
    // matched by the preset's id, not by their colours.
    const auto* gradient = std::get_if<BackgroundStyle::Gradient>(&background.value);
    return gradient && gradient->preset.id == preset.id;
}

QStringList BackgroundPicker::imageFilters()
{
    // The set sorts the patterns and drops duplicates, so *.heic appears once even if a Qt plugin
    // reports it too.
    std::set<QString> patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.insert(QStringLiteral("*.") + QString::fromLatin1(format).toLower());
    // HEIC and HEIF pictures are read through libheif, whatever Qt's plugins know.
    patterns.insert(QStringLiteral("*.heic"));
    patterns.insert(QStringLiteral("*.heif"));
    QStringList list(patterns.begin(), patterns.end());
    // Joins everything into a single filter entry of the form "Images (*.bmp *.gif …)".
    return { QStringLiteral("Images (%1)").arg(list.join(QLatin1Char(' '))) };
}

QWidget* BackgroundPicker::swatches() const
{
    return m_swatches;
}

QRectF BackgroundPicker::swatchRect(int index) const
{
    return m_swatches->cellRect(index, m_swatches->width());
}

void BackgroundPicker::chooseImage()
{
    Prompter::FilePanel panel;
    panel.title = QStringLiteral("Background Image");
    panel.message = QStringLiteral("Choose a picture for the background.");
    panel.folder = PanelFolders::pictures();
    panel.filters = imageFilters();
    // The answer comes through a callback, and the picker may have been deleted by then; the
    // guarded pointer turns null in that case.
    QPointer<BackgroundPicker> self(this);
    Prompter::current().chooseFiles(window(), panel, [self](std::optional<QStringList> paths) {
        // No answer or an empty list leaves the background as it is. Of several files, only the
        // first is used.
        if (!self || !paths || paths->isEmpty())
            return;
        // A picture cut short would draw its missing rows black, or not at all.
        if (!ChosenPicture::accept(self->window(), paths->first(), QStringLiteral("Cannot Use This Background")))
            return;
        emit self->chosen(BackgroundStyle::Image { paths->first() });
    });
}

} // namespace tavrin
