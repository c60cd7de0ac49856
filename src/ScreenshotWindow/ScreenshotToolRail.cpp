/*
 * Builds a column of lettered buttons from a table and keeps their lit state in step with the
 * editor model. A click changes the model or the workspace and does not light its button; the
 * change comes back as a signal, and refresh() lights the buttons from the state it finds. A
 * second path, refreshKeys(), attaches or detaches the letters as typing starts and ends. The
 * branding popups write through a binding to the open canvas, whose change signal refreshes both
 * the buttons and the popups.
 */
#include "ScreenshotWindow/ScreenshotToolRail.h"

#include "Controls/Look.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "ScreenshotWindow/ScreenshotEditorModel.h"
#include "ToolStrip/ToolButton.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin {

namespace {

struct RailTool {
    const char* title;
    const char* symbol;
    char16_t key;
    const char* help;
    ScreenshotTool tool;
};

// The order here is the order on the rail. A key is also how refresh() and toolOf() find their
// button or tool, so it must be unique in the table and differ from t, l and w, which the
// constructor gives out itself.
constexpr RailTool kTools[] = {
    { "Rectangle", "rectangle", u'r', "Draw a rectangle on the canvas (R)", ScreenshotTool::rectangle },
    { "Circle", "circle", u'o', "Draw a circle or ellipse on the canvas (O)", ScreenshotTool::ellipse },
    { "Arrow", "arrow.up.right", u'a', "Draw an arrow on the canvas (A)", ScreenshotTool::arrow },
    { "Draw", "pencil.tip", u'p', "Draw freehand on the canvas; Esc when done (P)", ScreenshotTool::freehand },
    { "Highlight", "highlighter", u'h', "Highlight part of the screenshot (H)", ScreenshotTool::highlight },
    { "Blur", "square.grid.3x3.middle.filled", u'b', "Blur anything private \u2014 passwords, names, emails (B)",
        ScreenshotTool::blur },
    { "Steps", "1.circle", u'n', "Click to number the steps of a walkthrough (N)", ScreenshotTool::steps },
    { "Crop", "crop", u'c', "Crop the selected image (C)", ScreenshotTool::crop },
};

// The rail's column, on the bar colour of the palette in force.
class Column : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The palette is asked at each paint, so a changed one shows with the next repaint and
        // nothing has to be stored.
        QPainter painter(this);
        painter.fillRect(rect(), Palette::current().surface);
    }
};

} // namespace

ScreenshotToolRail::ScreenshotToolRail(
    ScreenshotEditorModel* model, QString supportFolder, std::function<void()> addCaption, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_supportFolder(std::move(supportFolder))
    , m_addCaption(std::move(addCaption))
    , m_keys(this)
{
    // Calling an empty std::function throws, so the default is put in place before a button can
    // run it.
    if (!m_addCaption)
        m_addCaption = [model] { model->addCaption(); };
    setFixedWidth(kWidth);

    // The column as it is when it fits; in a shorter window the same column scrolls, with no bar on either axis.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the column fill the viewport, so its colour reaches the bottom when the buttons need
    // less height; when they need more, the column keeps its minimum height and scrolls.
    m_scroll->setWidgetResizable(true);
    // Has no parent until setWidget() below gives it to the scroll area. Its layout must be there
    // before the first addButton(), which fetches it from the column.
    m_column = new Column;
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 10, 0, 10);
    column->setSpacing(4);
    column->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    column->addWidget(new SectionLabel(QStringLiteral("Annotate"), m_column), 0, Qt::AlignHCenter);
    // Text is not in the table because it stands for no tool: toolOf(u't') is empty and the click
    // leaves the current tool as it is.
    addButton(QStringLiteral("Text"), QStringLiteral("textformat"), u't',
        QStringLiteral("Add a caption and type it on the canvas (T)"), [this] { m_addCaption(); });
    for (const RailTool& tool : kTools) {
        addButton(QString::fromUtf8(tool.title), QString::fromUtf8(tool.symbol), tool.key, QString::fromUtf8(tool.help),
            [this, chosen = tool.tool] {
                // With the arrow set, Arrow again gives no tool, while Blur replaces the arrow
                // directly.
                m_model->setTool(m_model->tool() == chosen ? std::nullopt : std::optional(chosen));
            });
    }
    column->addWidget(toolDivider(m_column), 0, Qt::AlignHCenter);
    column->addWidget(new SectionLabel(QStringLiteral("Brand"), m_column), 0, Qt::AlignHCenter);
    addButton(QStringLiteral("Logo"), QStringLiteral("seal"), u'l',
        QStringLiteral("Company or product logo in a corner of the canvas (L)"), [this] { toggle(Popover::logo); });
    addButton(QStringLiteral("Watermark"), QStringLiteral("square.grid.3x3.topleft.filled"), u'w',
        QStringLiteral("Repeat the logo faintly across the images (W)"), [this] { toggle(Popover::watermark); });
    m_scroll->setWidget(m_column);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    // A caption being edited matters twice, so its signal is in both lists: it lights Text here
    // and takes the letters off the buttons below.
    for (const auto signal : { &ScreenshotEditorModel::toolChanged, &ScreenshotEditorModel::editingCaptionChanged })
        connect(model, signal, this, &ScreenshotToolRail::refresh);
    for (const auto signal : { &ScreenshotEditorModel::editingCaptionChanged,
             &ScreenshotEditorModel::editingTextChanged, &ScreenshotEditorModel::searchingLibraryChanged })
        connect(model, signal, this, &ScreenshotToolRail::refreshKeys);
    // Branding is part of the canvas, so this covers a change made in a popup as well as one from
    // elsewhere. A popup not opened yet is null and skipped.
    connect(&model->workspace(), &ScreenshotWorkspace::canvasChanged, this, [this] {
        refresh();
        for (BrandingPopover* shown : { m_logoPopup.data(), m_watermarkPopup.data() }) {
            if (shown)
                shown->refresh();
        }
    });
    // The signals tell only of changes, so the starting state is read once here. It must come
    // after the last addButton(), because refresh() uses the button of each letter without a null
    // check.
    refresh();
    refreshKeys();
}

ScreenshotToolRail::~ScreenshotToolRail() = default;

void ScreenshotToolRail::addButton(
    const QString& title, const QString& symbol, QChar key, const QString& help, const std::function<void()>& action)
{
    // The cast holds because the constructor gives the column a QVBoxLayout.
    m_keys.add(static_cast<QVBoxLayout*>(m_column->layout()), m_column, title, symbol, key, help, action);
}

std::optional<ScreenshotTool> ScreenshotToolRail::toolOf(QChar key)
{
    for (const RailTool& tool : kTools) {
        if (tool.key == key)
            return tool.tool;
    }
    return std::nullopt;
}

ToolButton* ScreenshotToolRail::button(QChar key) const
{
    return m_keys.button(key);
}

QKeySequence ScreenshotToolRail::keyOf(QChar key) const
{
    return m_keys.keyOf(key);
}

bool ScreenshotToolRail::shortcutsActive() const
{
    return !m_model->isTyping();
}

void ScreenshotToolRail::refreshKeys()
{
    m_keys.setActive(shortcutsActive());
}

// Null until toggle() has made that popup, so callers must check it.
BrandingPopover* ScreenshotToolRail::popover(Popover popover) const
{
    return popover == Popover::logo ? m_logoPopup : m_watermarkPopup;
}

bool ScreenshotToolRail::isShowing(Popover which) const
{
    const BrandingPopover* shown = popover(which);
    return shown && shown->isVisible();
}

// The binding holds the workspace and not a canvas, so a popup kept open or reused reads and
// writes whichever canvas is open at that moment. Writing copies the whole canvas, replaces its
// branding alone and hands it back through setCanvas(), which leaves the other settings as they
// were. The workspace must outlive the binding.
BrandingBinding ScreenshotToolRail::branding() const
{
    ScreenshotWorkspace* workspace = &m_model->workspace();
    return { [workspace] { return workspace->canvas().render.branding; },
        [workspace](const BrandingSettings& branding) {
            ScreenshotCanvas canvas = workspace->canvas();
            canvas.render.branding = branding;
            workspace->setCanvas(canvas);
        } };
}

void ScreenshotToolRail::toggle(Popover which)
{
    // A key can arrive while the popup shows; it then closes the popup instead of opening it anew.
    if (isShowing(which)) {
        popover(which)->hide();
        return;
    }
    // Each popup is made the first time it opens; a click outside closes it without reaching what lies there, so
    // the button that opened it does not open it again at once.
    const bool logo = which == Popover::logo;
    // A reference to the member, so the popup made below is kept there and found again by
    // popover() and the next toggle. The rail is its parent and deletes it.
    QPointer<BrandingPopover>& shown = logo ? m_logoPopup : m_watermarkPopup;
    if (!shown) {
        shown = new BrandingPopover(logo ? ToolStripModel::BrandPanel::logo : ToolStripModel::BrandPanel::watermark,
            branding(), m_supportFolder, this);
        shown->setAttribute(Qt::WA_NoMouseReplay);
    }
    shown->showBeside(button(logo ? u'l' : u'w'));
}

void ScreenshotToolRail::refresh()
{
    const std::optional<ScreenshotTool> tool = m_model->tool();
    const BrandingSettings& branding = m_model->workspace().canvas().render.branding;
    button(u't')->setActive(m_model->editingCaption().has_value());
    // With no tool set, the empty optional equals none of the rows, so the whole table goes unlit;
    // otherwise just the matching row is lit.
    for (const RailTool& each : kTools)
        button(each.key)->setActive(tool == each.tool);
    button(u'l')->setActive(ToolStripModel::logoLit(branding));
    button(u'w')->setActive(ToolStripModel::watermarkLit(branding));
}

} // namespace tavrin
