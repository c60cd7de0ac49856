#pragma once

#include "ExportDialog/QuickExportModel.h"

#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace tavrin {

class PreviewView;

// What the quick-export widget asks of its surroundings. Each may be empty.
struct QuickExportWidgetHooks {
    // The close dot: takes the widget away (a running export goes on).
    std::function<void()> dismiss;
    // Edit: takes the widget away and opens the project in an editor.
    std::function<void()> edit;
    // The footer's settings button: brings the settings window forward on the pane it showed last.
    std::function<void()> showSettings;
    // The introduced widget was entered by the pointer (at every entry).
    std::function<void()> introduced;
};

// The card met right after a recording: the edited recording playing muted and looping (a PreviewView on the
// model's live preview, else the poster, else a spinner), and over it, under the pointer, Save…, Copy and Edit,
// the export settings in one line with a settings button, and a close dot. A recording whose sound was interrupted
// says where at the top, controls or not (SoundLoss). While an export runs it shows the
// progress with Cancel, then a result badge until the model is ready again; a failure's whole sentence, wrapped,
// stays until a click on it dismisses it (or the card goes). Introducing (the first showing
// ever) it is larger, has a pulsing ring and a callout above it.
//
// The widget is painted by hand; its 16-pixel margin holds the shadows where the window is translucent. Where it
// is not, the window should be cut to shape() and the card is painted opaque. Main thread.
class QuickExportWidget : public QWidget {
    Q_OBJECT

public:
    // `failure`: the badge of a failed export, which a click dismisses.
    enum class Control { close, save, copy, edit, cancel, settings, failure };

    static constexpr int kMargin = 16;
    static constexpr int kCalloutGap = 12;
    static constexpr int kControlsFadeMs = 140;

    QuickExportWidget(QuickExportModel& model, bool introducing, bool translucent, QuickExportWidgetHooks hooks,
        QWidget* parent = nullptr);
    ~QuickExportWidget() override;

    QuickExportModel& model() const { return m_model; }
    bool introducing() const { return m_introducing; }
    bool hovering() const { return m_hovering; }
    // Idle: while hovered or introducing; otherwise always, except while the poster is made.
    bool showsControls() const;
    // The controls' fade, 0 to 1.
    double controlsOpacity() const { return m_controlsOpacity; }

    QSize sizeHint() const override;
    // In the widget's coordinates.
    QRect cardRect() const;
    QRect calloutRect() const; // empty unless introducing
    // Where a control is now, in the widget's coordinates; nothing while it does not show.
    std::optional<QRect> controlRect(Control control) const;
    // The card, the ring and the callout: what an opaque window keeps of itself.
    QRegion shape() const;
    PreviewView* previewView() const { return m_view; }
    // The pointer's entry and exit set it; an offscreen picture of the widget under the pointer sets it itself. The
    // controls fade in or out over kControlsFadeMs.
    void setHovering(bool hovering);

    // The progress's percentage: the whole part of fraction × 100 and "%" (0.999 reads "99%").
    static QString percentText(double fraction);
    // The lines a failure's sentence shows in, as painted: together they are the whole sentence (each keeps the
    // space it ends with), unless even the smallest font cannot hold it in the card, where the last line is cut
    // with an ellipsis. Empty unless the export failed.
    QStringList failureLines() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class CardLayer;
    friend class CardLayer;

    void followState();
    void followPreview();
    void paintShadows(QPainter& painter) const;
    void paintCallout(QPainter& painter) const;
    void paintRing(QPainter& painter) const;
    void paintPicture(QPainter& painter) const;

    QuickExportModel& m_model;
    bool m_introducing;
    bool m_translucent;
    QuickExportWidgetHooks m_hooks;
    bool m_hovering = false;
    double m_controlsOpacity = 0;
    double m_glow = 0; // the ring's pulse, 0 to 1
    double m_spin = 0; // the spinner's turn, 0 to 1
    QVariantAnimation m_controlsFade;
    QVariantAnimation m_pulse;
    QVariantAnimation m_spinner;
    PreviewView* m_view = nullptr;
    CardLayer* m_layer;
};

} // namespace tavrin
