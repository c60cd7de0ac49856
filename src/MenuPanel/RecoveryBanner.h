#pragma once

#include "Project/AutosaveRecord.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

class QPushButton;

namespace tavrin {

class AppModel;

// The strip that offers auto-saved work after Tavrin quit with unsaved edits: "Unsaved changes to “<name>”"
// (cut in the middle when long), when it was auto-saved (relative, as the locale words it; fixed when shown),
// and Discard, "Open Auto-saved Project" and a close button that leaves the decision for later. A frameless
// window 780 px wide that stays on top, on every workspace, and never takes the focus; translucent where a
// compositing manager runs, opaque dark where none does. Main thread.
class RecoveryBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 780;

    RecoveryBanner(const AutosaveRecord& record, const QDateTime& now, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    // The title as drawn in the space it has.
    QString shownTitle() const;
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* closeButton() const { return m_close; }

signals:
    void openRequested();
    void discardRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_title;
    QString m_detail;
    QWidget* m_titleLabel;
    QPushButton* m_discard;
    QPushButton* m_open;
    QPushButton* m_close;
};

// Shows at most one recovery banner, at the top centre of the primary screen's work area: show() replaces one
// that is up. Open recovers through the application state (which closes the banner), Discard deletes the
// recovered autosave and clears the offer, close only hides the banner (the offer stays in the tray panel and
// the File menu). The model must outlive the controller. Main thread.
class RecoveryBannerController {
public:
    explicit RecoveryBannerController(AppModel& model);
    ~RecoveryBannerController();

    void show(const AutosaveRecord& record, const QDateTime& now = QDateTime::currentDateTime());
    void hide();
    // The banner on screen, else null.
    RecoveryBanner* banner() const { return m_banner; }

private:
    AppModel& m_model;
    QPointer<RecoveryBanner> m_banner;
};

} // namespace tavrin
