/*
 * Shows the open canvas's settings in a scrolling column and writes changes back through the
 * host's callbacks. A control's change goes through write, which copies the canvas, alters the
 * copy, assigns it and calls refresh; refresh then sets the controls from the canvas as it now is.
 * refresh also runs when something outside changes the canvas or the selection, and it arranges
 * the images again if the arrangement or spacing differs from what it saw last. The selection's
 * section and the image rows are rebuilt only when what they show has changed, and replaced
 * widgets are deleted later because one of them may be handling the current click.
 */
#include "ScreenshotWindow/ScreenshotInspector.h"

#include "Controls/Icons.h"
#include "Controls/LabeledSlider.h"
#include "Controls/Look.h"
#include "Controls/PanelWheel.h"
#include "LookPanels/AnnotationSection.h"
#include "LookPanels/BackgroundPicker.h"
#include "LookPanels/SectionNote.h"
#include "LookPanels/SegmentedPicker.h"
#include "ScreenshotWindow/ImageLayerRow.h"
#include "Screenshots/ThumbnailCache.h"

#include <QComboBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrin {

namespace {

constexpr int kSectionSpacing = 8;

// The position in this table is also the segment's index in the picker: the constructor fills the
// picker from it, a choice is looked up in it, and refresh searches it for the canvas's value.
// Reordering or adding entries here is therefore enough to change the picker.
const std::pair<const char*, CanvasArrangement> kArrangements[] = {
    { "Free", CanvasArrangement::free },
    { "Row", CanvasArrangement::row },
    { "Column", CanvasArrangement::column },
    { "Grid", CanvasArrangement::grid },
};

// Used by position like kArrangements, here for the entries of the size box.
const std::pair<const char*, CanvasSizePreset> kSizes[] = {
    { "Fit to images", CanvasSizePreset::fit },
    { "16:9", CanvasSizePreset::wide },
    { "4:3", CanvasSizePreset::classic },
    { "1:1", CanvasSizePreset::square },
    { "9:16", CanvasSizePreset::vertical },
    { "4:5", CanvasSizePreset::portrait },
};

QLabel* heading(const QString& title, QWidget* parent)
{
    auto* label = new QLabel(title, parent);
    label->setFont(lookFont(13, QFont::Bold));
    return label;
}

QPushButton* destructiveButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, Palette::current().red);
    button->setPalette(palette);
    return button;
}

// What a row shows of its picture; a change of anything else (its frame while it is dragged) keeps the rows.
bool sameRow(const CanvasImage& a, const CanvasImage& b)
{
    return a.id == b.id && a.name == b.name && a.asset == b.asset && exactlyEqual(a.pixelSize, b.pixelSize)
        && a.source == b.source && exactlyEqual(a.crop, b.crop) && a.isHidden == b.isHidden;
}

} // namespace

// Members are initialised in the order the class declares them, so m_content has to be declared
// before m_column, which is built on it. The host's canvas and setCanvas are called without a
// check and the canvas is read before this constructor ends, so a host must come with both set.
ScreenshotInspector::ScreenshotInspector(ScreenshotInspectorHost host, QWidget* parent)
    : QScrollArea(parent)
    , m_host(std::move(host))
    , m_content(new QWidget)
    , m_column(new QVBoxLayout(m_content))
{
    setFixedWidth(kWidth);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    m_column->setContentsMargins(12, 12, 12, 12);
    m_column->setSpacing(14);
    // The wheel scrolls the column past its sliders and pop-ups unless one has the focus.
    PanelWheel::install();

    // The selection's section: filled by refreshSelection with what is selected.
    m_selection = new QWidget(m_content);
    m_selection->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* selectionBody = new QVBoxLayout(m_selection);
    selectionBody->setContentsMargins(0, 0, 0, 0);
    m_column->addWidget(m_selection);
    m_selection->hide();

    // Images: the header with its Add button, the hint of an empty canvas, the rows.
    auto* imagesHeader = new QWidget;
    auto* headerRow = new QHBoxLayout(imagesHeader);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(heading(QStringLiteral("Images"), imagesHeader));
    headerRow->addStretch(1);
    m_add = new QPushButton(QStringLiteral("Add"), imagesHeader);
    m_add->setFlat(true);
    m_add->setIcon(QIcon(Icons::tinted(QStringLiteral("plus"), Palette::current().text, 12, devicePixelRatioF())));
    m_add->setToolTip(QStringLiteral("Add images from files"));
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (m_host.addImages)
            m_host.addImages();
    });
    headerRow->addWidget(m_add);
    m_images = addSection(QStringLiteral("Images"), imagesHeader);
    m_imagesHint = sectionNote(QStringLiteral("Paste, drop or pick images to put them on the canvas."), m_images);
    m_images->layout()->addWidget(m_imagesHint);
    auto* rows = new QWidget(m_images);
    m_rowsColumn = new QVBoxLayout(rows);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(2);
    m_images->layout()->addWidget(rows);

    // Arrange: the arrangement, its spacing and the canvas size.
    QWidget* arrange = addSection(QStringLiteral("Arrange"));
    std::vector<SegmentedPicker::Segment> segments;
    for (const auto& [title, arrangement] : kArrangements)
        segments.push_back({ QString::fromUtf8(title), {} });
    m_arrange = new SegmentedPicker(segments, arrange);
    m_arrange->setAccessibleName(QStringLiteral("Arrange"));
    arrange->layout()->addWidget(m_arrange);
    // Only the arrangement is written here. The images are moved by the refresh at the end of
    // write, where followArrangement notices the new value.
    connect(m_arrange, &SegmentedPicker::chosen, this, [this](int index) {
        write([&](ScreenshotCanvas& canvas) { canvas.arrangement = kArrangements[index].second; });
    });
    m_spacing = addSlider(arrange, QStringLiteral("Spacing"), kMaxSpacing,
        [](ScreenshotCanvas& canvas, double value) { canvas.spacing = value; });
    auto* sizeRow = new QWidget(arrange);
    auto* sizeLayout = new QHBoxLayout(sizeRow);
    sizeLayout->setContentsMargins(0, 0, 0, 0);
    sizeLayout->addWidget(new QLabel(QStringLiteral("Canvas size"), sizeRow));
    sizeLayout->addStretch(1);
    m_size = new QComboBox(sizeRow);
    for (const auto& [title, preset] : kSizes)
        m_size->addItem(QString::fromUtf8(title));
    sizeLayout->addWidget(m_size);
    arrange->layout()->addWidget(sizeRow);
    // QComboBox emits activated for a user's choice and not for setCurrentIndex, so refresh can
    // set the index without causing a write.
    connect(m_size, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < int(std::size(kSizes)))
            write([&](ScreenshotCanvas& canvas) { canvas.sizePreset = kSizes[index].second; });
    });

    QWidget* background = addSection(QStringLiteral("Background"));
    // Read from m_host, because the parameter host was moved from in the initialiser list.
    m_background = new BackgroundPicker(m_host.wallpaperFolders, background);
    background->layout()->addWidget(m_background);
    connect(m_background, &BackgroundPicker::chosen, this, [this](const BackgroundStyle& style) {
        write([&](ScreenshotCanvas& canvas) { canvas.render.background = style; });
    });

    QWidget* frame = addSection(QStringLiteral("Frame"));
    m_padding = addSlider(frame, QStringLiteral("Padding"), 0.18,
        [](ScreenshotCanvas& canvas, double value) { canvas.render.padding = value; });
    m_corners = addSlider(frame, QStringLiteral("Corners"), 0.06,
        [](ScreenshotCanvas& canvas, double value) { canvas.render.cornerRadius = value; });
    m_shadow = addSlider(frame, QStringLiteral("Shadow"), 0.8,
        [](ScreenshotCanvas& canvas, double value) { canvas.render.shadow.opacity = value; });

    auto* resetSection = new QWidget(m_content);
    auto* resetRow = new QHBoxLayout(resetSection);
    resetRow->setContentsMargins(0, 0, 0, 0);
    m_reset = new QPushButton(QStringLiteral("No background or padding"), resetSection);
    resetRow->addWidget(m_reset);
    resetRow->addStretch(1);
    m_column->addWidget(resetSection);
    connect(m_reset, &QPushButton::clicked, this, &ScreenshotInspector::resetLook);

    // The stretch takes the height left over when the column is shorter than the pane, which keeps
    // the sections together at the top.
    m_column->addStretch(1);
    setWidget(m_content);
    // Comes last because it touches the controls built above; called earlier it would use pointers
    // not yet set.
    refresh();
}

ScreenshotInspector::~ScreenshotInspector() = default;

// Sections appear in the order of the calls. A given header is put into the section in place of
// the plain heading, while the title still serves as the object name and as the entry that
// sectionTitles returns.
QWidget* ScreenshotInspector::addSection(const QString& title, QWidget* header)
{
    auto* section = new QWidget(m_content);
    section->setObjectName(title);
    // A section keeps the height its rows ask for: a column taller than the pane scrolls, never squeezes them.
    section->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* body = new QVBoxLayout(section);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(kSectionSpacing);
    if (header)
        header->setParent(section);
    body->addWidget(header ? header : heading(title, section));
    m_column->addWidget(section);
    m_sections.emplace_back(title, section);
    return section;
}

// The change function is moved into the connection and lives as long as that does. Each value the
// slider reports becomes one canvas assignment, so a drag can make many. The range always starts
// at 0, and maximum is in the unit of the canvas field that change sets.
LabeledSlider* ScreenshotInspector::addSlider(
    QWidget* section, const QString& title, double maximum, std::function<void(ScreenshotCanvas&, double)> change)
{
    auto* slider = new LabeledSlider(title, 0, maximum, section);
    section->layout()->addWidget(slider);
    connect(slider, &LabeledSlider::valueChanged, this,
        [this, change = std::move(change)](double value) { write([&](ScreenshotCanvas& c) { change(c, value); }); });
    return slider;
}

// The change works on a copy, so the host sees one assignment with the finished result however
// many fields were altered. References or iterators into the host's canvas taken before this call
// must not be used after it, since the assignment may replace what they point to.
void ScreenshotInspector::write(const std::function<void(ScreenshotCanvas&)>& change)
{
    ScreenshotCanvas canvas = m_host.canvas();
    change(canvas);
    m_host.setCanvas(canvas);
    refresh();
}

// Needed after an image is hidden, shown or reordered: followArrangement reacts to the arrangement
// and spacing alone and would leave the other images where they were.
void ScreenshotInspector::rearrange()
{
    write([](ScreenshotCanvas& canvas) { canvas.applyArrangement(); });
}

// An unknown id changes nothing. Otherwise this makes two assignments, the flag first and then the
// arrangement, so the images are laid out with the new visibility already in place.
void ScreenshotInspector::toggleVisibility(const QUuid& id)
{
    const std::vector<CanvasImage>& images = m_host.canvas().images;
    const auto found = std::find_if(images.begin(), images.end(), [&](const CanvasImage& i) { return i.id == id; });
    if (found == images.end())
        return;
    // The new state is worked out before the write, while found still points into the current
    // canvas.
    const bool hidden = !found->isHidden;
    write([&](ScreenshotCanvas& canvas) {
        for (CanvasImage& image : canvas.images) {
            if (image.id == id) {
                image.isHidden = hidden;
                break;
            }
        }
    });
    // A picture just hidden does not stay selected. Showing one again leaves the selection as it
    // is.
    if (hidden && m_host.selectedImage() == id)
        m_host.setSelectedImage(std::nullopt);
    rearrange();
}

// The order of the images is their drawing order, with the last on top. With images A, B, C,
// moving A to the front gives B, C, A, and the list, which runs the other way, then shows A first.
// An unknown id changes nothing.
void ScreenshotInspector::move(const QUuid& id, bool toFront)
{
    const std::vector<CanvasImage>& images = m_host.canvas().images;
    const auto found = std::find_if(images.begin(), images.end(), [&](const CanvasImage& i) { return i.id == id; });
    if (found == images.end())
        return;
    // A full copy is kept because the next write takes the picture out of the canvas, and the one
    // after puts this copy back at its new end.
    const CanvasImage moved = *found;
    write([&](ScreenshotCanvas& canvas) {
        std::erase_if(canvas.images, [&](const CanvasImage& image) { return image.id == id; });
    });
    write([&](ScreenshotCanvas& canvas) {
        if (toFront)
            canvas.images.push_back(moved);
        else
            canvas.images.insert(canvas.images.begin(), moved);
    });
    rearrange();
}

// Clears the look in four assignments and leaves the arrangement, spacing and canvas size alone.
// The shadow's radius and offset are cleared along with its opacity, although the Shadow slider
// writes the opacity only.
void ScreenshotInspector::resetLook()
{
    write([](ScreenshotCanvas& canvas) { canvas.render.background = BackgroundStyle { BackgroundStyle::None {} }; });
    write([](ScreenshotCanvas& canvas) { canvas.render.padding = 0; });
    write([](ScreenshotCanvas& canvas) { canvas.render.cornerRadius = 0; });
    write([](ScreenshotCanvas& canvas) {
        canvas.render.shadow.opacity = 0;
        canvas.render.shadow.radius = 0;
        canvas.render.shadow.offsetY = 0;
    });
}

void ScreenshotInspector::refresh()
{
    // Assigning a canvas from inside a refresh can signal back to this method; the flag turns such
    // nested calls into nothing. The early return must stay ahead of the line that sets the flag,
    // and the flag must be cleared at the end or later refreshes would be ignored.
    if (m_refreshing)
        return;
    m_refreshing = true;
    // Runs before the canvas is read below, as it may assign a newly arranged one that the
    // controls should show.
    followArrangement();
    const ScreenshotCanvas& canvas = m_host.canvas();
    for (int index = 0; index < int(std::size(kArrangements)); ++index) {
        if (kArrangements[index].second == canvas.arrangement)
            m_arrange->setCurrent(index);
    }
    m_spacing->setValue(canvas.spacing);
    // Spacing can be changed only while an arrangement other than free places the images.
    m_spacing->setEnabled(canvas.arrangement != CanvasArrangement::free);
    for (int index = 0; index < int(std::size(kSizes)); ++index) {
        if (kSizes[index].second == canvas.sizePreset) {
            const QSignalBlocker quiet(m_size);
            m_size->setCurrentIndex(index);
        }
    }
    m_background->setBackground(canvas.render.background);
    m_padding->setValue(canvas.render.padding);
    m_corners->setValue(canvas.render.cornerRadius);
    m_shadow->setValue(canvas.render.shadow.opacity);
    refreshSelection();
    refreshRows();
    m_refreshing = false;
}

void ScreenshotInspector::followArrangement()
{
    const ScreenshotCanvas& canvas = m_host.canvas();
    const std::pair<CanvasArrangement, double> now { canvas.arrangement, canvas.spacing };
    // The first call has nothing to compare with, so it just records the values, and a canvas
    // shown for the first time keeps its image positions. After that a change of either value
    // counts: row with spacing 0.02 becoming row with 0.03 arranges the images again.
    const bool changed = m_seenArrangement && *m_seenArrangement != now;
    // Recorded before the canvas is assigned, so a later look at the same arrangement and spacing
    // finds no change and does not arrange again.
    m_seenArrangement = now;
    if (!changed)
        return;
    // Arranged again whatever made the change; the write comes back here with nothing changed.
    ScreenshotCanvas arranged = canvas;
    arranged.applyArrangement();
    m_host.setCanvas(arranged);
}

// Two or more selected annotations are told by their count alone. With fewer, selectedAnnotation
// decides, so a selected id that is no longer on the canvas gives an empty result. The number
// field means the count for several and the badge's number for a step; for the other kinds it is
// 0.
ScreenshotInspector::SelectionShown ScreenshotInspector::selectionNow() const
{
    const int count = m_host.selectedCount ? m_host.selectedCount() : 0;
    if (count >= 2)
        return { SelectionShown::Kind::several, {}, count };
    const std::optional<Annotation> annotation
        = m_host.selectedAnnotation ? m_host.selectedAnnotation() : std::nullopt;
    if (!annotation)
        return {};
    const ScreenshotCanvas& canvas = m_host.canvas();
    // A blur region first: an id that is also a step shows the blur section.
    if (canvas.blurRegions.contains(annotation->id))
        return { SelectionShown::Kind::blur, annotation->id, 0 };
    if (const auto step = canvas.steps.find(annotation->id); step != canvas.steps.end())
        return { SelectionShown::Kind::step, annotation->id, step->second };
    return { SelectionShown::Kind::annotation, annotation->id, 0 };
}

void ScreenshotInspector::refreshSelection()
{
    const SelectionShown now = selectionNow();
    // The same selection keeps its widgets, so a control in use is not replaced in the middle of
    // an edit. The annotation section still refreshes, since the annotation's values may have
    // changed under the same id.
    if (now == m_selectionShown) {
        if (m_annotationSection)
            m_annotationSection->refresh();
        return;
    }
    m_selectionShown = now;
    auto* body = static_cast<QVBoxLayout*>(m_selection->layout());
    // takeAt hands the layout item to the caller, which must delete it; that does not delete the
    // widget inside. The widget is hidden at once and deleted later, because its Remove button may
    // be what started this change.
    while (QLayoutItem* item = body->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    // Cleared with the old widgets, which are on their way out: sectionTitles and the early return
    // above test these pointers to tell which section is shown.
    m_annotationSection = nullptr;
    m_severalSection = nullptr;
    m_selectionTitle.clear();

    const QUuid id = now.id;
    // Blur regions and steps share this form of title, note and button. The click handler keeps
    // its own copy of the id, because it runs long after this method has returned.
    const auto removal = [this, id](const QString& title, const QString& note, const QString& button) {
        auto* section = new QWidget(m_selection);
        auto* column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(kSectionSpacing);
        column->addWidget(heading(title, section));
        column->addWidget(sectionNote(note, section));
        QPushButton* remove = destructiveButton(button, section);
        column->addWidget(remove, 0, Qt::AlignLeft);
        connect(remove, &QPushButton::clicked, this, [this, id] {
            if (m_host.removeAnnotation)
                m_host.removeAnnotation(id);
        });
        m_selectionTitle = title;
        return section;
    };
    switch (now.kind) {
    case SelectionShown::Kind::none:
        break;
    case SelectionShown::Kind::several:
        m_severalSection = new AnnotationsSection(now.number, [this] {
            if (m_host.deleteSelection)
                m_host.deleteSelection();
        }, m_selection);
        body->addWidget(m_severalSection);
        break;
    case SelectionShown::Kind::blur:
        body->addWidget(removal(QStringLiteral("Blur"),
            QStringLiteral("Drag the blurred area on the canvas to move or resize it. Blur covers the images under "
                           "it, so nothing behind it can be read."),
            QStringLiteral("Remove Blur")));
        break;
    case SelectionShown::Kind::step:
        body->addWidget(removal(QStringLiteral("Step ") + QString::number(now.number),
            QStringLiteral("Drag the badge to move it, or a corner to resize it."), QStringLiteral("Remove Step")));
        break;
    case SelectionShown::Kind::annotation: {
        // The counter is shared with the binding's last function so that it outlives this block;
        // successive calls give 1, 2, 3 and so on. The write above ignores the text and the number
        // passed to it and forwards the annotation alone.
        auto gesture = std::make_shared<quint64>(0);
        AnnotationBinding binding { m_host.selectedAnnotation,
            [this](const Annotation& changed, const QString&, quint64) {
                if (m_host.setSelectedAnnotation)
                    m_host.setSelectedAnnotation(changed);
            },
            [gesture] { return ++*gesture; } };
        m_annotationSection = new AnnotationSection(std::move(binding), false, true, m_selection);
        body->addWidget(m_annotationSection);
        break;
    }
    }
    m_selection->setVisible(now.kind != SelectionShown::Kind::none);
}

// Compares the wanted rows with the present ones and either keeps them all or rebuilds them all.
// The selected mark is part of the comparison, so choosing another picture rebuilds the list,
// while dragging one on the canvas does not.
void ScreenshotInspector::refreshRows()
{
    const ScreenshotCanvas& canvas = m_host.canvas();
    const std::optional<QUuid> selected = m_host.selectedImage ? m_host.selectedImage() : std::nullopt;
    m_imagesHint->setVisible(canvas.images.empty());

    // The picture drawn on top comes first.
    std::vector<CanvasImage> shown(canvas.images.rbegin(), canvas.images.rend());
    // The sizes are compared first, because std::equal in this form reads as many rows as there
    // are images.
    const bool same = shown.size() == m_rows.size() && std::equal(shown.begin(), shown.end(), m_rows.begin(),
        [&](const CanvasImage& image, const ImageLayerRow* row) {
            return sameRow(image, row->image()) && row->isSelected() == (selected == image.id);
        });
    if (same)
        return;

    // A row may be what is being clicked now: the old ones go once the click is over.
    for (ImageLayerRow* row : m_rows) {
        row->hide();
        m_rowsColumn->removeWidget(row);
        row->deleteLater();
    }
    m_rows.clear();
    const QDir assets(m_host.assetsDirectory ? m_host.assetsDirectory() : QString());
    for (const CanvasImage& image : shown) {
        ThumbnailSource& thumbnails = m_host.thumbnails ? *m_host.thumbnails : ThumbnailCache::shared();
        auto* row = new ImageLayerRow(image, assets.filePath(image.asset), selected == image.id, thumbnails);
        m_rowsColumn->addWidget(row);
        m_rows.push_back(row);
        // The handlers keep the id and not the image or its position, so a click finds the picture
        // where it is by then, even if the canvas has changed since the row was made.
        const QUuid id = image.id;
        connect(row, &ImageLayerRow::clicked, this, [this, id] {
            if (m_host.setSelectedImage)
                m_host.setSelectedImage(id);
            // A host need not signal a new selection, so the mark is updated here as well. If a
            // signal has already refreshed the rows, this call finds them the same and keeps them.
            refresh();
        });
        connect(row, &ImageLayerRow::toggleVisibility, this, [this, id] { toggleVisibility(id); });
        connect(row, &ImageLayerRow::bringToFront, this, [this, id] { move(id, true); });
        connect(row, &ImageLayerRow::sendToBack, this, [this, id] { move(id, false); });
        connect(row, &ImageLayerRow::remove, this, [this, id] {
            if (m_host.removeImage)
                m_host.removeImage(id);
        });
    }
}

// Lists the titles from top to bottom: the selection's first when there is one, then Images,
// Arrange, Background and Frame. The row with the reset button has no title and is not listed.
QStringList ScreenshotInspector::sectionTitles() const
{
    QStringList titles;
    // isHidden tells whether the section itself was hidden, so the answer is right even before the
    // window is shown, when isVisible would be false throughout.
    if (!m_selection->isHidden()) {
        if (m_annotationSection)
            titles << m_annotationSection->title()->text();
        else if (m_severalSection)
            titles << m_severalSection->title()->text();
        else
            titles << m_selectionTitle;
    }
    for (const auto& [title, section] : m_sections)
        titles << title;
    return titles;
}

} // namespace tavrin
