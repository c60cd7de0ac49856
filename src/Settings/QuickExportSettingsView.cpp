/*
 * Builds the fixed-size pane for the stored export settings and keeps it in step with the
 * preferences. Data runs in a circle: a control changes one member of a copied ExportSettings, the
 * copy goes back to the preferences, and their change signal calls read(), which sets the controls
 * again and shows either the video or the GIF fields. Pills are tied to values by position alone,
 * through the constant arrays. read() sets the controls in ways that report nothing or are
 * blocked, so showing a value never stores it.
 */
#include "Settings/QuickExportSettingsView.h"

#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/ToggleSwitch.h"
#include "Project/ExportSettings.h"
#include "Settings/SettingsForm.h"
#include "Shell/Preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

namespace tavrin {

namespace {

// Position i in each of these arrays belongs to label i of the matching pill row in the
// constructor: kResolutions[1] is p1080 and the second label there is "1080p". Change both
// together, or a click stores a value other than the one its label names.
constexpr std::array kFormats { ExportFormat::video, ExportFormat::gif };
constexpr std::array kResolutions { VideoQuality::p720, VideoQuality::p1080, VideoQuality::p2160 };
constexpr std::array kCompressions { CompressionPreset::studio, CompressionPreset::social, CompressionPreset::web,
    CompressionPreset::webLow };
// gifSummaryText() has the last position of this array, 2, written in as its upper bound, so a
// further size needs that bound raised too.
constexpr std::array kGifSizes { GIFQuality::small, GIFQuality::balanced, GIFQuality::crisp };

// Gives the position of the first match, or -1 when the value is not in the array, which
// PillPicker::setCurrent() takes as "no pill lit". For example p2160 in kResolutions gives 2.
template <class T, size_t N> int indexOf(const std::array<T, N>& values, T value)
{
    for (size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return int(i);
    return -1;
}

// Returns the frame for the caller to place and hands out its layout through the last parameter,
// which must not be null. The frame owns that layout.
QFrame* card(QWidget* parent, int inset, int spacing, QVBoxLayout** layout)
{
    auto* frame = new QFrame(parent);
    // The name limits the style to this one frame. QLabel derives from QFrame, so a bare QFrame
    // selector would also give the labels inside the card a background and round corners.
    frame->setObjectName(QStringLiteral("exportCard"));
    const QColor fill = Palette::current().secondaryText;
    frame->setStyleSheet(
        QStringLiteral("QFrame#exportCard { background: rgba(%1, %2, %3, 0.12); border-radius: 12px; }")
            .arg(fill.red())
            .arg(fill.green())
            .arg(fill.blue()));
    *layout = new QVBoxLayout(frame);
    (*layout)->setContentsMargins(inset, inset, inset, inset);
    (*layout)->setSpacing(spacing);
    return frame;
}

// A title with its symbol before it, in a row of its own.
QHBoxLayout* symbolTitle(QWidget* parent, const QString& symbol, const QString& text, double size, QFont::Weight weight,
    const QColor& color, int spacing)
{
    // The row has no parent yet; the caller must add it to a layout, which then owns it.
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    auto* icon = new QLabel(parent);
    // The symbol is drawn one larger than the text, 14 beside size 13 and 21 beside size 20, at
    // the pixel ratio the parent has during this call.
    icon->setPixmap(Icons::tinted(symbol, color, int(size + 1), parent->devicePixelRatioF()));
    auto* label = new QLabel(text, parent);
    label->setFont(lookFont(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    row->addWidget(icon);
    row->addWidget(label);
    row->addStretch(1);
    return row;
}

// A field: its title with a symbol in the secondary colour, the control 9 points below.
QWidget* field(const QString& title, const QString& symbol, QWidget* control)
{
    auto* widget = new QWidget;
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(9);
    layout->addLayout(
        symbolTitle(widget, symbol, title, 13, QFont::Medium, Palette::current().secondaryText, Metrics::tightSpacing));
    // From here on the new widget owns the control and deletes it, which is why the constructor
    // can make its pickers without a parent.
    control->setParent(widget);
    // The left alignment keeps the control at its own width; without it the layout would stretch
    // it across the column.
    layout->addWidget(control, 0, Qt::AlignLeft);
    return widget;
}

// right may be null, which leaves left alone in the row; left is required. The stretch at the end
// keeps both at the left edge.
QWidget* sideBySide(QWidget* left, QWidget* right)
{
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(40);
    layout->addWidget(left, 0, Qt::AlignTop);
    if (right)
        layout->addWidget(right, 0, Qt::AlignTop);
    layout->addStretch(1);
    return widget;
}

} // namespace

PillPicker::PillPicker(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (int i = 0; i < labels.size(); ++i) {
        auto* pill = new QPushButton(labels[i], this);
        pill->setFlat(true);
        pill->setCursor(Qt::PointingHandCursor);
        layout->addWidget(pill);
        m_pills.append(pill);
        // setCurrent() comes before the signal, so a listener that asks current() already gets the
        // new position. A click on the lit pill redraws nothing but still emits picked.
        connect(pill, &QPushButton::clicked, this, [this, i] {
            setCurrent(i);
            emit picked(i);
        });
    }
    // m_current is still -1 here, so this first pass draws every pill unlit.
    restyle();
}

// Gives null for a position outside the row, -1 included.
QPushButton* PillPicker::pill(int index) const
{
    return index >= 0 && index < m_pills.size() ? m_pills[index] : nullptr;
}

// Does not emit picked, which comes from clicks alone; that lets read() follow the preferences
// without writing to them. The position is not checked against the row: one that fits no pill
// leaves all of them unlit.
void PillPicker::setCurrent(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    restyle();
}

// Goes over the whole row because a change of position touches two pills, the one that loses the
// light and the one that gains it.
void PillPicker::restyle()
{
    const Palette palette = Palette::current();
    const QColor accent = palette.accent;
    const QColor other = palette.secondaryText;
    for (int i = 0; i < m_pills.size(); ++i) {
        const bool lit = i == m_current;
        m_pills[i]->setFont(lookFont(13, lit ? QFont::DemiBold : QFont::Normal));
        // Each arg() fills the lowest marker left wherever it occurs, so one call for red serves
        // %2 in both the background and the border. The unlit style has a transparent 1px border,
        // so the lit pill's visible one adds nothing to its size.
        m_pills[i]->setStyleSheet(lit
                ? QStringLiteral("QPushButton { color: %1; background: rgba(%2, %3, %4, 0.16); border: 1px solid "
                                 "rgba(%2, %3, %4, 0.65); border-radius: 9px; padding: 7px 13px; }")
                      .arg(accent.name())
                      .arg(accent.red())
                      .arg(accent.green())
                      .arg(accent.blue())
                : QStringLiteral("QPushButton { color: %1; background: rgba(%2, %3, %4, 0.1); border: 1px solid "
                                 "transparent; border-radius: 9px; padding: 7px 13px; }")
                      .arg(palette.text.name())
                      .arg(other.red())
                      .arg(other.green())
                      .arg(other.blue()));
    }
}

// An index outside the presets is pulled to the nearest one: -1, which indexOf() gives for an
// unknown quality, is read as 0, and 5 as 2. The array access therefore stays in range.
QString QuickExportSettingsView::gifSummaryText(int index)
{
    const GIFQuality quality = kGifSizes[size_t(qBound(0, index, 2))];
    return QStringLiteral("%1px wide, %2 fps, %3 colours.")
        .arg(outputWidth(quality))
        .arg(frameRate(quality))
        .arg(paletteColors(quality));
}

// The order matters: the initialiser list makes the controls, the body places them and creates the
// two field groups, then come the connections, and read() is last because it uses all of these.
// The preferences are held by reference and must outlive the pane.
QuickExportSettingsView::QuickExportSettingsView(Preferences& preferences, QWidget* parent)
    : QWidget(parent)
    , m_preferences(preferences)
    , m_format(new PillPicker({ QStringLiteral("MP4"), QStringLiteral("GIF") }))
    , m_frameRate(new QComboBox)
    , m_resolution(new PillPicker({ QStringLiteral("720p"), QStringLiteral("1080p"), QStringLiteral("4K") }))
    , m_compression(new PillPicker({ QStringLiteral("Studio"), QStringLiteral("Social Media"), QStringLiteral("Web"),
          QStringLiteral("Web (Low)") }))
    , m_gifSize(new PillPicker({ QStringLiteral("Small"), QStringLiteral("Balanced"), QStringLiteral("Crisp") }))
    , m_compressionText(SettingsForm::caption({}))
    , m_gifSummary(SettingsForm::caption({}))
    , m_dithering(new QCheckBox(QStringLiteral("Smooth gradients")))
    , m_widget(new ToggleSwitch)
{
    setFixedSize(740, 520);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(22);

    // Title block.
    auto* titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(5);
    titleBlock->addLayout(symbolTitle(this, QStringLiteral("square.and.arrow.up"),
        QStringLiteral("Quick export settings"), 20, QFont::DemiBold, Palette::current().text, Metrics::spacing));
    QLabel* intro = SettingsForm::caption(
        QStringLiteral("These settings are used by the widget that appears after a recording, by Ctrl+C in the "
                       "editor, which exports straight to the clipboard, and as the starting point in the editor's "
                       "export sheet."),
        this);
    intro->setFont(lookFont(13));
    titleBlock->addWidget(intro);
    layout->addLayout(titleBlock);

    // Settings card.
    QVBoxLayout* settings = nullptr;
    layout->addWidget(card(this, 18, 18, &settings));
    // The rate travels as the entry's data, apart from its text. Choosing "30 FPS" stores 30, and
    // read() finds the entry again with findData(30), which gives position 1.
    for (const auto& [text, rate] : { std::pair { "60 FPS", 60 }, { "30 FPS", 30 }, { "24 FPS", 24 } })
        m_frameRate->addItem(QString::fromLatin1(text), rate);
    m_frameRate->setFixedWidth(120);
    settings->addWidget(sideBySide(field(QStringLiteral("Format"), QStringLiteral("video"), m_format),
        field(QStringLiteral("Frame rate"), QStringLiteral("timelapse"), m_frameRate)));
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(Palette::current().separator.name(QColor::HexArgb)));
    settings->addWidget(divider);

    // The fields of one format share a parent widget, so read() can show or hide them with one
    // call. A hidden group takes no room in the card's layout.
    m_videoFields = new QWidget(this);
    auto* video = new QVBoxLayout(m_videoFields);
    video->setContentsMargins(0, 0, 0, 0);
    video->setSpacing(18);
    video->addWidget(sideBySide(field(QStringLiteral("Resolution"), QStringLiteral("rectangle.dashed"), m_resolution),
        field(QStringLiteral("Compression"), QStringLiteral("scribble.variable"), m_compression)));
    auto* videoNotes = new QVBoxLayout;
    videoNotes->setSpacing(8);
    m_compressionText->setFont(lookFont(13));
    videoNotes->addWidget(m_compressionText);
    QLabel* speed = SettingsForm::caption(QStringLiteral("Quality does not affect how long the export takes."), this);
    speed->setFont(lookFont(13));
    videoNotes->addWidget(speed);
    video->addLayout(videoNotes);
    settings->addWidget(m_videoFields);

    m_gifFields = new QWidget(this);
    auto* gif = new QVBoxLayout(m_gifFields);
    gif->setContentsMargins(0, 0, 0, 0);
    gif->setSpacing(18);
    gif->addWidget(field(QStringLiteral("Size"), QStringLiteral("rectangle.dashed"), m_gifSize));
    auto* gifNotes = new QVBoxLayout;
    gifNotes->setSpacing(8);
    m_gifSummary->setFont(lookFont(13));
    gifNotes->addWidget(m_gifSummary);
    gifNotes->addWidget(m_dithering);
    gif->addLayout(gifNotes);
    settings->addWidget(m_gifFields);

    // Widget card.
    QVBoxLayout* widgetCard = nullptr;
    layout->addWidget(card(this, 16, 0, &widgetCard));
    auto* widgetRow = new QHBoxLayout;
    auto* widgetText = new QVBoxLayout;
    widgetText->setSpacing(4);
    const QString widgetTitle = QStringLiteral("Show quick export widget after recording");
    widgetText->addLayout(symbolTitle(this, QStringLiteral("rectangle.on.rectangle"), widgetTitle, 13, QFont::Medium,
        Palette::current().text, Metrics::tightSpacing));
    widgetText->addWidget(SettingsForm::caption(
        QStringLiteral("A small preview appears where you can export in one click. Turn this off to open the full "
                       "editor instead."),
        this));
    widgetRow->addLayout(widgetText, 1);
    m_widget->setAccessibleName(widgetTitle);
    widgetRow->addWidget(m_widget, 0, Qt::AlignTop);
    widgetCard->addLayout(widgetRow);
    // Takes up the height left in the fixed-size pane, so both cards stay at the top at their own
    // height whichever fields show.
    layout->addStretch(1);

    // Reads the stored settings afresh, changes one member and writes the whole record back, so
    // values the pane does not offer survive an edit. The slots below capture this lambda by value
    // because it is local to the constructor; the inner lambdas may capture by reference since
    // they run before edit() returns.
    const auto edit = [this](const std::function<void(ExportSettings&)>& change) {
        ExportSettings settings = m_preferences.exportSettings();
        change(settings);
        m_preferences.setExportSettings(settings);
    };
    connect(m_format, &PillPicker::picked, this,
        [edit](int i) { edit([&](ExportSettings& s) { s.format = kFormats[size_t(i)]; }); });
    // activated comes from a choice by the user, not from setCurrentIndex(), so read() can set the
    // entry without blocking signals.
    connect(m_frameRate, &QComboBox::activated, this,
        [this, edit](int i) { edit([&](ExportSettings& s) { s.videoFrameRate = m_frameRate->itemData(i).toInt(); }); });
    connect(m_resolution, &PillPicker::picked, this,
        [edit](int i) { edit([&](ExportSettings& s) { s.videoQuality = kResolutions[size_t(i)]; }); });
    connect(m_compression, &PillPicker::picked, this,
        [edit](int i) { edit([&](ExportSettings& s) { s.compression = kCompressions[size_t(i)]; }); });
    connect(m_gifSize, &PillPicker::picked, this,
        [edit](int i) { edit([&](ExportSettings& s) { s.gifQuality = kGifSizes[size_t(i)]; }); });
    // toggled, unlike activated, also fires when setChecked() changes the state, so read() has to
    // block it for this box and for the switch below.
    connect(m_dithering, &QCheckBox::toggled, this,
        [edit](bool on) { edit([&](ExportSettings& s) { s.gifDithering = on; }); });
    connect(m_widget, &ToggleSwitch::toggled, this, [this](bool on) { m_preferences.setShowQuickExportWidget(on); });
    // Both signals lead to the same full read(), so changes made elsewhere show here too. The
    // switch of the visible fields after a click on a format also depends on this path, as the
    // click itself only stores the format.
    connect(&preferences, &Preferences::exportSettingsChanged, this, &QuickExportSettingsView::read);
    connect(&preferences, &Preferences::showQuickExportWidgetChanged, this, &QuickExportSettingsView::read);
    read();
}

// Copies the stored values into all the controls. It may run at any time after construction and
// writes nothing back.
void QuickExportSettingsView::read()
{
    const ExportSettings& settings = m_preferences.exportSettings();
    const bool gif = settings.format == ExportFormat::gif;
    m_format->setCurrent(indexOf(kFormats, settings.format));
    // A rate that is not offered, such as 25, gives -1, which leaves the box without a selection
    // and the stored rate as it was.
    m_frameRate->setCurrentIndex(m_frameRate->findData(int(settings.videoFrameRate)));
    // A GIF takes its frame rate from the size preset, as the summary text shows, so this picker
    // has no say while GIF is chosen.
    m_frameRate->setEnabled(!gif);
    m_resolution->setCurrent(indexOf(kResolutions, settings.videoQuality));
    m_compression->setCurrent(indexOf(kCompressions, settings.compression));
    m_compressionText->setText(description(settings.compression));
    m_gifSize->setCurrent(indexOf(kGifSizes, settings.gifQuality));
    m_gifSummary->setText(gifSummaryText(indexOf(kGifSizes, settings.gifQuality)));
    // The blockers last until the end of the function. Without them a changed check mark would
    // call the slots that write the preferences while they are still being read.
    const QSignalBlocker blockDithering(m_dithering), blockWidget(m_widget);
    m_dithering->setChecked(settings.gifDithering);
    m_widget->setChecked(m_preferences.showQuickExportWidget());
    m_videoFields->setVisible(!gif);
    m_gifFields->setVisible(gif);
}

} // namespace tavrin
