#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QShortcut;
class QToolButton;

namespace tavrin {

class AudioMenu;
class ShortcutButton;
class TimelineLanes;
class TimelineModel;

// The row above the lanes: the transport (play or pause, a frame back or forward, the playhead's time over the
// duration), Split, the speed menu, the Audio menu, Delete, then on the right Fit (while zoomed in) and
// the counts of clips and automatic zooms. Split and Delete lose their titles while the lanes are narrower than
// the compact width or the whole row does not fit the toolbar's width, the speed menu drops "Speed " and the
// Audio menu shows its symbol alone. Space plays or pauses, S splits, Backspace and
// Delete delete (and the Audio menu's items take Ctrl+Alt+R and Ctrl+Alt+I), but only while the model's
// shortcutsActive is true: otherwise their key sequences are cleared, so a focused text field gets the keys.
// Everything is read again from the model, the preview and the lanes' viewport when they change. Main thread only.
class TimelineToolbar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 28;

    // The model and the lanes must outlive the toolbar.
    TimelineToolbar(TimelineModel* model, TimelineLanes* lanes, QWidget* parent = nullptr);

    // The texts of the row, as plain functions.
    // "00:05 / 01:02"; from an hour on "1:00:03".
    static QString timeText(double current, double duration);
    // "2 clips"; empty below two clips, where no count shows.
    static QString clipCountText(int clips);
    // "1 zoom", "3 zooms"; empty without zooms.
    static QString zoomCountText(int zooms);
    static QString deleteTitle(bool deletesRecording);
    static QString deleteHelp(bool deletesRecording);
    static QString playHelp(bool playing);

    QToolButton* playButton() const { return m_play; }
    QToolButton* backButton() const { return m_back; }
    QToolButton* forwardButton() const { return m_forward; }
    QLabel* timeLabel() const { return m_time; }
    ShortcutButton* splitButton() const { return m_split; }
    QToolButton* speedButton() const { return m_speed; }
    ShortcutButton* deleteButton() const { return m_delete; }
    QToolButton* fitButton() const { return m_fit; }
    QToolButton* clipCount() const { return m_clips; }
    QToolButton* zoomCount() const { return m_zooms; }
    QToolButton* audioButton() const { return m_audio; }
    AudioMenu* audioMenu() const { return m_audioMenu; }
    // The row is compact now.
    bool isCompact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void refreshCompact();
    void applyCompact(bool compact);
    void refreshTime();
    void refreshKeys();

    TimelineModel* m_model;
    TimelineLanes* m_lanes;
    QToolButton* m_play;
    QToolButton* m_back;
    QToolButton* m_forward;
    QLabel* m_time;
    ShortcutButton* m_split;
    QToolButton* m_speed;
    QToolButton* m_audio;
    AudioMenu* m_audioMenu;
    ShortcutButton* m_delete;
    QToolButton* m_fit;
    QToolButton* m_clips;
    QToolButton* m_zooms;
    QShortcut* m_playKey;
    QShortcut* m_splitKey;
    QShortcut* m_backspaceKey;
    QShortcut* m_deleteKey;
    bool m_compact = false;
};

} // namespace tavrin
