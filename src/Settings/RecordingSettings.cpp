/*
 * Builds the recording pane from form sections and ties each control to the preferences in both
 * directions. A user's change is stored at once, the capture options by way of a copied record
 * with one member replaced. The change signals call read(), which sets the controls without
 * storing anything, while the folder row refreshes itself. The constructor fills the form, ends it
 * with finish(), connects the signals and calls read() last.
 */
#include "Settings/RecordingSettings.h"

#include "Project/DefaultRecordingsFolder.h"
#include "Settings/FolderRow.h"
#include "Shell/Preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavrin {

namespace {

// Keeps each number as its entry's data, so the slots and read() work with the value and not with
// the text or position. The box has no parent until row() gives it one.
QComboBox* picker(const QList<std::pair<QString, int>>& entries)
{
    auto* box = new QComboBox;
    for (const auto& [text, value] : entries)
        box->addItem(text, value);
    return box;
}

} // namespace

RecordingSettings::RecordingSettings(Preferences& preferences, QWidget* parent)
    : SettingsForm(parent)
    , m_preferences(preferences)
    , m_taskbar(new QCheckBox(QStringLiteral("Show Tavrin in the taskbar")))
    , m_frameRate(picker({ { QStringLiteral("30 fps"), 30 }, { QStringLiteral("60 fps"), 60 } }))
    , m_countdown(picker(
          { { QStringLiteral("Off"), 0 }, { QStringLiteral("3 seconds"), 3 }, { QStringLiteral("5 seconds"), 5 } }))
    , m_systemAudio(new QCheckBox(QStringLiteral("Capture system audio")))
    , m_microphone(new QCheckBox(QStringLiteral("Capture microphone")))
{
    // An empty header adds no title label; the text given here becomes the footer below the card.
    addSection({}, QStringLiteral("The tray icon stays either way. Keep this on if your desktop shows no tray icons."))
        ->addWidget(m_taskbar);
    QVBoxLayout* capture = addSection();
    capture->addWidget(row(QStringLiteral("Frame rate"), m_frameRate));
    capture->addWidget(row(QStringLiteral("Countdown"), m_countdown));
    QVBoxLayout* audio = addSection(
        {}, QStringLiteral("Both are recorded as separate tracks, so you can balance them when you export."));
    audio->addWidget(m_systemAudio);
    audio->addWidget(m_microphone);
    // The default shown is the user's own, also while an automation keeps its recordings in its scratch folder: the
    // row only names it.
    m_folder = new FolderRow(QStringLiteral("Save to"),
        { [&preferences] { return preferences.recordingsDirectory(); },
            [&preferences](const std::optional<QString>& folder) { preferences.setRecordingsDirectory(folder); },
            DefaultRecordingsFolder::users(), false,
            QStringLiteral("Choose the folder new recordings are saved in.") });
    // The two lambdas in the row hold the preferences by reference, so the preferences must
    // outlive it.
    addSection()->addWidget(m_folder);
    finish();

    connect(m_taskbar, &QCheckBox::toggled, this, [this](bool on) { m_preferences.setShowInDock(on); });
    // Starts from the stored record each time, so the capture options without a control here are
    // written back unchanged. It is captured by value below because it ends with the constructor.
    const auto editCapture = [this](const std::function<void(CaptureOptions&)>& edit) {
        CaptureOptions options = m_preferences.capture();
        edit(options);
        m_preferences.setCapture(options);
    };
    // activated reports choices by the user only. Choosing "60 fps" at position 1 stores its data,
    // 60, and not the 1.
    connect(m_frameRate, &QComboBox::activated, this, [this, editCapture](int index) {
        editCapture([&](CaptureOptions& o) { o.frameRate = m_frameRate->itemData(index).toInt(); });
    });
    connect(m_countdown, &QComboBox::activated, this, [this, editCapture](int index) {
        editCapture([&](CaptureOptions& o) { o.countdown = m_countdown->itemData(index).toInt(); });
    });
    connect(m_systemAudio, &QCheckBox::toggled, this,
        [editCapture](bool on) { editCapture([&](CaptureOptions& o) { o.captureSystemAudio = on; }); });
    connect(m_microphone, &QCheckBox::toggled, this,
        [editCapture](bool on) { editCapture([&](CaptureOptions& o) { o.captureMicrophone = on; }); });

    connect(&preferences, &Preferences::showInDockChanged, this, &RecordingSettings::read);
    connect(&preferences, &Preferences::captureChanged, this, &RecordingSettings::read);
    connect(&preferences, &Preferences::recordingsDirectoryChanged, m_folder, &FolderRow::refresh);
    read();
}

// setChecked() emits toggled when it changes a box, which would store the preferences again in the
// middle of reading them, so the three boxes are blocked. The pickers need no blocker, since their
// slots listen to activated.
void RecordingSettings::read()
{
    const QSignalBlocker blockTaskbar(m_taskbar), blockSystem(m_systemAudio), blockMicrophone(m_microphone);
    m_taskbar->setChecked(m_preferences.showInDock());
    const CaptureOptions& options = m_preferences.capture();
    m_frameRate->setCurrentIndex(m_frameRate->findData(options.frameRate));
    // The search goes by value: a stored 5 gives position 2, and a value without an entry, such as
    // 10, gives -1 and clears the selection.
    m_countdown->setCurrentIndex(m_countdown->findData(options.countdown));
    m_systemAudio->setChecked(options.captureSystemAudio);
    m_microphone->setChecked(options.captureMicrophone);
}

} // namespace tavrin
