#pragma once

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tavrin {

class Preferences;
class ToggleSwitch;

// A row of pills, one a choice; the pill of the current choice is drawn lit (none when the current value is
// not offered). A click selects its pill and reports its position. Main thread.
class PillPicker : public QWidget {
    Q_OBJECT

public:
    PillPicker(const QStringList& labels, QWidget* parent = nullptr);
    // -1: no pill is current.
    void setCurrent(int index);
    int current() const { return m_current; }
    QPushButton* pill(int index) const;

signals:
    void picked(int index);

private:
    void restyle();

    QList<QPushButton*> m_pills;
    int m_current = -1;
};

// The Quick Export pane: the export settings the quick-export widget, Ctrl+C in the editor and the export sheet
// start from (format; frame rate; for MP4 resolution and compression with what the compression is good for;
// for GIF size with its summary and dithering) and whether the widget shows after a recording. Each control
// writes the whole ExportSettings back at once; values the controls do not offer (1440p, a frame rate other
// than 24, 30 or 60) stay stored and select nothing. Switching the format only switches which fields show.
// Main thread.
class QuickExportSettingsView : public QWidget {
    Q_OBJECT

public:
    explicit QuickExportSettingsView(Preferences& preferences, QWidget* parent = nullptr);

    PillPicker* formatPicker() const { return m_format; }
    QComboBox* frameRatePicker() const { return m_frameRate; }
    PillPicker* resolutionPicker() const { return m_resolution; }
    PillPicker* compressionPicker() const { return m_compression; }
    PillPicker* gifSizePicker() const { return m_gifSize; }
    QLabel* compressionText() const { return m_compressionText; }
    QLabel* gifSummary() const { return m_gifSummary; }
    QCheckBox* ditheringToggle() const { return m_dithering; }
    ToggleSwitch* widgetSwitch() const { return m_widget; }

    // "720px wide, 15 fps, 200 colours." for the GIF size preset at position index (small, balanced, crisp).
    static QString gifSummaryText(int index);

private:
    void read();

    Preferences& m_preferences;
    PillPicker* m_format;
    QComboBox* m_frameRate;
    PillPicker* m_resolution;
    PillPicker* m_compression;
    PillPicker* m_gifSize;
    QLabel* m_compressionText;
    QLabel* m_gifSummary;
    QCheckBox* m_dithering;
    ToggleSwitch* m_widget;
    QWidget* m_videoFields;
    QWidget* m_gifFields;
};

} // namespace tavrin
