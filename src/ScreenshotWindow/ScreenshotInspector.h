#pragma once

#include "Project/Annotation.h"
#include "Screenshots/ScreenshotCanvas.h"

#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavrin {

class AnnotationSection;
class AnnotationsSection;
class BackgroundPicker;
class ImageLayerRow;
class LabeledSlider;
class SegmentedPicker;
class ThumbnailSource;

// What the screenshot inspector edits and asks of its owner. The canvas is read and written whole (each write one
// assignment of the open canvas); the owner calls refresh() after the canvas or the selection changed.
struct ScreenshotInspectorHost {
    std::function<const ScreenshotCanvas&()> canvas;
    std::function<void(const ScreenshotCanvas&)> setCanvas;
    std::function<std::optional<QUuid>()> selectedImage;
    std::function<void(const std::optional<QUuid>&)> setSelectedImage;
    // The one selected annotation as it is on the canvas (none when not exactly one), and its write.
    std::function<std::optional<Annotation>()> selectedAnnotation;
    std::function<void(const Annotation&)> setSelectedAnnotation;
    // How many annotations are selected.
    std::function<int()> selectedCount;
    // The canvas's assets folder, which holds each picture's file.
    std::function<QString()> assetsDirectory;
    std::function<void()> addImages;
    std::function<void(const QUuid&)> removeImage;
    std::function<void(const QUuid&)> removeAnnotation;
    std::function<void()> deleteSelection;
    QStringList wallpaperFolders;
    // Where the rows' thumbnails come from; the process-wide cache when none is given.
    ThumbnailSource* thumbnails = nullptr;
};

// The right-hand column of the screenshots window, 292 points wide, scrolling: one grouped form over the open
// canvas. Top to bottom: the selection (the multi-selection section from two selected annotations on, else the
// selected blur region, step or annotation), "Images" (the pictures as layers, the one on top first, each to select,
// hide or show, move to the front or back, or remove), "Arrange" (Free, Row, Column or Grid; the spacing, off while
// free; the canvas size), "Background", "Frame" (padding, corners, shadow) and "No background or padding".
//
// It keeps no document state: every control writes the canvas through the host at once. Whenever the canvas's
// arrangement or spacing changes while the form is shown, whatever changed it, the canvas is arranged again.
// Hiding the selected picture clears the picture selection; showing one never selects it. Main thread only.
class ScreenshotInspector : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kWidth = 292;
    static constexpr double kMaxSpacing = 0.2;

    explicit ScreenshotInspector(ScreenshotInspectorHost host, QWidget* parent = nullptr);
    ~ScreenshotInspector() override;

    // Shows the canvas and the selection as they are now.
    void refresh();

    // The picture of that id shown or hidden, moved to the front (drawn last) or the back; the canvas is arranged
    // again after either. Nothing for an id no picture has.
    void toggleVisibility(const QUuid& id);
    void move(const QUuid& id, bool toFront);
    // "No background or padding": background none, padding, corners and the whole shadow 0, one write each.
    void resetLook();

    // The sections' titles as shown, top to bottom ("Images", "Arrange", …; the selection's own title first).
    QStringList sectionTitles() const;
    // The parts, for tests and the grabs.
    QWidget* selectionSection() const { return m_selection; }
    QLabel* imagesHint() const { return m_imagesHint; }
    QPushButton* addButton() const { return m_add; }
    std::vector<ImageLayerRow*> rows() const { return m_rows; }
    SegmentedPicker* arrangePicker() const { return m_arrange; }
    LabeledSlider* spacingSlider() const { return m_spacing; }
    QComboBox* sizeCombo() const { return m_size; }
    BackgroundPicker* backgroundPicker() const { return m_background; }
    LabeledSlider* paddingSlider() const { return m_padding; }
    LabeledSlider* cornersSlider() const { return m_corners; }
    LabeledSlider* shadowSlider() const { return m_shadow; }
    QPushButton* resetButton() const { return m_reset; }

private:
    struct SelectionShown {
        enum class Kind { none, several, blur, step, annotation } kind = Kind::none;
        QUuid id;
        int number = 0;
        bool operator==(const SelectionShown&) const = default;
    };

    QWidget* addSection(const QString& title, QWidget* header = nullptr);
    LabeledSlider* addSlider(QWidget* section, const QString& title, double maximum,
        std::function<void(ScreenshotCanvas&, double)> write);
    void write(const std::function<void(ScreenshotCanvas&)>& change);
    void rearrange();
    SelectionShown selectionNow() const;
    void refreshSelection();
    void refreshRows();
    void followArrangement();

    ScreenshotInspectorHost m_host;
    QWidget* m_content;
    QVBoxLayout* m_column;
    std::vector<std::pair<QString, QWidget*>> m_sections;

    QWidget* m_selection = nullptr;
    SelectionShown m_selectionShown;
    QPointer<AnnotationSection> m_annotationSection;
    QPointer<AnnotationsSection> m_severalSection;
    QString m_selectionTitle;

    QWidget* m_images = nullptr;
    QPushButton* m_add = nullptr;
    QLabel* m_imagesHint = nullptr;
    QVBoxLayout* m_rowsColumn = nullptr;
    std::vector<ImageLayerRow*> m_rows;

    SegmentedPicker* m_arrange = nullptr;
    LabeledSlider* m_spacing = nullptr;
    QComboBox* m_size = nullptr;
    BackgroundPicker* m_background = nullptr;
    LabeledSlider* m_padding = nullptr;
    LabeledSlider* m_corners = nullptr;
    LabeledSlider* m_shadow = nullptr;
    QPushButton* m_reset = nullptr;

    // The arrangement and spacing the form last saw; none before its first showing.
    std::optional<std::pair<CanvasArrangement, double>> m_seenArrangement;
    bool m_refreshing = false;
};

} // namespace tavrin
