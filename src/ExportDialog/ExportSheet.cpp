/*
 * Runs a window-modal export dialog that shows one of four stacked pages, for options, progress,
 * result and failure. An edit to a control goes through change(), which updates the settings,
 * stores them as preferences and redraws the controls through showSettings(). start() hands the
 * project and settings to the ExportController, whose state alone then decides the page: every
 * stateChanged leads to follow(). The page buttons mostly act on that controller rather than
 * switching pages themselves. Both showSettings() and follow() end by fitting the height of the
 * sheet to the page on show, and both need all the pages built beforehand.
 */
#include "ExportDialog/ExportSheet.h"

#include "Controls/Icons.h"
#include "Controls/LabeledSlider.h"
#include "Controls/SegmentStyle.h"
#include "Export/ExportFolder.h"
#include "Export/GifExportPlan.h"
#include "ExportDialog/FileActions.h"
#include "Project/EditState.h"
#include "Render/CompositionLayout.h"
#include "Shell/FileManagerReveal.h"
#include "Shell/Preferences.h"
#include "Shell/QuestionPlacement.h"
#include "Support/NumberText.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDrag>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavrin {

namespace {

// Shared by the header and the page columns, so that their contents line up at the left and right
// edges.
constexpr int kPadding = 18;

// Tells whether a captured channel still plays a part in the project. It has to be among the
// channels the recording's metadata lists, and its edit must not be marked as removed.
bool keeps(const RecordingProject& project, CaptureChannel channel)
{
    const auto channels = EditState::captureChannels(project.metadata);
    if (std::find(channels.begin(), channels.end(), channel) == channels.end())
        return false;
    // Anything that is not system audio is read as the microphone, so a further audio channel
    // would need its own case here.
    const ChannelEdit& edit
        = channel == CaptureChannel::systemAudio ? project.edits.audio.systemAudio : project.edits.audio.microphone;
    return !edit.isRemoved;
}

// Works on a copy and scales the point size it is given, so text keeps its proportion to the
// desktop's font. The weight is set as well: a font that came in bold leaves as Normal unless the
// caller names a weight.
QFont sized(QFont font, double scale, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    return font;
}

// A body's column: padded on every side, `spacing` between its rows.
QVBoxLayout* paddedColumn(QWidget* page, int spacing)
{
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(spacing);
    return column;
}

// Makes a quieter label by putting the palette's placeholder colour in the place of its text
// colour. follow() reads that colour back from the size label to tint the file icon, so changing
// it here changes the icon too.
QLabel* secondaryLabel(double scale)
{
    auto* label = new QLabel;
    label->setFont(sized(label->font(), scale));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// The card of the written file: a rounded, faintly filled rectangle that can be dragged out as the file.
class FileCard : public QFrame {
public:
    // Set by follow() before the result page is shown, and read when a drag begins.
    QString path;

    FileCard() { setToolTip(QStringLiteral("Drag me anywhere")); }

protected:
    // Fills with the text colour at 6 % opacity, which gives a slight darkening on a light look
    // and a slight lightening on a dark one. QFrame's own painting is not called, so no frame is
    // drawn.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Text);
        fill.setAlphaF(0.06);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, fill);
    }
    // Remembers where the press happened, so that mouseMoveEvent() can tell a drag from a click
    // with a slightly unsteady hand.
    void mousePressEvent(QMouseEvent* event) override { m_pressedAt = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        // Waits until the pointer has gone the desktop's drag distance, counted as horizontal plus
        // vertical steps. With a distance of 10, a move by (4, 5) makes 9 and does nothing, while
        // (6, 5) makes 11 and starts the drag.
        if (!(event->buttons() & Qt::LeftButton)
            || (event->position().toPoint() - m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // The drag takes ownership of the mime data, and exec() returns only once the drag has
        // ended. The file is looked for at this moment because it may have been moved or deleted
        // since the export; the drag then carries no data. Only copying is offered, so a drop
        // target is not invited to move the file away.
        auto* drag = new QDrag(this);
        drag->setMimeData(QFileInfo::exists(path) ? FileActions::mimeDataFor(path) : new QMimeData);
        drag->exec(Qt::CopyAction);
    }

private:
    QPoint m_pressedAt;
};

} // namespace

// The sheet keeps a reference to the controller, which therefore has to outlive it. The settings
// begin as the ones last stored in the preferences.
ExportSheet::ExportSheet(const RecordingProject& project, std::shared_ptr<Compositor> compositor,
    ExportController& controller, Preferences& preferences, QWidget* parent)
    : QDialog(parent)
    , m_project(project)
    , m_compositor(std::move(compositor))
    , m_controller(controller)
    , m_preferences(preferences)
    , m_settings(preferences.exportSettings())
{
    setWindowTitle(QStringLiteral("Export"));
    setWindowModality(Qt::WindowModal);
    // It steps aside with its editor for a capture and comes back over it.
    followItsWindow(this);
    setFixedWidth(kWidth);

    auto* layout = new QVBoxLayout(this);
    // No margins here, so the divider reaches both edges of the sheet; the header and the pages
    // bring their own padding.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildHeader());
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    // A plain line frame is drawn in the WindowText colour, so the softer Mid colour is put in
    // that role.
    QPalette hairline = divider->palette();
    hairline.setColor(QPalette::WindowText, hairline.color(QPalette::Mid));
    divider->setPalette(hairline);
    layout->addWidget(divider);

    // follow() selects pages by index, so the order in which they are added has to agree with the
    // page constants: options, progress, result, failure.
    m_pages = new QStackedWidget;
    m_pages->addWidget(buildOptions());
    m_pages->addWidget(buildProgress());
    m_pages->addWidget(buildResult());
    m_pages->addWidget(buildFailure());
    layout->addWidget(m_pages);

    // The controls are filled first, then the controller's present state is applied by hand. The
    // controller may already be running or hold a result when the sheet opens, and no signal would
    // announce that.
    showSettings();
    follow();
    connect(&m_controller, &ExportController::stateChanged, this, &ExportSheet::follow);
}

QWidget* ExportSheet::buildHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    auto* title = new QLabel(QStringLiteral("Export"));
    title->setFont(sized(title->font(), 1.4, QFont::DemiBold));
    row->addWidget(title);
    row->addStretch();
    auto* close = new QToolButton;
    m_close = close;
    close->setAutoRaise(true);
    close->setIconSize(QSize(18, 18));
    Icons::setTintedIcon(close, QStringLiteral("xmark.circle.fill"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    // Closing goes through reject(), so it also cancels a running export.
    connect(close, &QToolButton::clicked, this, &ExportSheet::reject);
    row->addWidget(close);
    return header;
}

// Builds the video and the GIF form one above the other in the same page; showSettings() leaves
// just one visible. The combo boxes, check boxes and format buttons report through signals that
// only the user triggers (activated, clicked, buttonClicked), so showSettings() can set their
// values without causing another change().
QWidget* ExportSheet::buildOptions()
{
    auto* page = new QWidget;
    QVBoxLayout* column = paddedColumn(page, 16);

    // The format as a segmented control.
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    // A button group is exclusive by default, so checking one format unchecks the other.
    auto* group = new QButtonGroup(page);
    auto* video = new QPushButton(QStringLiteral("Video"));
    auto* gif = new QPushButton(QStringLiteral("GIF"));
    // Set before the style sheet is applied below, because Qt does not re-evaluate property
    // selectors by itself when a property changes later.
    video->setProperty("edge", "first");
    gif->setProperty("edge", "last");
    const QString style = segmentStyle(QStringLiteral("QPushButton"));
    for (QPushButton* button : { video, gif }) {
        button->setCheckable(true);
        // Push buttons in a dialog otherwise take over the Enter key when they have the focus.
        // This is switched off here and on the other secondary buttons so that Enter stays with
        // the default button.
        button->setAutoDefault(false);
        button->setStyleSheet(style);
        group->addButton(button);
        segments->addWidget(button);
    }
    m_videoButton = video;
    m_gifButton = gif;
    column->addLayout(segments);
    connect(group, &QButtonGroup::buttonClicked, this, [this](QAbstractButton* button) {
        change([&](ExportSettings& settings) {
            settings.format = button == m_gifButton ? ExportFormat::gif : ExportFormat::video;
        });
    });

    // Video.
    m_videoForm = new QWidget;
    auto* videoRows = new QFormLayout(m_videoForm);
    m_videoQuality = new QComboBox;
    // Items stand in the order of cases(), and the handlers below turn an index back into a value
    // through the same list. showSettings() instead uses the enum's integer value as the index, so
    // the enum values must count up from 0 in that same order. This holds for the codec and the
    // GIF quality too.
    for (VideoQuality quality : videoQualityValues.cases())
        m_videoQuality->addItem(label(quality));
    m_codec = new QComboBox;
    for (VideoCodec codec : videoCodecValues.cases())
        m_codec->addItem(label(codec));
    m_frameRate = new QComboBox;
    // Index 0 means 30 and index 1 means 60, both in the handler below and in showSettings(); a
    // further rate has to be added in all three places.
    m_frameRate->addItems({ QStringLiteral("30 fps"), QStringLiteral("60 fps") });
    videoRows->addRow(QStringLiteral("Quality"), m_videoQuality);
    videoRows->addRow(QStringLiteral("Codec"), m_codec);
    videoRows->addRow(QStringLiteral("Frame rate"), m_frameRate);
    m_includeAudio = new QCheckBox(QStringLiteral("Include audio"));
    m_systemGain = new LabeledSlider(QStringLiteral("System"), 0, 1.5);
    m_microphoneGain = new LabeledSlider(QStringLiteral("Microphone"), 0, 1.5);
    for (LabeledSlider* gain : { m_systemGain, m_microphoneGain })
        gain->slider()->setFixedWidth(150);
    videoRows->addRow(m_includeAudio);
    videoRows->addRow(m_systemGain);
    videoRows->addRow(m_microphoneGain);
    // The height depends on the project and not on the Include audio box, so unticking that box
    // hides the volume sliders without making the sheet jump.
    const bool audio = hasAudio(m_project);
    m_videoForm->setFixedHeight(audio ? kVideoFormHeightWithAudio : kVideoFormHeight);
    column->addWidget(m_videoForm);

    connect(m_videoQuality, &QComboBox::activated, this, [this](int index) {
        change([&](ExportSettings& settings) { settings.videoQuality = videoQualityValues.cases()[size_t(index)]; });
    });
    connect(m_codec, &QComboBox::activated, this, [this](int index) {
        change([&](ExportSettings& settings) { settings.videoCodec = videoCodecValues.cases()[size_t(index)]; });
    });
    connect(m_frameRate, &QComboBox::activated, this, [this](int index) {
        change([&](ExportSettings& settings) { settings.videoFrameRate = index == 0 ? 30 : 60; });
    });
    connect(m_includeAudio, &QCheckBox::clicked, this,
        [this](bool on) { change([&](ExportSettings& settings) { settings.includeAudio = on; }); });
    connect(m_systemGain, &LabeledSlider::valueChanged, this,
        [this](double value) { change([&](ExportSettings& settings) { settings.systemAudioGain = value; }); });
    connect(m_microphoneGain, &LabeledSlider::valueChanged, this,
        [this](double value) { change([&](ExportSettings& settings) { settings.microphoneGain = value; }); });

    // GIF.
    m_gifForm = new QWidget;
    auto* gifRows = new QFormLayout(m_gifForm);
    m_gifQuality = new QComboBox;
    for (GIFQuality quality : gifQualityValues.cases())
        m_gifQuality->addItem(
            QStringLiteral("%1 — %2px, %3 fps").arg(label(quality)).arg(outputWidth(quality)).arg(frameRate(quality)));
    m_dithering = new QCheckBox(QStringLiteral("Smooth gradients"));
    gifRows->addRow(QStringLiteral("Quality"), m_gifQuality);
    gifRows->addRow(m_dithering);
    m_gifForm->setFixedHeight(kGifFormHeight);
    column->addWidget(m_gifForm);
    connect(m_gifQuality, &QComboBox::activated, this, [this](int index) {
        change([&](ExportSettings& settings) { settings.gifQuality = gifQualityValues.cases()[size_t(index)]; });
    });
    connect(m_dithering, &QCheckBox::clicked, this,
        [this](bool on) { change([&](ExportSettings& settings) { settings.gifDithering = on; }); });

    // Left empty here; showSettings() writes the text after each change.
    m_summary = secondaryLabel(0.9);
    column->addWidget(m_summary);

    auto* buttons = new QHBoxLayout;
    m_saveAs = new QPushButton(QStringLiteral("Save As…"));
    m_saveAs->setAutoDefault(false);
    m_export = new QPushButton(QStringLiteral("Export"));
    // Enter starts the export. follow() sets this again whenever the options page returns, because
    // Done becomes the default on the result page.
    m_export->setDefault(true);
    buttons->addWidget(m_saveAs);
    buttons->addStretch();
    buttons->addWidget(m_export);
    column->addLayout(buttons);
    connect(m_saveAs, &QPushButton::clicked, this, [this] { start(true); });
    connect(m_export, &QPushButton::clicked, this, [this] { start(false); });
    return page;
}

QWidget* ExportSheet::buildProgress()
{
    auto* page = new QWidget;
    QVBoxLayout* column = paddedColumn(page, 14);
    m_progress = new QProgressBar;
    // The bar counts in tenths of a percent, so it moves in finer steps than the text beside it: a
    // fraction of 0.4567 sets the bar to 456 while the text reads 45%.
    m_progress->setRange(0, 1000);
    m_progress->setTextVisible(false);
    column->addWidget(m_progress);
    auto* row = new QHBoxLayout;
    m_stage = new QLabel;
    m_stage->setTextFormat(Qt::PlainText);
    m_percent = secondaryLabel(1.0);
    row->addWidget(m_stage);
    row->addStretch();
    row->addWidget(m_percent);
    column->addLayout(row);
    m_cancel = new QPushButton(QStringLiteral("Cancel"));
    m_cancel->setAutoDefault(false);
    column->addWidget(m_cancel, 0, Qt::AlignLeft);
    // The controller becomes idle at once, and follow() then brings back the options page. The
    // sheet stays open, unlike with Escape or the close button.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_controller.cancel(); });
    column->addStretch();
    return page;
}

QWidget* ExportSheet::buildFailure()
{
    auto* page = new QWidget;
    QVBoxLayout* column = paddedColumn(page, 14);
    auto* row = new QHBoxLayout;
    auto* symbol = new QLabel;
    const QColor red(255, 69, 58);
    symbol->setPixmap(Icons::tinted(QStringLiteral("exclamationmark.triangle"), red, 16, devicePixelRatioF()));
    m_failure = new QLabel;
    m_failure->setTextFormat(Qt::PlainText); // the system's words and the file's path, as they stand
    m_failure->setWordWrap(true);
    QPalette palette = m_failure->palette();
    palette.setColor(QPalette::WindowText, red);
    m_failure->setPalette(palette);
    row->addWidget(symbol, 0, Qt::AlignTop);
    row->addWidget(m_failure, 1);
    column->addLayout(row);
    // Trying again writes to the same folder; Save As… is the way out when that folder is what failed.
    auto* buttons = new QHBoxLayout;
    m_tryAgain = new QPushButton(QStringLiteral("Try again"));
    m_tryAgain->setAutoDefault(false);
    m_failureSaveAs = new QPushButton(QStringLiteral("Save As…"));
    m_failureSaveAs->setAutoDefault(false);
    buttons->addWidget(m_tryAgain);
    buttons->addWidget(m_failureSaveAs);
    buttons->addStretch();
    column->addLayout(buttons);
    // This starts no export by itself: setting idle dismisses the failure and returns to the
    // options page, where the settings can be changed before Export is pressed.
    connect(
        m_tryAgain, &QPushButton::clicked, this, [this] { m_controller.setState(ExportController::State::idle()); });
    // If the save panel is cancelled the controller's state does not change, so the failure stays
    // on show.
    connect(m_failureSaveAs, &QPushButton::clicked, this, [this] { start(true); });
    column->addStretch();
    return page;
}

QWidget* ExportSheet::buildResult()
{
    auto* page = new QWidget;
    QVBoxLayout* column = paddedColumn(page, 16);

    // Kept in m_card under a more general type; follow() casts it back to FileCard, so m_card must
    // not be given any other kind of widget.
    auto* card = new FileCard;
    m_card = card;
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(12, 12, 12, 12);
    cardRow->setSpacing(12);
    m_fileIcon = new QLabel;
    m_fileIcon->setFixedSize(44, 44);
    m_fileIcon->setAlignment(Qt::AlignCenter);
    cardRow->addWidget(m_fileIcon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_fileName = new QLabel;
    m_fileName->setTextFormat(Qt::PlainText);
    m_fileName->setFont(sized(m_fileName->font(), 1.0, QFont::Medium));
    m_fileSize = secondaryLabel(0.9);
    texts->addWidget(m_fileName);
    texts->addWidget(m_fileSize);
    cardRow->addLayout(texts, 1);
    column->addWidget(card);

    auto* buttons = new QHBoxLayout;
    m_copy = new QPushButton(QStringLiteral("Copy"));
    m_reveal = new QPushButton(QStringLiteral("Reveal"));
    m_again = new QPushButton(QStringLiteral("Export again"));
    m_done = new QPushButton(QStringLiteral("Done"));
    for (QPushButton* button : { m_copy, m_reveal, m_again })
        button->setAutoDefault(false);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_reveal);
    buttons->addWidget(m_again);
    buttons->addStretch();
    buttons->addWidget(m_done);
    column->addLayout(buttons);
    // The path is read at the moment of the click, so it belongs to the result on show. The
    // changed label stays until follow() shows a new result.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        FileActions::copyToClipboard(m_controller.state().path);
        m_copy->setText(QStringLiteral("Copied"));
    });
    connect(m_reveal, &QPushButton::clicked, this, [this] { revealInFileManager(m_controller.state().path, this); });
    // As with Try again, idle leads back to the options page and leaves the exported file alone.
    connect(m_again, &QPushButton::clicked, this, [this] { m_controller.setState(ExportController::State::idle()); });
    connect(m_done, &QPushButton::clicked, this, &ExportSheet::accept);
    return page;
}

// Copies m_settings into the controls, and is the one place that decides which of them are
// visible. It runs once while the sheet is built and again after every change().
void ExportSheet::showSettings()
{
    const bool gif = m_settings.format == ExportFormat::gif;
    m_videoButton->setChecked(!gif);
    m_gifButton->setChecked(gif);
    m_videoForm->setVisible(!gif);
    m_gifForm->setVisible(gif);
    m_videoQuality->setCurrentIndex(int(m_settings.videoQuality));
    m_codec->setCurrentIndex(int(m_settings.videoCodec));
    // A stored rate other than 30 or 60, such as 24, gives -1 and leaves the box without a
    // selection. The setting itself keeps its value until the user picks a rate.
    m_frameRate->setCurrentIndex(m_settings.videoFrameRate == 30 ? 0 : m_settings.videoFrameRate == 60 ? 1 : -1);
    m_gifQuality->setCurrentIndex(int(m_settings.gifQuality));
    m_dithering->setChecked(m_settings.gifDithering);

    const bool audio = hasAudio(m_project);
    m_includeAudio->setVisible(audio);
    m_includeAudio->setChecked(m_settings.includeAudio);
    // A slider shows only when audio is included and its own channel was captured and not removed.
    // A project with nothing but added audio therefore shows the Include audio box and neither
    // slider.
    m_systemGain->setVisible(audio && m_settings.includeAudio && keeps(m_project, CaptureChannel::systemAudio));
    m_microphoneGain->setVisible(audio && m_settings.includeAudio && keeps(m_project, CaptureChannel::microphone));
    m_systemGain->setValue(m_settings.systemAudioGain);
    m_microphoneGain->setValue(m_settings.microphoneGain);
    m_summary->setText(summary(m_project, m_settings));
    // The video form is taller than the GIF's: the sheet follows the shown one both ways.
    if (m_pages)
        fitHeight();
}

// Applies one edit, stores the whole set of settings as preferences and refreshes the controls.
// The edit is called before this returns and is not kept, which is why callers may capture their
// local values by reference.
void ExportSheet::change(const std::function<void(ExportSettings&)>& edit)
{
    edit(m_settings);
    m_preferences.setExportSettings(m_settings);
    showSettings();
}

// Begins an export with the present settings, either under an automatic name in the export folder
// or at a place the user picks. Nothing here switches the page: the controller's change to running
// does that through follow().
void ExportSheet::start(bool chooseLocation)
{
    const auto begin = [this](const ExportDestination& destination) {
        m_controller.exportProject(m_project, m_settings, destination, m_compositor);
    };
    if (!chooseLocation) {
        // The name is worked out anew at every start, so exporting a second time while Take.mp4
        // exists goes to Take (2).mp4 instead of replacing it.
        begin(ExportDestination::freeName(
            ExportController::nextFreeDestination(makeExportDirectory(), m_project, m_settings.format)));
        return;
    }
    // The panel may answer after the sheet is gone, and `begin` holds a plain pointer to the
    // sheet, so `self` is tested before `begin` is called. Without a path nothing starts and the
    // current page stays.
    QPointer<ExportSheet> self(this);
    ExportController::chooseDestination(this, m_project, m_settings.format, [self, begin](std::optional<QString> path) {
        if (self && path)
            begin(*path);
    });
}

// Brings the widgets in line with the controller's state. Each case fills its page before showing
// it, and the height is fitted last because fitHeight() goes by the current page.
void ExportSheet::follow()
{
    using Kind = ExportController::State::Kind;
    const ExportController::State& state = m_controller.state();
    switch (state.kind) {
    case Kind::idle:
        m_pages->setCurrentIndex(optionsPage);
        // A dialog has one default button, and showing a result gave that role to Done.
        m_export->setDefault(true);
        break;
    case Kind::running:
        m_progress->setValue(int(std::clamp(state.fraction, 0.0, 1.0) * 1000));
        m_stage->setText(state.stage);
        m_percent->setText(percentText(state.fraction));
        m_pages->setCurrentIndex(progressPage);
        break;
    case Kind::finished: {
        // Resets "Copied" for a new path or on a fresh arrival at this page. Exporting again to
        // the same path is caught by the second test, since the progress page was showing in
        // between. Both tests need the old values, so they come before m_shownResult and the page
        // are updated.
        if (state.path != m_shownResult || m_pages->currentIndex() != resultPage)
            m_copy->setText(QStringLiteral("Copy"));
        m_shownResult = state.path;
        const QFileInfo file(state.path);
        // The kind of file as a symbol in the colour of the size under the name: the desktop's own file icons may be
        // drawn in a dark grey that vanishes on the dark look.
        const bool gif = file.suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) == 0;
        m_fileIcon->setPixmap(Icons::tinted(gif ? QStringLiteral("photo") : QStringLiteral("film"),
            m_fileSize->palette().color(QPalette::WindowText), 36, devicePixelRatioF()));
        m_fileName->setText(file.fileName());
        // A file that has disappeared by now is shown with a size of zero.
        m_fileSize->setText(QLocale().formattedDataSize(file.exists() ? file.size() : 0));
        static_cast<FileCard*>(m_card)->path = state.path;
        m_pages->setCurrentIndex(resultPage);
        m_done->setDefault(true);
        break;
    }
    case Kind::failed:
        m_failure->setText(state.message);
        m_pages->setCurrentIndex(failurePage);
        break;
    }
    fitHeight();
}

void ExportSheet::fitHeight()
{
    // Each page is as tall as its own content. The size hints the layouts keep of the pages are dropped first: one
    // taken while both forms showed (the new one shown, the old not yet hidden) would stay.
    for (int i = 0; i < m_pages->count(); ++i) {
        QWidget* page = m_pages->widget(i);
        // A stacked layout takes the largest size hint among its pages but leaves out those whose
        // policy is Ignored. Marking all but the current page so makes the stack as tall as that
        // page alone.
        page->setSizePolicy(
            QSizePolicy::Preferred, i == m_pages->currentIndex() ? QSizePolicy::Preferred : QSizePolicy::Ignored);
        page->updateGeometry();
    }
    // The stack is refreshed after its pages, since its hint is made from theirs, and the sheet's
    // own hint is read last. Fixing the height also keeps the user from resizing the sheet.
    m_pages->updateGeometry();
    m_pages->adjustSize();
    setFixedHeight(sizeHint().height());
}

// Escape takes the same way out as the close button, while other keys, such as Enter for the
// default button, are left to QDialog.
void ExportSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Closing the sheet gives up a running export. cancel() retires the job's token, so a late
// completion cannot bring up a result afterwards. A finished or failed state is left in the
// controller as it is.
void ExportSheet::reject()
{
    if (m_controller.state().kind == ExportController::State::Kind::running)
        m_controller.cancel();
    QDialog::reject();
}

// Describes the output in one line: size, frame count and colours for a GIF, or size, frame rate
// and length for a video.
QString ExportSheet::summary(const RecordingProject& project, const ExportSettings& settings)
{
    const double duration = project.metadata.duration;
    if (settings.format == ExportFormat::gif) {
        // The size the export writes, from the same plan.
        const QSize size = GifExportPlan::make(project, settings).outputSize;
        // Part frames are cut off: 2.55 seconds at 15 frames a second make 38.25, shown as 38.
        const auto frames = qint64(duration * frameRate(settings.gifQuality));
        return QStringLiteral("%1 × %2 · %3 frames · %4 colours")
            .arg(size.width())
            .arg(size.height())
            .arg(frames)
            .arg(paletteColors(settings.gifQuality));
    }
    // The captured height helps to decide the output height for the chosen quality, and the
    // project's aspect then shapes the final size. Fractions of a pixel are dropped in the text.
    const QSizeF capture = project.metadata.pixelSize;
    const QSizeF size = CompositionLayout::outputSizeFor(
        capture, project.render.aspect, outputHeight(settings.videoQuality, capture.height()));
    return QStringLiteral("%1 × %2 · %3 fps · %4")
        .arg(qint64(size.width()))
        .arg(qint64(size.height()))
        .arg(settings.videoFrameRate)
        .arg(NumberText::timecode(duration));
}

// Added audio counts by itself, so a recording whose own channels were removed or never captured
// can still offer the audio options.
bool ExportSheet::hasAudio(const RecordingProject& project)
{
    return keeps(project, CaptureChannel::systemAudio) || keeps(project, CaptureChannel::microphone)
        || !project.edits.audio.added.empty();
}

// Cuts off instead of rounding, so 0.999 reads 99% and 100% does not appear before the fraction
// reaches 1.
QString ExportSheet::percentText(double fraction)
{
    return QStringLiteral("%1%").arg(qint64(std::trunc(fraction * 100)));
}

} // namespace tavrin
