#include "Editor/EditorTitleBar.h"

#include "Editor/EditorModel.h"
#include "Controls/Icons.h"
#include "Controls/Look.h"
#include "Controls/ModeSwitch.h"
#include "Project/OneShotTimer.h"
#include "Project/ProjectDocument.h"
#include "Shell/Preferences.h"
#include "Shell/ScreenshotWindows.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace tavrin {

namespace {

constexpr int kChevronSide = 10;
constexpr int kNameGap = 8; // two spaces of the name's font before the chevron

QMenu* menuWith(QWidget* parent, const std::vector<std::pair<QString, std::function<void()>>>& items)
{
    auto* menu = new QMenu(parent);
    for (const auto& [title, run] : items) {
        if (title.isEmpty())
            menu->addSeparator();
        else
            QObject::connect(menu->addAction(title), &QAction::triggered, menu, run);
    }
    return menu;
}

void setHelp(QWidget* widget, const QString& help)
{
    widget->setToolTip(help);
    widget->setAccessibleName(help);
}

} // namespace

DocumentTitle::DocumentTitle(std::function<void()> rename, std::function<void()> showInFileManager,
    std::function<void()> duplicate, QWidget* parent)
    : QToolButton(parent)
{
    std::vector<std::pair<QString, std::function<void()>>> items { { QStringLiteral("Rename…"), std::move(rename) },
        { QStringLiteral("Show in File Manager"), std::move(showInFileManager) } };
    if (duplicate)
        items.emplace_back(QStringLiteral("Duplicate"), std::move(duplicate));
    setMenu(menuWith(this, items));
    setPopupMode(QToolButton::InstantPopup);
    setAutoRaise(true);
    setToolTip(QStringLiteral("Rename, show in file manager or duplicate"));
    setFocusPolicy(Qt::TabFocus);
}

QFont DocumentTitle::nameFont() const
{
    QFont font = this->font();
    font.setPointSizeF(16);
    font.setWeight(QFont::DemiBold);
    return font;
}

void DocumentTitle::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    setAccessibleName(name);
    // The toolbar lays its widgets out at their minimum; the name takes its whole width up to the cap.
    setFixedSize(sizeHint());
    updateGeometry();
    update();
}

QSize DocumentTitle::sizeHint() const
{
    const QFontMetrics metrics(nameFont());
    // A few points of slack: the painter's text may measure a point wider than the advance.
    const int width = std::min(metrics.horizontalAdvance(m_name) + 4, kMaxWidth) + kNameGap + kChevronSide + 12;
    return { width, std::max(metrics.height(), kChevronSide) + 8 };
}

void DocumentTitle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Palette palette = Palette::current();
    if (underMouse() || isDown()) {
        painter.setPen(Qt::NoPen);
        QColor hover = palette.text;
        hover.setAlphaF(isDown() ? 0.12 : 0.07);
        painter.setBrush(hover);
        painter.drawRoundedRect(QRectF(rect()), Metrics::smallRadius, Metrics::smallRadius);
    }
    const QFont font = nameFont();
    const QFontMetrics metrics(font);
    const int room = width() - 12 - kNameGap - kChevronSide;
    const QString shown = metrics.elidedText(m_name, Qt::ElideMiddle, std::max(room, 0));
    painter.setFont(font);
    painter.setPen(palette.text);
    const QRect text(6, 0, metrics.horizontalAdvance(shown), height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, shown);
    const QRect chevron(text.right() + 1 + kNameGap, (height() - kChevronSide) / 2, kChevronSide, kChevronSide);
    // The chevron in the secondary colour: the symbol's shape filled with that colour.
    QImage glyph = Icons::icon(QStringLiteral("chevron.down"))
                       .pixmap(chevron.size(), devicePixelRatioF())
                       .toImage()
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tint(&glyph);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(glyph.rect(), palette.secondaryText);
    tint.end();
    painter.drawImage(chevron, glyph);
}

NewMenuButton::NewMenuButton(bool screenshot, std::function<void(bool)> newCapture, std::function<void()> importFile,
    QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(32);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(0);

    m_main = new QToolButton(this);
    m_main->setText(QStringLiteral("New"));
    m_main->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_main->setAutoRaise(true);
    m_main->setFixedHeight(26);
    QFont font = m_main->font();
    font.setPointSizeF(13);
    font.setWeight(QFont::DemiBold);
    m_main->setFont(font);
    if (screenshot) {
        m_main->setIcon(Icons::icon(QStringLiteral("camera.viewfinder")));
        m_main->setIconSize(QSize(12, 12));
    } else {
        QPixmap dot(QSize(16, 16) * devicePixelRatioF());
        dot.setDevicePixelRatio(devicePixelRatioF());
        dot.fill(Qt::transparent);
        QPainter painter(&dot);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::current().red);
        painter.drawEllipse(QRectF(4, 4, 8, 8));
        painter.end();
        m_main->setIcon(QIcon(dot));
        m_main->setIconSize(QSize(16, 16));
    }
    m_main->setStyleSheet(QStringLiteral("QToolButton { padding: 0px 10px 0px 7px; border: none; }"));
    setHelp(m_main, screenshot ? QStringLiteral("New screenshot (Ctrl+Shift+N)")
                               : QStringLiteral("New screen recording (Ctrl+N)"));
    connect(m_main, &QToolButton::clicked, this, [newCapture, screenshot] { newCapture(screenshot); });

    auto* separator = new QWidget(this);
    separator->setFixedSize(1, 18);
    separator->setAutoFillBackground(true);
    QPalette line = separator->palette();
    line.setColor(QPalette::Window, Palette::current().separator);
    separator->setPalette(line);

    m_menu = new QToolButton(this);
    m_menu->setIcon(Icons::icon(QStringLiteral("chevron.down")));
    m_menu->setIconSize(QSize(11, 11));
    m_menu->setFixedSize(28, 26);
    m_menu->setAutoRaise(true);
    m_menu->setPopupMode(QToolButton::InstantPopup);
    m_menu->setStyleSheet(QStringLiteral("QToolButton { border: none; } QToolButton::menu-indicator { image: none; }"));
    m_menu->setMenu(menuWith(m_menu,
        { { QStringLiteral("New Screen Recording"), [newCapture] { newCapture(false); } },
            { QStringLiteral("New Screenshot"), [newCapture] { newCapture(true); } }, { QString(), {} },
            { QStringLiteral("Import…"), std::move(importFile) } }));
    setHelp(m_menu, screenshot ? QStringLiteral("A screen recording, or import a file")
                               : QStringLiteral("A screenshot, or import a file"));

    row->addWidget(m_main);
    row->addWidget(separator, 0, Qt::AlignVCenter);
    row->addWidget(m_menu);
}

void NewMenuButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = Palette::current().text;
    fill.setAlphaF(0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), Metrics::radius, Metrics::radius);
}

EditorTitleBar::EditorTitleBar(EditorModel* model, Preferences& preferences, Actions actions, QWidget* parent)
    : QToolBar(parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("titleBar"));
    setMovable(false);
    setFloatable(false);
    toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::PreventContextMenu);

    // The mode switch leads: its library button shows or hides the recordings library (the shared
    // "workspace.showsLibrary"), its Screenshots half lets the screenshots window take this window's place.
    m_modes = new ModeSwitch(WorkspaceMode::recordings, true,
        [this](WorkspaceMode mode) {
            ScreenshotWindows* screenshots = ScreenshotWindows::current();
            if (mode == WorkspaceMode::screenshots && screenshots)
                screenshots->show(window());
        },
        this, std::move(actions.makeTimer));
    m_modes->setLibraryShown(preferences.showsLibrary());
    connect(m_modes, &ModeSwitch::libraryToggled, &preferences, &Preferences::setShowsLibrary);
    connect(&preferences, &Preferences::showsLibraryChanged, m_modes,
        [this, &preferences] { m_modes->setLibraryShown(preferences.showsLibrary()); });
    addWidget(m_modes);

    auto* leading = new QWidget(this);
    leading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(leading);
    m_title = new DocumentTitle(std::move(actions.rename), std::move(actions.showInFileManager),
        std::move(actions.duplicate), this);
    addWidget(m_title);
    auto* trailing = new QWidget(this);
    trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(trailing);

    m_new = new NewMenuButton(false, std::move(actions.newCapture), std::move(actions.importFile), this);
    addWidget(m_new);
    auto* gap = new QWidget(this);
    gap->setFixedWidth(Metrics::spacing);
    addWidget(gap);

    m_export = new QAction(Icons::icon(QStringLiteral("square.and.arrow.up")), QStringLiteral("Export"), this);
    m_export->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    m_export->setShortcutContext(Qt::WindowShortcut);
    m_export->setToolTip(QStringLiteral("Export MP4 or GIF (Ctrl+Shift+E)"));
    // The sheet opens on its options, not on an earlier result (the window resets the export when it shows it).
    connect(m_export, &QAction::triggered, model, [model] { model->setShowingExport(true); });
    auto* exportButton = new QToolButton(this);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    exportButton->setDefaultAction(m_export);
    exportButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Disabled, the accent fades rather than turning grey, so the button still reads as the window's main action.
    const QColor accent = Palette::current().accent;
    exportButton->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border-radius: 6px;"
                                               " padding: 5px 12px; font-weight: 600; }"
                                               "QToolButton:disabled { background: rgba(%2, %3, %4, 90);"
                                               " color: rgba(255, 255, 255, 170); }")
                                    .arg(accent.name())
                                    .arg(accent.red())
                                    .arg(accent.green())
                                    .arg(accent.blue()));
    addWidget(exportButton);

    connect(model, &EditorModel::projectChanged, this, &EditorTitleBar::follow);
    connect(model->document(), &ProjectDocument::titleChanged, this, &EditorTitleBar::follow);
    follow();
}

void EditorTitleBar::follow()
{
    const bool clips = m_model->hasClips();
    m_title->setName(clips ? m_model->document()->title() : QStringLiteral("Untitled project"));
    m_export->setEnabled(clips);
}

} // namespace tavrin
