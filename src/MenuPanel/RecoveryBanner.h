#pragma once

#include "Project/AutosaveRecord.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QPushButton;

namespace tavrin {

class AppModel;

// The strip that offers auto-saved work after Tavrin quit with unsaved edits: "Unsaved changes to “<name>”"
// (cut in the middle when long), when it was auto-saved (relative, as the locale words it; fixed when shown; the
// line wraps onto more lines rather than cut, and the banner is as high as they need),
// and Discard, "Open Auto-saved Project" and a close button that leaves the decision for later. The same strip
// offers a recording that Tavrin completed after it stopped mid-recording: "Recovered “<name>”", how much of it
// was saved, "Open Recording" and the close button (no Discard: the recording is the user's). A frameless
// window 780 px wide that stays on top, on every workspace, and never takes the focus; translucent where a
// compositing manager runs, opaque dark where none does. Main thread.
class RecoveryBanner : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 780;

    RecoveryBanner(const AutosaveRecord& record, const QDateTime& now, QWidget* parent = nullptr);
    // A recovered recording named name whose saved part runs seconds.
    RecoveryBanner(const QString& name, double seconds, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString detail() const { return m_detail; }
    // The title as drawn in the space it has.
    QString shownTitle() const;
    // Null on a recovered recording's banner.
    QPushButton* discardButton() const { return m_discard; }
    QPushButton* openButton() const { return m_open; }
    QPushButton* closeButton() const { return m_close; }

    QSize sizeHint() const override;

signals:
    void openRequested();
    void discardRequested();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    RecoveryBanner(QString title, QString detail, const QString& openText, bool discardable, const QString& later,
        QWidget* parent);

    QString m_title;
    QString m_detail;
    QWidget* m_titleLabel;
    QPushButton* m_discard = nullptr;
    QPushButton* m_open;
    QPushButton* m_close;
};

// Shows at most one recovery banner, at the top centre of the primary screen's work area. The auto-saved work's
// banner comes first: show() replaces whatever is up. Its Open recovers through the application state (which
// closes the banner), Discard deletes the recovered autosave and clears the offer, close only hides the banner
// (the offer stays in the tray panel and the File menu). Recovered recordings wait their turn and show one at a
// time once no banner is up; Open opens the recording in an editor, close just goes (the recording stays in the
// recent list). The model must outlive the controller. Main thread.
class RecoveryBannerController {
public:
    explicit RecoveryBannerController(AppModel& model);
    ~RecoveryBannerController();

    void show(const AutosaveRecord& record, const QDateTime& now = QDateTime::currentDateTime());
    // Offers a recovered recording's bundle, now or after the banners before it; one offered already is not
    // offered twice. A bundle that does not read as a project is left out.
    void offerRecording(const QString& bundle);
    // Closes the auto-saved work's banner (a recording's stays); the next offer shows.
    void hide();
    // The banner on screen, else null.
    RecoveryBanner* banner() const { return m_banner; }
    // The bundle the banner on screen offers; empty for auto-saved work or none.
    const QString& shownRecording() const { return m_shownRecording; }

private:
    void present(RecoveryBanner* banner);
    void closeBanner();
    void showNextRecording();

    AppModel& m_model;
    QPointer<RecoveryBanner> m_banner;
    QString m_shownRecording;
    QStringList m_waiting; // recordings to offer, first first
    QStringList m_offered; // every recording offered since the start
};

} // namespace tavrin
