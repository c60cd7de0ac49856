#pragma once

#include "LookPanels/InspectorRules.h"

#include <QPointer>
#include <QScrollArea>
#include <QStringList>

#include <functional>
#include <map>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavrin {

class AnchorGrid;
class AspectPicker;
class BackgroundPicker;
class ColorSwatches;
class LabeledSlider;
class ProjectDocument;
class SegmentedPicker;

// The editor's right-hand column: a scrollable form 292 px wide whose sections show the selected annotation's
// controls, then the project's look (frame, pointer, captions, automatic zoom, background, camera) and two
// buttons that reset the look. It keeps no state of its own: each change of the document's project shows again
// what InspectorRules decide, and every control writes one field at once.
//
// Look changes replace the render settings (ProjectDocument::setRender), outside the undo history. "Restore"
// (removed zooms) and "Remove All" (captions) change the edit, so each is one undo step ("Restore Zooms",
// "Remove Subtitles"). Applying the look to the preview and carrying it into the preferences is the host's
// (LookCarryOver). Main thread only; the document must outlive the inspector.
class Inspector : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kWidth = 292;

    // What the host gives besides the document. A section factory returns a new widget parented to `parent`,
    // or nullptr when it has no section to show.
    struct Hooks {
        QStringList wallpaperFolders; // where the background picker looks for the desktop's wallpapers
        // The captions section, made while the editor can make captions (project, generator and an installed
        // speech model) and nullptr otherwise; it is asked again on each change of the project until it gives a
        // section. Until then the slot restyles and removes existing captions.
        std::function<QWidget*(QWidget* parent)> captionsSection;
        // The annotation sections of the selection.
        std::function<QWidget*(InspectorRules::AnnotationSlot slot, QWidget* parent)> annotationSection;
    };

    Inspector(ProjectDocument* document, Hooks hooks, QWidget* parent = nullptr);

    // The timeline's selection: how many annotations, and whether exactly one is named.
    void setSelection(int selectedCount, bool hasSelectedAnnotation);

    // The section of that title ("Frame", "Cursor", "Auto-zoom", "Auto-zoom and cursor", "Subtitles",
    // "Background", "Camera", "Reset"), or nullptr when it is not shown; the annotation slot is "Annotation", the
    // captions section the host gave "Captions".
    QWidget* section(const QString& title) const;
    // The shown sections' titles, top to bottom.
    QStringList shownSections() const;
    AspectPicker* aspectPicker() const { return m_aspect; }
    BackgroundPicker* backgroundPicker() const { return m_background; }
    QWidget* content() const { return m_content; }

private:
    QWidget* addSection(const QString& title, QWidget* header = nullptr);
    QWidget* addRow(QWidget* section, const QString& label, QWidget* control);
    LabeledSlider* addSlider(QWidget* section, const QString& title, double minimum, double maximum,
        std::function<void(RenderSettings&, double)> write);
    QCheckBox* addToggle(QWidget* section, const QString& title, std::function<void(RenderSettings&, bool)> write);
    QComboBox* addPopUp(QWidget* section, const QString& label, const QStringList& items,
        std::function<void(RenderSettings&, int)> write);
    SegmentedPicker* addSegmented(QWidget* section, const QString& label, const QStringList& items,
        std::function<void(RenderSettings&, int)> write);
    QLabel* addNotice(QWidget* section, const QString& text);
    void buildFrame();
    void buildPointer();
    void buildCaptions();
    void buildZoom();
    void buildCamera();
    void buildReset();
    void writeRender(const std::function<void(RenderSettings&)>& change);
    void refresh();
    void refreshAnnotationSlot();
    void refreshCaptionsSlot(int captionCount);

    ProjectDocument* m_document;
    Hooks m_hooks;
    int m_selectedCount = 0;
    bool m_hasSelectedAnnotation = false;

    QWidget* m_content;
    QVBoxLayout* m_column;
    std::map<QString, QWidget*> m_sections;
    std::map<QWidget*, QWidget*> m_rows; // a control -> the row that shows it

    QWidget* m_annotationSlot = nullptr;
    std::optional<InspectorRules::AnnotationSlot> m_annotationSlotKind;
    QWidget* m_captionsSlot = nullptr; // the generator's section, made once
    AspectPicker* m_aspect = nullptr;
    LabeledSlider* m_padding = nullptr;
    LabeledSlider* m_corners = nullptr;
    LabeledSlider* m_shadow = nullptr;
    QCheckBox* m_titleBarToggle = nullptr;
    SegmentedPicker* m_titleBar = nullptr;
    QCheckBox* m_cursorToggle = nullptr;
    SegmentedPicker* m_cursorSize = nullptr;
    SegmentedPicker* m_cursorStyle = nullptr;
    LabeledSlider* m_smoothing = nullptr;
    QCheckBox* m_clicks = nullptr;
    ColorSwatches* m_subtitleColour = nullptr;
    QComboBox* m_subtitleBackdrop = nullptr;
    LabeledSlider* m_subtitleSize = nullptr;
    AnchorGrid* m_subtitlePosition = nullptr;
    QLabel* m_subtitleCount = nullptr;
    QCheckBox* m_zoomToggle = nullptr;
    QComboBox* m_zoomStyle = nullptr;
    QLabel* m_zoomDescription = nullptr;
    QWidget* m_removedRow = nullptr;
    QLabel* m_removedText = nullptr;
    QLabel* m_noClicks = nullptr;
    BackgroundPicker* m_background = nullptr;
    QCheckBox* m_cameraToggle = nullptr;
    QComboBox* m_cameraShape = nullptr;
    QComboBox* m_cameraCorner = nullptr;
    LabeledSlider* m_cameraSize = nullptr;
    QCheckBox* m_mirror = nullptr;
};

} // namespace tavrin
