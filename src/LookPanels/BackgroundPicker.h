#pragma once

#include "Project/BackgroundStyle.h"

#include <QStringList>
#include <QWidget>

class QPushButton;

namespace tavrin {

class SystemWallpaperGrid;

// The background panel: the gradient swatches (adaptive columns of at least 52 px, 8 px apart), the desktop's
// wallpapers (SystemWallpaperGrid) and the buttons "Desktop", "Image…" and "None". Every choice is emitted
// through chosen as one whole style; setBackground shows the current one (a swatch is marked while the style is
// a gradient of its preset id, whatever colours the stored preset holds). "Image…" asks through the prompter
// in force for a picture of any format the image readers know (HEIC and HEIF included) and chooses the file
// where it lies; a cancelled panel chooses nothing, and nor does a picture ChosenPicture refuses (cut short, too
// large, no picture), after its alert. Main thread only.
class BackgroundPicker : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMinSwatchWidth = 52;
    static constexpr int kSwatchHeight = 38;
    static constexpr int kSpacing = 8;

    // wallpaperFolders: where the desktop's wallpapers are looked up.
    explicit BackgroundPicker(const QStringList& wallpaperFolders, QWidget* parent = nullptr);

    void setBackground(const BackgroundStyle& background);
    const BackgroundStyle& background() const { return m_background; }

    // The swatch of this preset is the current choice.
    static bool swatchMarked(const BackgroundStyle& background, const GradientPreset& preset);
    // The file-panel filter of every picture format that can be read here.
    static QStringList imageFilters();

    QWidget* swatches() const;
    SystemWallpaperGrid* wallpapers() const { return m_wallpapers; }
    QPushButton* desktopButton() const { return m_desktop; }
    QPushButton* imageButton() const { return m_image; }
    QPushButton* noneButton() const { return m_none; }
    // Where swatch i lies inside swatches().
    QRectF swatchRect(int index) const;

    // "Image…": asks for a picture and chooses it.
    void chooseImage();

signals:
    void chosen(const BackgroundStyle& background);

private:
    class Swatches;

    BackgroundStyle m_background;
    Swatches* m_swatches;
    SystemWallpaperGrid* m_wallpapers;
    QPushButton* m_desktop;
    QPushButton* m_image;
    QPushButton* m_none;
};

} // namespace tavrin
