/*
 * Builds the column of tool buttons and routes each click to the model, to an optional editor
 * action or to a popup. Popups open and close through setShowing, which makes each one at its
 * first opening. What the buttons show as lit is kept nowhere: refresh works it out again from the
 * model, the document, the GIF popup's visibility and the subtitles flag. It runs after a change
 * signal, after setSubtitlesOn and whenever a popup shows or hides. A new button with a lit state
 * therefore needs a row in refresh as well as a call in the constructor.
 */
#include "ToolStrip/ToolStrip.h"

#include "GifSearch/GifPicker.h"
#include "LookPanels/BrandingPopover.h"
#include "Project/ProjectDocument.h"
#include "Timeline/TimelinePalette.h"
#include "ToolStrip/ToolButton.h"

#include <QEvent>
#include <QFrame>
#include <QVBoxLayout>

namespace tavrin {

ToolStrip::ToolStrip(ToolStripModel* model, ProjectDocument* document, QString supportFolder, GifServiceConnection gifs,
    ToolStripActions actions, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_document(document)
    , m_supportFolder(std::move(supportFolder))
    , m_gifs(std::move(gifs))
    , m_actions(std::move(actions))
    , m_keys(this)
{
    setFixedWidth(kWidth);
    // Qt fills the background with the palette's Window role, so the bar colour goes into that
    // role.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, TimelinePalette::bar());
    setPalette(palette);

    // The layout is installed on the strip before the first addButton, since addButton finds the
    // column through layout().
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kMargin, 0, kMargin);
    column->setSpacing(kSpacing);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(new SectionLabel(QStringLiteral("Annotate"), this), 0, Qt::AlignHCenter);
    addButton(QStringLiteral("Text"), QStringLiteral("textformat"), u't',
        QStringLiteral("Add a caption at the playhead and type it on the preview (T)"),
        [this] { m_model->addCaption(); });
    const struct {
        const char* title;
        const char* symbol;
        char16_t key;
        const char* help;
        AnnotationKind kind;
    } tools[] = {
        { "Rectangle", "rectangle", u'r', "Draw a rectangle on the preview (R)", AnnotationKind::rectangle },
        { "Circle", "circle", u'o', "Draw a circle or ellipse on the preview (O)", AnnotationKind::ellipse },
        { "Arrow", "arrow.up.right", u'a', "Draw an arrow on the preview (A)", AnnotationKind::arrow },
        { "Draw", "pencil.tip", u'p', "Draw freehand on the preview; Esc when done (P)", AnnotationKind::freehand },
    };
    // The lambda copies the kind, because the table is a local that is gone when the button is
    // clicked.
    for (const auto& tool : tools) {
        addButton(QString::fromUtf8(tool.title), QString::fromUtf8(tool.symbol), tool.key, QString::fromUtf8(tool.help),
            [this, kind = tool.kind] { m_model->arm(kind); });
    }
    // The action is looked up at the click, so with no addImage the button is still there and a
    // click does nothing.
    addButton(QStringLiteral("Image"), QStringLiteral("photo.badge.plus"), u'i',
        QStringLiteral("Put a picture on the recording — or drop one on the preview (I)"), [this] {
            if (m_actions.addImage)
                m_actions.addImage();
        });
    addButton(QStringLiteral("GIF"), QStringLiteral("face.smiling"), u'g',
        QStringLiteral("Search GIFs and stickers and add one at the playhead (G)"), [this] { toggle(Popover::gif); });
    // Subtitles is decided here, once: without the action there is no button, which is why the
    // lambda calls it unchecked and refresh must allow for a missing 'u'.
    if (m_actions.toggleSubtitles) {
        addButton(QStringLiteral("Subtitles"), QStringLiteral("captions.bubble"), u'u',
            QStringLiteral("Subtitles on or off, transcribed on this computer (U). Language and audio track are in "
                           "the inspector."),
            [this] { m_actions.toggleSubtitles(); });
    }
    column->addWidget(toolDivider(this), 0, Qt::AlignHCenter);
    column->addWidget(new SectionLabel(QStringLiteral("Brand"), this), 0, Qt::AlignHCenter);
    addButton(QStringLiteral("Logo"), QStringLiteral("seal"), u'l',
        QStringLiteral("Company or product logo in a corner of the frame (L)"), [this] { toggle(Popover::logo); });
    addButton(QStringLiteral("Watermark"), QStringLiteral("square.grid.3x3.topleft.filled"), u'w',
        QStringLiteral("Repeat the logo faintly across the recording (W)"), [this] { toggle(Popover::watermark); });
    column->addStretch(1);

    connect(m_model, &ToolStripModel::drawingToolChanged, this, &ToolStrip::refresh);
    connect(m_model, &ToolStripModel::editingCaptionChanged, this, &ToolStrip::refresh);
    connect(m_document, &ProjectDocument::projectChanged, this, &ToolStrip::refresh);
    // The signals tell of changes from now on; this call lights the buttons for the state the
    // model and document already have.
    refresh();
}

ToolStrip::~ToolStrip() = default;

// With subtitles there are 10 buttons, 2 headings and a divider: 13 items with 12 gaps, hence
// buttons + 2, so the gaps take 48 and the margins 20. Without subtitles it is 9 buttons and 11
// gaps. The count is written by hand, so a button added in the constructor must be counted here
// too. Measuring the heading makes a temporary widget, which needs a running QApplication.
int ToolStrip::columnHeight(bool subtitles)
{
    // Two headings, the divider and the buttons, kSpacing apart (the stretch below them takes none).
    const int buttons = subtitles ? 10 : 9;
    const int heading = SectionLabel(QString()).sizeHint().height();
    return 2 * kMargin + 2 * heading + kToolDividerHeight + buttons * ToolButton::kHeight + (buttons + 2) * kSpacing;
}

ToolButton* ToolStrip::addButton(
    const QString& title, const QString& symbol, QChar key, const QString& help, const std::function<void()>& action)
{
    // The cast holds because the constructor installs a QVBoxLayout.
    return m_keys.add(static_cast<QVBoxLayout*>(layout()), this, title, symbol, key, help, action);
}

void ToolStrip::setShortcutsActive(bool active)
{
    m_keys.setActive(active);
}

// A click on Subtitles calls the editor's action without touching this flag; the button lights
// once the editor reports the new state here.
void ToolStrip::setSubtitlesOn(bool on)
{
    m_subtitlesOn = on;
    refresh();
}

ToolButton* ToolStrip::button(QChar key) const
{
    return m_keys.button(key);
}

QKeySequence ToolStrip::keyOf(QChar key) const
{
    return m_keys.keyOf(key);
}

BrandingPopover* ToolStrip::brandingPopover(ToolStripModel::BrandPanel panel) const
{
    return panel == ToolStripModel::BrandPanel::logo ? m_logoPopup : m_watermarkPopup;
}

// Null until the popup is first opened, and again if it has been destroyed, as the members are
// QPointers.
QWidget* ToolStrip::popup(Popover popover) const
{
    switch (popover) {
    case Popover::gif:
        return m_gifPopup;
    case Popover::logo:
        return m_logoPopup;
    case Popover::watermark:
        return m_watermarkPopup;
    }
    return nullptr;
}

bool ToolStrip::isShowing(Popover popover) const
{
    const QWidget* shown = popup(popover);
    return shown && shown->isVisible();
}

void ToolStrip::toggle(Popover popover)
{
    setShowing(popover, !isShowing(popover));
}

// An empty optional equals none of the strings, so the first loop closes all three and the second
// opens nothing; an unknown name does the same. A named popup that is already open stays as it is,
// since setShowing returns early.
void ToolStrip::showPopover(const std::optional<QString>& name)
{
    const std::pair<Popover, QString> named[] = { { Popover::gif, QStringLiteral("gif") },
        { Popover::logo, QStringLiteral("logo") }, { Popover::watermark, QStringLiteral("watermark") } };
    // The others close before the named one opens, so that no popup opens over another.
    for (const auto& [popover, popoverName] : named) {
        if (name != popoverName)
            setShowing(popover, false);
    }
    for (const auto& [popover, popoverName] : named) {
        if (name == popoverName)
            setShowing(popover, true);
    }
}

void ToolStrip::setShowing(Popover popover, bool showing)
{
    if (showing == isShowing(popover))
        return;
    // Here isShowing was true, so the popup exists and can be used without a null check.
    if (!showing) {
        popup(popover)->hide();
        return;
    }
    // Each popup is made the first time it opens; a click outside closes it without reaching what lies there,
    // so the button that opened it does not open it again at once.
    if (popover == Popover::gif) {
        if (!m_gifPopup) {
            m_gifPopup = new QFrame(this, Qt::Popup);
            m_gifPopup->setFrameShape(QFrame::StyledPanel);
            auto* layout = new QVBoxLayout(m_gifPopup);
            layout->setContentsMargins(0, 0, 0, 0);
            // Keeps the frame at its layout's size hint, so it follows the picker when the
            // picker's hint changes.
            layout->setSizeConstraint(QLayout::SetFixedSize);
            m_gifPicker = new GifPicker(m_gifs, [this](const ImportedImage& image) {
                setShowing(Popover::gif, false);
                if (m_actions.insertImage)
                    m_actions.insertImage(image);
            });
            layout->addWidget(m_gifPicker);
            // The file panel closed the popup; the refusal is said in its footer, so it opens again.
            connect(m_gifPicker, &GifPicker::fileRefused, this, [this] { setShowing(Popover::gif, true); });
            m_gifPopup->setAttribute(Qt::WA_NoMouseReplay);
            // A click outside hides the popup without passing through setShowing; the filter sees
            // that too and refreshes the buttons.
            m_gifPopup->installEventFilter(this);
        }
        // The size must be settled before the move, because the position is worked out from it.
        m_gifPopup->adjustSize();
        m_gifPopup->move(BrandingPopover::besideLeadingEdge(button(u'g'), m_gifPopup->size()));
        m_gifPopup->show();
        return;
    }
    const bool logo = popover == Popover::logo;
    // A reference to the member, so that the panel made below is kept there and found at the next
    // opening.
    QPointer<BrandingPopover>& branding = logo ? m_logoPopup : m_watermarkPopup;
    if (!branding) {
        branding = new BrandingPopover(logo ? ToolStripModel::BrandPanel::logo : ToolStripModel::BrandPanel::watermark,
            m_document, m_supportFolder, this);
        branding->setAttribute(Qt::WA_NoMouseReplay);
        branding->installEventFilter(this);
    }
    branding->showBeside(button(logo ? u'l' : u'w'));
}

// Watches the popups, not the strip itself, and hands the event on after refreshing.
bool ToolStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
        refresh();
    return QWidget::eventFilter(watched, event);
}

// With no drawing tool armed the optional equals no kind, so the four drawing buttons go dark.
// Logo and Watermark are lit from the branding settings, not from whether their panels are open.
// Image has no row, as it has no lit state.
void ToolStrip::refresh()
{
    const std::optional<AnnotationKind> tool = m_model->drawingTool();
    const BrandingSettings& branding = m_document->project().render.branding;
    const std::pair<QChar, bool> lit[] = {
        { u't', m_model->editingCaption().has_value() },
        { u'r', tool == AnnotationKind::rectangle },
        { u'o', tool == AnnotationKind::ellipse },
        { u'a', tool == AnnotationKind::arrow },
        { u'p', tool == AnnotationKind::freehand },
        { u'g', isShowing(Popover::gif) },
        { u'u', m_subtitlesOn },
        { u'l', ToolStripModel::logoLit(branding) },
        { u'w', ToolStripModel::watermarkLit(branding) },
    };
    for (const auto& [key, on] : lit) {
        if (ToolButton* shown = button(key))
            shown->setActive(on);
    }
}

} // namespace tavrin
