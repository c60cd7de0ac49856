#pragma once

#include "ExportDialog/QuickExportModel.h"
#include "ExportDialog/QuickExportPanel.h"
#include "Project/OpenDocuments.h"
#include "Project/RecordingProject.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSettings>
#include <QVariantAnimation>

#include <functional>
#include <memory>
#include <optional>

namespace tavrin {

class Compositor;
class Preferences;

// What the quick-export controller needs from the application around it.
struct QuickExportHooks {
    // The application's compositor; none (no GPU device) opens the editor instead of the widget.
    std::function<std::shared_ptr<Compositor>()> compositor;
    // Opens a project in an editor window (Edit, and a presentation without a compositor).
    std::function<void(const RecordingProject&)> openEditor;
    // Brings the settings window forward on the pane it showed last.
    std::function<void()> showSettings;
    // The models' 3 s reset (a test fires it); empty: a timer.
    std::function<std::unique_ptr<QuickExportResetTimer>()> resetTimer;
    // The application's registry of bundles in use: the shown bundle is held there while the widget shows it, so
    // the recordings library's auto-clear leaves it alone. None: nothing is held.
    QPointer<OpenDocuments> inUse;
};

// Shows the quick-export widget in its floating panel right after a recording was saved, and takes it away. The
// controller owns the panel and the widget's model, places the panel, lets it rise into place, remembers where
// the user left it and introduces the widget (a larger card, a ring and a callout) until the user has met it.
// Main thread only.
//
// Places are the panel's bottom-left corner in Qt's global coordinates over QScreen::availableGeometry (the y just
// below the panel's last row). The first presentations ever (the introduction) are centred 48 pixels above the
// bottom of the primary screen's work area and never remembered; later ones open where the last one was closed,
// pulled inside the first screen it meets (the right and top edges win where the panel does not fit), or 24/24 in
// from the work area's bottom-left corner when the stored place meets no screen. Where such a later place would
// hide part of another shown window of the application, the first corner of the work area (24/24 in) that hides
// none is taken, else the one hiding the least; the introduction keeps its place over any window. Stored in the
// preferences' file: "quickExportWidgetOrigin" ("{x, y}") and "hasSeenQuickExportWidget" (a Boolean).
class QuickExportController : public QObject {
    Q_OBJECT

public:
    static constexpr int kIntroductionLift = 48;
    static constexpr int kFallbackInset = 24;
    static constexpr int kRiseDistance = 18;
    static constexpr int kRiseMs = 320;

    QuickExportController(Preferences& preferences, QuickExportHooks hooks, QObject* parent = nullptr);
    ~QuickExportController() override;

    // Shows the widget for a saved recording, replacing the one shown now, and holds its bundle in use until the
    // widget goes; without a compositor the project opens in an editor instead.
    void present(const RecordingProject& project);
    // Takes the widget away (remembering its place unless it was the introduction) and lets go of its bundle;
    // nothing when none shows. An export under way goes on to its end.
    void dismiss();

    QuickExportPanel* panel() const { return m_panel; }
    QuickExportModel* model() const { return m_model; }
    bool introducing() const { return m_introducing; }
    // The corner the panel rises to while it arrives; nothing otherwise.
    std::optional<QPoint> risingTo() const { return m_risingTo; }

    // Placement, over work areas in Qt's global coordinates.
    static QPoint introductionCorner(QSize panel, const QRect& available);
    static QPoint fallbackCorner(const QRect& available);
    // The stored corner pulled inside the first screen whose work area its rectangle meets; nothing when none.
    static std::optional<QPoint> restoredCorner(QPoint stored, QSize panel, const QList<QRect>& screens);
    // The fallback corner, then the other corners of the work area, each 24/24 in.
    static QList<QPoint> otherCorners(QSize panel, const QRect& available);
    // The first corner whose card (the panel less its shadow margin) hides none of the windows' frames; where each
    // hides some, the one that hides the least (the earliest of equals).
    static QPoint clearCorner(const QList<QPoint>& corners, QSize panel, const QList<QRect>& windows);
    static QString cornerText(QPoint corner);
    static std::optional<QPoint> parseCorner(const QString& text);

signals:
    // A panel was shown or taken away.
    void panelChanged();

private:
    void place();
    void rise();

    Preferences& m_preferences;
    QuickExportHooks m_hooks;
    QSettings m_settings;
    QPointer<QuickExportPanel> m_panel;
    QPointer<QuickExportModel> m_model;
    OpenDocuments::Hold m_shownBundle;
    bool m_introducing = false;
    std::optional<QPoint> m_risingTo;
    QVariantAnimation m_rise;
};

} // namespace tavrin
