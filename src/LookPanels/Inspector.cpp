/*
 * Builds a scrolling column of look controls and keeps it in step with one ProjectDocument. The
 * build methods run once, from the constructor, and fill two maps, m_sections (title to section)
 * and m_rows (control to the widget that hides it); refresh looks both up, so it must run after
 * them. A control's signal goes to writeRender, which hands the document a changed copy of the
 * render settings, and the document's projectChanged brings the new values back through refresh.
 * "Remove All" and "Restore" change the edit instead, and two slots hold widgets made by the
 * host's hooks.
 */
#include "LookPanels/Inspector.h"

#include "LookPanels/AnchorGrid.h"
#include "LookPanels/AspectPicker.h"
#include "LookPanels/BackgroundPicker.h"
#include "LookPanels/ColorSwatches.h"
#include "LookPanels/SegmentedPicker.h"
#include "Controls/Icons.h"
#include "Controls/LabeledSlider.h"
#include "Controls/PanelWheel.h"
#include "Controls/Look.h"
#include "Project/ProjectDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavrin {

namespace {
using InspectorRules::AnnotationSlot;
using InspectorRules::CaptionsSlot;

// Pixels between the rows of one section; the gap between sections is the column's own spacing of
// 14.
constexpr int kSectionSpacing = 8;
// These titles serve as headings, as keys of m_sections and as the sections' object names, so
// changing one also changes what section() finds and shownSections() lists.
const QString kAnnotation = QStringLiteral("Annotation");
const QString kFrame = QStringLiteral("Frame");
const QString kCursor = QStringLiteral("Cursor");
const QString kSubtitles = QStringLiteral("Subtitles");
const QString kZoom = QStringLiteral("Auto-zoom");
const QString kImportedZoom = QStringLiteral("Auto-zoom and cursor");
const QString kBackground = QStringLiteral("Background");
const QString kCamera = QStringLiteral("Camera");
const QString kReset = QStringLiteral("Reset");

QLabel* captionLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(lookFont(11));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::current().secondaryText);
    label->setPalette(palette);
    // The pane has a fixed width and no horizontal scroll bar, so long text has to wrap to stay
    // readable.
    label->setWordWrap(true);
    return label;
}

// A caption over its control, 6 px apart, leading-aligned.
QWidget* captioned(const QString& caption, QWidget* control, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(captionLabel(caption, box));
    // The box becomes the control's parent and so its owner. Nothing is entered in m_rows here, so
    // refresh's show helper cannot be used on a captioned control.
    control->setParent(box);
    column->addWidget(control);
    return box;
}

// An "info.circle" notice in caption type.
QWidget* notice(const QString& text, QLabel** label, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* icon = new QLabel(box);
    icon->setPixmap(
        Icons::tinted(QStringLiteral("info.circle"), Palette::current().secondaryText, 12, box->devicePixelRatioF()));
    // Top alignment keeps the icon beside the first line when the text wraps, and the label's
    // stretch of 1 gives the text the remaining width.
    row->addWidget(icon, 0, Qt::AlignTop);
    *label = captionLabel(text, box);
    row->addWidget(*label, 1);
    return box;
}

// The cast is unchecked: pass only sections made by addSection, which installs a QVBoxLayout. The
// host's captions section also sits in m_sections, but its layout is the host's choice.
QVBoxLayout* sectionBody(QWidget* section)
{
    return static_cast<QVBoxLayout*>(section->layout());
}
} // namespace

// The order of the addSection and build calls is the order of the sections from top to bottom.
// Each section is parented to m_content, which has no parent of its own until setWidget hands it
// to the scroll area.
Inspector::Inspector(ProjectDocument* document, Hooks hooks, QWidget* parent)
    : QScrollArea(parent)
    , m_document(document)
    , m_hooks(std::move(hooks))
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
{
    setFixedWidth(kWidth);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // With 12 px on either side, 268 of the 292 px remain for the sections, less whatever a
    // vertical scroll bar takes.
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(14);

    // The slot starts empty at the top of the column; refreshAnnotationSlot fills it and decides
    // whether it shows.
    m_annotationSlot = addSection(kAnnotation);
    buildFrame();
    buildPointer();
    buildCaptions();
    buildZoom();
    // The folders come from m_hooks because the hooks parameter has already been moved from.
    m_background = new BackgroundPicker(m_hooks.wallpaperFolders, m_content);
    sectionBody(addSection(kBackground))->addWidget(m_background);
    connect(m_background, &BackgroundPicker::chosen, this,
        [this](const BackgroundStyle& style) { writeRender([&](RenderSettings& r) { r.background = style; }); });
    buildCamera();
    buildReset();
    // The stretch takes the spare height, so sections stay at the top when the column is shorter
    // than the pane. It is a layout item without a widget, which shownSections has to skip.
    m_column->addStretch(1);
    setWidget(m_content);

    connect(m_document, &ProjectDocument::projectChanged, this, &Inspector::refresh);
    // The signal only reports later changes, so the first values are loaded by hand. All controls
    // must exist by now, as refresh uses them without null checks.
    refresh();
    // The wheel scrolls the column past its sliders and pop-ups unless one has the focus.
    PanelWheel::install();
}

// Only the annotation slot depends on the selection, so the rest of the form is left alone. The
// two values are stored because refresh evaluates the slot again on each project change.
void Inspector::setSelection(int selectedCount, bool hasSelectedAnnotation)
{
    m_selectedCount = selectedCount;
    m_hasSelectedAnnotation = hasSelectedAnnotation;
    refreshAnnotationSlot();
}

QWidget* Inspector::section(const QString& title) const
{
    // isHidden() reports whether the section itself was hidden, whereas isVisible() would also be
    // false while the window is not on screen. Lookups therefore work before the editor is shown.
    const auto found = m_sections.find(title);
    if (found == m_sections.end() || found->second->isHidden())
        return nullptr;
    return found->second;
}

QStringList Inspector::shownSections() const
{
    QStringList titles;
    // The layout is walked because m_sections is sorted by title: there "Camera" comes before
    // "Frame", while in the column it comes after.
    for (int i = 0; i < m_column->count(); ++i) {
        QWidget* widget = m_column->itemAt(i)->widget();
        if (!widget || widget->isHidden())
            continue;
        for (const auto& [title, section] : m_sections) {
            if (section == widget)
                titles << title;
        }
    }
    return titles;
}

// Appends a section to the column and registers it under its title. A given header takes the place
// of the bold heading; the annotation slot and the reset buttons get neither. Titles must be
// unique, since a second section of the same title would replace the first in m_sections.
QWidget* Inspector::addSection(const QString& title, QWidget* header)
{
    auto* section = new QWidget(m_content);
    section->setObjectName(title);
    // A section keeps the height its rows ask for: a column taller than the pane scrolls, never squeezes them.
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* body = new QVBoxLayout(section);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(kSectionSpacing);
    if (header) {
        header->setParent(section);
        body->addWidget(header);
    } else if (title != kAnnotation && title != kReset) {
        auto* heading = new QLabel(title, section);
        heading->setFont(lookFont(13, QFont::Bold));
        body->addWidget(heading);
    }
    m_column->addWidget(section);
    m_sections[title] = section;
    return section;
}

// Puts the label at the left and the control at the right of a new row. The control may come
// without a parent, as the row takes it over.
QWidget* Inspector::addRow(QWidget* section, const QString& label, QWidget* control)
{
    auto* row = new QWidget(section);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, row));
    layout->addStretch(1);
    control->setParent(row);
    layout->addWidget(control);
    sectionBody(section)->addWidget(row);
    // Hiding a control through this entry hides the whole row, so its label does not stay behind.
    m_rows[control] = row;
    return row;
}

LabeledSlider* Inspector::addSlider(QWidget* section, const QString& title, double minimum, double maximum,
    std::function<void(RenderSettings&, double)> write)
{
    auto* slider = new LabeledSlider(title, minimum, maximum, section);
    slider->setObjectName(title);
    sectionBody(section)->addWidget(slider);
    // A slider carries its own title, so it is its own row.
    m_rows[slider] = slider;
    // The outer lambda copies write because the connection outlives this call. The inner one can
    // capture by reference, since writeRender runs it before returning.
    connect(slider, &LabeledSlider::valueChanged, this,
        [this, write](double value) { writeRender([&](RenderSettings& r) { write(r, value); }); });
    return slider;
}

QCheckBox* Inspector::addToggle(
    QWidget* section, const QString& title, std::function<void(RenderSettings&, bool)> write)
{
    auto* toggle = new QCheckBox(title, section);
    toggle->setObjectName(title);
    sectionBody(section)->addWidget(toggle);
    // The check box draws its own text and so is its own row, like a slider.
    m_rows[toggle] = toggle;
    // toggled also fires when code changes the state, which is why refresh blocks the box's
    // signals while it sets it.
    connect(toggle, &QCheckBox::toggled, this,
        [this, write](bool on) { writeRender([&](RenderSettings& r) { write(r, on); }); });
    return toggle;
}

// The items' order is part of the contract: write receives the bare index and must turn it into a
// value, and refresh has to make the reverse conversion.
QComboBox* Inspector::addPopUp(
    QWidget* section, const QString& label, const QStringList& items, std::function<void(RenderSettings&, int)> write)
{
    auto* popUp = new QComboBox;
    popUp->addItems(items);
    popUp->setObjectName(label);
    popUp->setAccessibleName(label);
    addRow(section, label, popUp);
    // activated comes only from the user's choice, not from setCurrentIndex, so loading a project
    // into the pop-up writes nothing back.
    connect(popUp, &QComboBox::activated, this,
        [this, write](int index) { writeRender([&](RenderSettings& r) { write(r, index); }); });
    return popUp;
}

// The counterpart of addPopUp for short lists: the same index contract, with the choices side by
// side as segments that carry text only.
SegmentedPicker* Inspector::addSegmented(
    QWidget* section, const QString& label, const QStringList& items, std::function<void(RenderSettings&, int)> write)
{
    std::vector<SegmentedPicker::Segment> segments;
    for (const QString& item : items)
        segments.push_back({ item, {} });
    auto* picker = new SegmentedPicker(segments);
    picker->setObjectName(label);
    picker->setAccessibleName(label);
    addRow(section, label, picker);
    connect(picker, &SegmentedPicker::chosen, this,
        [this, write](int index) { writeRender([&](RenderSettings& r) { write(r, index); }); });
    return picker;
}

void Inspector::buildFrame()
{
    QWidget* frame = addSection(kFrame);
    m_aspect = new AspectPicker;
    sectionBody(frame)->addWidget(captioned(QStringLiteral("Aspect"), m_aspect, frame));
    connect(m_aspect, &AspectPicker::chosen, this,
        [this](AspectPreset preset) { writeRender([&](RenderSettings& r) { r.aspect = preset; }); });
    m_padding
        = addSlider(frame, QStringLiteral("Padding"), 0, 0.18, [](RenderSettings& r, double v) { r.padding = v; });
    m_corners
        = addSlider(frame, QStringLiteral("Corners"), 0, 0.06, [](RenderSettings& r, double v) { r.cornerRadius = v; });
    m_shadow
        = addSlider(frame, QStringLiteral("Shadow"), 0, 0.8, [](RenderSettings& r, double v) { r.shadow.opacity = v; });
    // The toggle knows only on and off, so the shade is not remembered: a dark bar switched off
    // becomes none, and switched on again it becomes light.
    m_titleBarToggle = addToggle(frame, QStringLiteral("Window title bar"),
        [](RenderSettings& r, bool on) { r = InspectorRules::withTitleBar(r, on); });
    // Index 0 is light and 1 is dark; refresh uses the same mapping in reverse, so both places
    // must change together.
    m_titleBar = addSegmented(frame, QStringLiteral("Title bar"), { QStringLiteral("Light"), QStringLiteral("Dark") },
        [](RenderSettings& r, int index) { r.titleBar = index == 0 ? TitleBarStyle::light : TitleBarStyle::dark; });
}

void Inspector::buildPointer()
{
    // The header names the default size, which is fixed whatever size is chosen.
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel(kCursor, header);
    title->setFont(lookFont(13, QFont::Bold));
    row->addWidget(title);
    row->addStretch(1);
    // sizeText(2) gives "2×", so the caption reads "Default 2×".
    row->addWidget(captionLabel(QStringLiteral("Default ") + InspectorRules::sizeText(2), header));
    QWidget* pointer = addSection(kCursor, header);

    m_cursorToggle
        = addToggle(pointer, QStringLiteral("Show cursor"), [](RenderSettings& r, bool on) { r.cursor.enabled = on; });
    QStringList sizes;
    for (double size : CursorRenderSettings::sizeChoices)
        sizes << InspectorRules::sizeText(size);
    // The labels are made from sizeChoices in order, so a segment's index is also the index of its
    // size; at() throws if the two ever differ in length and the index runs past the end.
    m_cursorSize = addSegmented(pointer, QStringLiteral("Size"), sizes,
        [](RenderSettings& r, int index) { r.cursor.scale = CursorRenderSettings::sizeChoices.at(size_t(index)); });
    // The index is cast straight to CursorStyle and refresh casts back, so the labels must follow
    // the enumerators' values from 0.
    m_cursorStyle = addSegmented(pointer, QStringLiteral("Style"), { QStringLiteral("White"), QStringLiteral("Black") },
        [](RenderSettings& r, int index) { r.cursor.style = CursorStyle(index); });
    m_smoothing = addSlider(
        pointer, QStringLiteral("Smoothing"), 0, 1, [](RenderSettings& r, double v) { r.cursor.smoothing = v; });
    m_clicks = addToggle(
        pointer, QStringLiteral("Highlight clicks"), [](RenderSettings& r, bool on) { r.cursor.clickHighlight = on; });
}

void Inspector::buildCaptions()
{
    QWidget* captions = addSection(kSubtitles);
    m_subtitleColour = new ColorSwatches(captions);
    m_subtitleColour->setObjectName(QStringLiteral("Colour"));
    sectionBody(captions)->addWidget(m_subtitleColour);
    connect(m_subtitleColour, &ColorSwatches::colorChosen, this,
        [this](const OrvelColor& color) { writeRender([&](RenderSettings& r) { r.subtitles.color = color; }); });
    QStringList backdrops;
    for (const auto& choice : Annotation::backdropChoices)
        backdrops << QString::fromUtf8(choice.name);
    // The names were taken from backdropChoices in order, so the index leads back to the choice.
    // Its colour may be empty, which stores a subtitle look without a backdrop colour.
    m_subtitleBackdrop = addPopUp(captions, QStringLiteral("Backdrop"), backdrops, [](RenderSettings& r, int index) {
        r.subtitles.backdrop = Annotation::backdropChoices.at(size_t(index)).color;
    });
    m_subtitleSize = addSlider(
        captions, QStringLiteral("Size"), 0.025, 0.09, [](RenderSettings& r, double v) { r.subtitles.size = v; });
    auto* position = new AnchorGrid;
    m_subtitlePosition = position;
    position->setObjectName(QStringLiteral("Position"));
    sectionBody(captions)->addWidget(captioned(QStringLiteral("Position"), position, captions));
    connect(position, &AnchorGrid::anchorChosen, this,
        [this](TextAnchor anchor) { writeRender([&](RenderSettings& r) { r.subtitles.anchor = anchor; }); });

    auto* row = new QWidget(captions);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The text stays empty until refresh sets the count.
    m_subtitleCount = captionLabel(QString(), row);
    layout->addWidget(m_subtitleCount, 1);
    auto* removeAll = new QPushButton(QStringLiteral("Remove All"), row);
    removeAll->setObjectName(QStringLiteral("Remove All"));
    removeAll->setFont(lookFont(11));
    QPalette red = removeAll->palette();
    red.setColor(QPalette::ButtonText, Palette::current().red);
    removeAll->setPalette(red);
    layout->addWidget(removeAll);
    sectionBody(captions)->addWidget(row);
    // Captions are annotations with isSubtitle set, so this filters the edit's annotation list and
    // leaves the render settings, and with them the subtitle look, as they are.
    connect(removeAll, &QPushButton::clicked, this, [this] {
        m_document->changeEdits(QStringLiteral("Remove Subtitles"),
            [](EditState& edits) { edits.annotations = InspectorRules::withoutCaptions(edits.annotations); });
    });
}

// Makes two sections of which refresh shows exactly one: the notice for imported videos, or the
// zoom controls for the others.
void Inspector::buildZoom()
{
    QWidget* imported = addSection(kImportedZoom);
    QLabel* importedText = nullptr;
    sectionBody(imported)->addWidget(notice(
        QStringLiteral("An imported video has no cursor data, so there is nothing to zoom to and no cursor to redraw."),
        &importedText, imported));

    QWidget* zoom = addSection(kZoom);
    m_zoomToggle
        = addToggle(zoom, QStringLiteral("Follow the cursor"), [](RenderSettings& r, bool on) { r.zoom.enabled = on; });
    m_zoomStyle = addPopUp(zoom, QStringLiteral("Style"),
        { QStringLiteral("Subtle"), QStringLiteral("Standard"), QStringLiteral("Dramatic") },
        [](RenderSettings& r, int index) { r.zoom.style = ZoomStyle(index); });
    // The description is added without an entry in m_rows, so refresh sets its visibility
    // directly; the same goes for m_removedRow below.
    m_zoomDescription = captionLabel(QString(), zoom);
    sectionBody(zoom)->addWidget(m_zoomDescription);

    m_removedRow = new QWidget(zoom);
    auto* row = new QHBoxLayout(m_removedRow);
    row->setContentsMargins(0, 0, 0, 0);
    m_removedText = captionLabel(QString(), m_removedRow);
    row->addWidget(m_removedText, 1);
    auto* restore = new QPushButton(QStringLiteral("Restore"), m_removedRow);
    restore->setObjectName(QStringLiteral("Restore"));
    restore->setFont(lookFont(11));
    row->addWidget(restore);
    sectionBody(zoom)->addWidget(m_removedRow);
    // Clears the whole list, so all removed zooms come back at once.
    connect(restore, &QPushButton::clicked, this, [this] {
        m_document->changeEdits(QStringLiteral("Restore Zooms"), [](EditState& edits) { edits.removedZooms.clear(); });
    });

    QWidget* noClicks = notice(QStringLiteral("No clicks were captured, so zoom follows where you paused rather than "
                                              "where you clicked."),
        &m_noClicks, zoom);
    sectionBody(zoom)->addWidget(noClicks);
    // m_noClicks is only the text inside the notice. Mapping it to the surrounding box makes the
    // icon disappear along with it.
    m_rows[m_noClicks] = noClicks;
}

void Inspector::buildCamera()
{
    QWidget* camera = addSection(kCamera);
    m_cameraToggle
        = addToggle(camera, QStringLiteral("Show camera"), [](RenderSettings& r, bool on) { r.camera.enabled = on; });
    // Shape and corner are cast from the index, as the cursor style is, so reordering these labels
    // would store the wrong enumerator.
    m_cameraShape = addPopUp(camera, QStringLiteral("Shape"), { QStringLiteral("Circle"), QStringLiteral("Rounded") },
        [](RenderSettings& r, int index) { r.camera.shape = CameraShape(index); });
    m_cameraCorner = addPopUp(camera, QStringLiteral("Corner"),
        { QStringLiteral("Bottom left"), QStringLiteral("Bottom right"), QStringLiteral("Top left"),
            QStringLiteral("Top right") },
        [](RenderSettings& r, int index) { r.camera.corner = CameraCorner(index); });
    m_cameraSize
        = addSlider(camera, QStringLiteral("Size"), 0.1, 0.45, [](RenderSettings& r, double v) { r.camera.size = v; });
    m_mirror = addToggle(camera, QStringLiteral("Mirror"), [](RenderSettings& r, bool on) { r.camera.mirrored = on; });
}

void Inspector::buildReset()
{
    QWidget* reset = addSection(kReset);
    auto* defaults = new QPushButton(QStringLiteral("Reset to defaults"), reset);
    defaults->setObjectName(defaults->text());
    auto* plain = new QPushButton(QStringLiteral("No background or padding"), reset);
    plain->setObjectName(plain->text());
    sectionBody(reset)->addWidget(defaults);
    sectionBody(reset)->addWidget(plain);
    // Replaces the settings of every section, including zoom, subtitles and camera, whereas the
    // button below clears only the background and frame fields and keeps the rest.
    connect(defaults, &QPushButton::clicked, this,
        [this] { writeRender([](RenderSettings& r) { r = RenderSettings::defaultSettings(); }); });
    connect(plain, &QPushButton::clicked, this,
        [this] { writeRender([](RenderSettings& r) { r = InspectorRules::withoutBackgroundOrPadding(r); }); });
}

// The single way from a control to the render settings. The change is made on a copy, so the
// document sees it only as one complete replacement through setRender, with all other fields as
// they were.
void Inspector::writeRender(const std::function<void(RenderSettings&)>& change)
{
    RenderSettings render = m_document->project().render;
    change(render);
    m_document->setRender(render);
}

// Loads every control from the project and then decides what shows. Values are set on hidden
// controls too, so a row is already current when it appears.
void Inspector::refresh()
{
    const RecordingProject& project = m_document->project();
    const RenderSettings& render = project.render;
    const InspectorRules::Rows rows
        = InspectorRules::Rows::of(render, project.metadata, project.edits.removedZooms.size());
    // at() throws for a control that was never registered, so a new control needs its m_rows entry
    // before it can be shown or hidden here.
    const auto show = [this](QWidget* control, bool shown) { m_rows.at(control)->setVisible(shown); };
    // Without the blocker, setChecked would emit toggled and write during a refresh. Loading a
    // dark title bar into an unchecked box would then run withTitleBar(r, true) and turn the bar
    // light.
    const auto check = [](QCheckBox* box, bool on) {
        const QSignalBlocker blocker(box);
        box->setChecked(on);
    };
    // An index of -1, which backdropChoiceIndex can return, leaves the pop-up with nothing
    // selected.
    const auto choose = [](QComboBox* box, int index) {
        const QSignalBlocker blocker(box);
        box->setCurrentIndex(index);
    };

    m_aspect->setOriginalRatio(InspectorRules::originalRatio(project.metadata.pixelSize));
    m_aspect->setAspect(render.aspect);
    m_padding->setValue(render.padding);
    m_corners->setValue(render.cornerRadius);
    m_shadow->setValue(render.shadow.opacity);
    check(m_titleBarToggle, render.titleBar != TitleBarStyle::none);
    m_titleBar->setCurrent(render.titleBar == TitleBarStyle::dark ? 1 : 0);
    show(m_titleBar, rows.titleBarPicker);

    m_sections.at(kCursor)->setVisible(rows.pointer);
    check(m_cursorToggle, render.cursor.enabled);
    const auto& sizes = CursorRenderSettings::sizeChoices;
    // The comparison is exact, which holds for sizes picked here because they are copied from the
    // same table. Any other scale gives -1 instead of the nearest size.
    const auto size = std::find(sizes.begin(), sizes.end(), render.cursor.scale);
    m_cursorSize->setCurrent(size == sizes.end() ? -1 : int(size - sizes.begin()));
    m_cursorStyle->setCurrent(int(render.cursor.style));
    m_smoothing->setValue(render.cursor.smoothing);
    check(m_clicks, render.cursor.clickHighlight);
    // The "Show cursor" toggle is not in this list: it has to stay on show so that the cursor can
    // be switched on again.
    for (QWidget* control : { static_cast<QWidget*>(m_cursorSize), static_cast<QWidget*>(m_cursorStyle),
             static_cast<QWidget*>(m_smoothing), static_cast<QWidget*>(m_clicks) })
        show(control, rows.cursorControls);

    const int captions = InspectorRules::captionCount(project.edits.annotations);
    m_subtitleColour->setColor(render.subtitles.color);
    choose(m_subtitleBackdrop, InspectorRules::backdropChoiceIndex(render.subtitles.backdrop));
    m_subtitleSize->setValue(render.subtitles.size);
    m_subtitlePosition->setAnchor(render.subtitles.anchor);
    m_subtitleCount->setText(InspectorRules::subtitleCountText(captions));
    refreshCaptionsSlot(captions);

    // These two take opposite values of the same flag, so one zoom section is always shown and
    // never both.
    m_sections.at(kImportedZoom)->setVisible(rows.importedZoomNotice);
    m_sections.at(kZoom)->setVisible(!rows.importedZoomNotice);
    check(m_zoomToggle, render.zoom.enabled);
    choose(m_zoomStyle, int(render.zoom.style));
    m_zoomDescription->setText(InspectorRules::zoomStyleDescription(render.zoom.style));
    show(m_zoomStyle, rows.zoomControls);
    m_zoomDescription->setVisible(rows.zoomControls);
    m_removedText->setText(InspectorRules::removedZoomsText(project.edits.removedZooms.size()));
    m_removedRow->setVisible(rows.removedZoomsRow);
    show(m_noClicks, rows.noClicksNotice);

    m_background->setBackground(render.background);

    // Without a camera in the recording the whole section goes; with one, switching it off hides
    // only the rows below its toggle.
    m_sections.at(kCamera)->setVisible(rows.camera);
    check(m_cameraToggle, render.camera.enabled);
    choose(m_cameraShape, int(render.camera.shape));
    choose(m_cameraCorner, int(render.camera.corner));
    m_cameraSize->setValue(render.camera.size);
    check(m_mirror, render.camera.mirrored);
    for (QWidget* control : { static_cast<QWidget*>(m_cameraShape), static_cast<QWidget*>(m_cameraCorner),
             static_cast<QWidget*>(m_cameraSize), static_cast<QWidget*>(m_mirror) })
        show(control, rows.cameraControls);

    refreshAnnotationSlot();
}

// Makes the slot match the kind of selection. m_annotationSlotKind starts empty, so the first call
// always counts as a change.
void Inspector::refreshAnnotationSlot()
{
    const AnnotationSlot slot = InspectorRules::annotationSlot(m_selectedCount, m_hasSelectedAnnotation);
    // The host is asked only when the kind changes. Going from two selected annotations to three
    // stays "multiple" and keeps the same widgets, as does any project change, so controls in use
    // are not destroyed.
    if (slot != m_annotationSlotKind) {
        m_annotationSlotKind = slot;
        QVBoxLayout* body = sectionBody(m_annotationSlot);
        // takeAt passes the item to the caller, and a layout item does not own its widget, so both
        // must be deleted.
        while (QLayoutItem* item = body->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        QWidget* section = slot != AnnotationSlot::none && m_hooks.annotationSection
            ? m_hooks.annotationSection(slot, m_annotationSlot)
            : nullptr;
        if (section)
            body->addWidget(section);
    }
    // The slot is empty when nothing is selected or the host gave no section. It is then hidden,
    // as an empty visible widget would still cost the column's 14 px gap.
    m_annotationSlot->setVisible(sectionBody(m_annotationSlot)->count() > 0);
}

// Chooses between the host's captions section and the built-in "Subtitles" section, so that the
// two are not shown together.
void Inspector::refreshCaptionsSlot(int captionCount)
{
    // The host's section is asked for until it gives one: until then the editor cannot make captions.
    if (!m_captionsSlot && m_hooks.captionsSection) {
        m_captionsSlot = m_hooks.captionsSection(m_content);
        if (m_captionsSlot) {
            // The section goes directly above "Subtitles", and its entry in m_sections lets
            // section() and shownSections() find it as "Captions".
            m_column->insertWidget(m_column->indexOf(m_sections.at(kSubtitles)), m_captionsSlot);
            m_sections[QStringLiteral("Captions")] = m_captionsSlot;
        }
    }
    // With a host section "Subtitles" is hidden whatever the count. Without one, three captions
    // give restyle and show it, and none hide it.
    const CaptionsSlot slot = InspectorRules::captionsSlot(m_captionsSlot != nullptr, captionCount);
    m_sections.at(kSubtitles)->setVisible(slot == CaptionsSlot::restyle);
}

} // namespace tavrin
