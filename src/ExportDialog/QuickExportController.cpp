#include "ExportDialog/QuickExportController.h"

#include "ExportDialog/QuickExportModel.h"
#include "ExportDialog/QuickExportPanel.h"
#include "ExportDialog/QuickExportWidget.h"
#include "Platform/X11/ShellHints.h"
#include "Shell/Preferences.h"
#include "Support/StoredValues.h"

#include <QApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <limits>

namespace tavrin {

namespace {

constexpr const char* kOriginKey = "quickExportWidgetOrigin";
constexpr const char* kSeenKey = "hasSeenQuickExportWidget";

std::optional<QRect> primaryArea()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->availableGeometry();
    return std::nullopt;
}

// Work areas in the order the primary screen first, then the others as Qt lists them.
QList<QRect> workAreas()
{
    QList<QRect> areas;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        areas.append(primary->availableGeometry());
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen != primary)
            areas.append(screen->availableGeometry());
    return areas;
}

} // namespace

QuickExportController::QuickExportController(Preferences& preferences, QuickExportHooks hooks, QObject* parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_hooks(std::move(hooks))
    , m_settings(preferences.fileName(), QSettings::IniFormat)
{
    m_rise.setDuration(kRiseMs);
    m_rise.setEasingCurve(QEasingCurve::OutCubic);
    m_rise.setStartValue(0.0);
    m_rise.setEndValue(1.0);
    connect(&m_rise, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (!m_panel || !m_risingTo)
            return;
        const double progress = value.toDouble();
        m_panel->setContentOffset(int(std::lround(kRiseDistance * (1 - progress))));
        if (m_panel->translucent())
            m_panel->setWindowOpacity(progress);
    });
    connect(&m_rise, &QVariantAnimation::finished, this, [this] {
        if (m_panel && m_risingTo) {
            m_panel->setContentOffset(0);
            m_panel->setWindowOpacity(1);
        }
        m_risingTo.reset();
    });
}

QuickExportController::~QuickExportController()
{
    delete m_panel;
    delete m_model;
}

QPoint QuickExportController::introductionCorner(QSize panel, const QRect& available)
{
    return { available.x() + (available.width() - panel.width()) / 2,
        available.y() + available.height() - kIntroductionLift };
}

QPoint QuickExportController::fallbackCorner(const QRect& available)
{
    return { available.x() + kFallbackInset, available.y() + available.height() - kFallbackInset };
}

std::optional<QPoint> QuickExportController::restoredCorner(QPoint stored, QSize panel, const QList<QRect>& screens)
{
    const QRect placed(QPoint(stored.x(), stored.y() - panel.height()), panel);
    for (const QRect& area : screens) {
        if (!area.intersects(placed))
            continue;
        const int right = area.x() + area.width();
        const int bottom = area.y() + area.height();
        // Where the panel does not fit, the right and the top edges win (they are applied last).
        const int x = std::min(right - panel.width(), std::max(stored.x(), area.x()));
        const int y = std::max(area.y() + panel.height(), std::min(stored.y(), bottom));
        return QPoint(x, y);
    }
    return std::nullopt;
}

QString QuickExportController::cornerText(QPoint corner)
{
    return QStringLiteral("{%1, %2}").arg(corner.x()).arg(corner.y());
}

std::optional<QPoint> QuickExportController::parseCorner(const QString& text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\{\s*(-?\d+(?:\.\d+)?)\s*,\s*(-?\d+(?:\.\d+)?)\s*\}$)"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    return QPoint(int(std::lround(match.captured(1).toDouble())), int(std::lround(match.captured(2).toDouble())));
}

void QuickExportController::present(const RecordingProject& project)
{
    std::shared_ptr<Compositor> compositor = m_hooks.compositor ? m_hooks.compositor() : nullptr;
    if (!compositor) {
        if (m_hooks.openEditor)
            m_hooks.openEditor(project);
        return;
    }
    dismiss();

    if (m_hooks.inUse)
        m_shownBundle = m_hooks.inUse->hold(project.url);
    m_model = new QuickExportModel(
        project, std::move(compositor), m_preferences, m_hooks.resetTimer ? m_hooks.resetTimer() : nullptr);
    m_model->setInUse(m_hooks.inUse);
    m_model->startLivePreview();
    m_introducing = !readStoredBool(m_settings.value(kSeenKey), false);

    QuickExportWidgetHooks hooks;
    hooks.dismiss = [this] { dismiss(); };
    hooks.edit = [this, project] {
        dismiss();
        if (m_hooks.openEditor)
            m_hooks.openEditor(project);
    };
    hooks.showSettings = m_hooks.showSettings;
    hooks.introduced = [this] {
        m_settings.setValue(kSeenKey, true);
        m_settings.sync();
    };
    const bool translucent = compositingManagerRuns();
    m_panel = new QuickExportPanel(new QuickExportWidget(*m_model, m_introducing, translucent, hooks), translucent);
    place();
    rise();
    emit panelChanged();
}

QList<QPoint> QuickExportController::otherCorners(QSize panel, const QRect& available)
{
    const int left = available.x() + kFallbackInset;
    const int right = available.x() + available.width() - kFallbackInset - panel.width();
    const int bottom = available.y() + available.height() - kFallbackInset;
    const int top = available.y() + kFallbackInset + panel.height();
    return { { left, bottom }, { right, bottom }, { right, top }, { left, top } };
}

QPoint QuickExportController::clearCorner(const QList<QPoint>& corners, QSize panel, const QList<QRect>& windows)
{
    // What hides a window is the card: the margin around it holds only the shadows.
    const auto covered = [&](QPoint corner) {
        const QRect card = QRect(QPoint(corner.x(), corner.y() - panel.height()), panel)
                               .adjusted(QuickExportWidget::kMargin, QuickExportWidget::kMargin,
                                   -QuickExportWidget::kMargin, -QuickExportWidget::kMargin);
        qint64 area = 0;
        for (const QRect& window : windows) {
            const QRect both = card.intersected(window);
            area += qint64(both.width()) * both.height();
        }
        return area;
    };
    QPoint best = corners.value(0);
    qint64 least = std::numeric_limits<qint64>::max();
    for (const QPoint& corner : corners) {
        const qint64 area = covered(corner);
        if (area < least) {
            least = area;
            best = corner;
        }
        if (area == 0)
            break;
    }
    return best;
}

void QuickExportController::place()
{
    const QSize size = m_panel->size();
    const std::optional<QRect> primary = primaryArea();
    // The introduction is centred at the bottom of the work area whatever shows there: it is met there once, and
    // the editor's menus at the top are no place for it.
    if (m_introducing) {
        if (primary)
            m_panel->moveBottomLeft(introductionCorner(size, *primary));
        return;
    }
    QList<QPoint> corners;
    if (const std::optional<QPoint> stored = parseCorner(m_settings.value(kOriginKey).toString())) {
        if (const std::optional<QPoint> corner = restoredCorner(*stored, size, workAreas()))
            corners.append(*corner);
    }
    if (primary)
        corners.append(otherCorners(size, *primary));
    if (corners.isEmpty())
        return;
    // The widget floats above every window: where its place would hide part of one of Tavrin's shown windows (the
    // editor brought back after the recording, its sidebar's buttons at the bottom-left), a corner of the work area
    // that hides none is taken instead.
    QList<QRect> windows;
    for (const QWidget* window : QApplication::topLevelWidgets())
        if (window != m_panel && window->isVisible() && !window->testAttribute(Qt::WA_DontShowOnScreen)
            && !(window->windowType() == Qt::ToolTip || window->windowType() == Qt::Popup))
            windows.append(window->frameGeometry());
    m_panel->moveBottomLeft(clearCorner(corners, size, windows));
}

// The widget comes up 18 pixels from below into its place over 0.32 s, fading in where windows can be translucent.
// The window itself stays where it was placed: moving a managed window frame by frame races the window manager's
// own configure notices, which could leave it a few pixels off its place.
void QuickExportController::rise()
{
    m_risingTo = m_panel->bottomLeft();
    m_panel->setContentOffset(kRiseDistance);
    if (m_panel->translucent())
        m_panel->setWindowOpacity(0);
    m_panel->show();
    m_rise.stop();
    m_rise.start();
}

void QuickExportController::dismiss()
{
    if (!m_panel)
        return;
    if (m_introducing)
        m_settings.setValue(kSeenKey, true);
    else
        m_settings.setValue(kOriginKey, cornerText(m_risingTo.value_or(m_panel->bottomLeft())));
    m_settings.sync();
    m_rise.stop();
    m_risingTo.reset();
    // Dismissal can come from the widget's own click: the panel and the model go once that has returned. The
    // model's export, if one runs, goes on without it.
    m_panel->hide();
    m_panel->deleteLater();
    m_panel = nullptr;
    if (m_model)
        m_model->deleteLater();
    m_model = nullptr;
    m_shownBundle.release();
    emit panelChanged();
}

} // namespace tavrin
