/*
 * Builds the pane for saving screenshots: a folder row and a check box, each of which writes its
 * preference at once and is brought up to date by that preference's change signal.
 */
#include "Settings/ScreenshotSettings.h"

#include "Export/ExportFolder.h"
#include "Settings/FolderRow.h"
#include "Shell/Preferences.h"

#include <QCheckBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavrin {

ScreenshotSettings::ScreenshotSettings(Preferences& preferences, QWidget* parent)
    : SettingsForm(parent)
    , m_preferences(preferences)
    , m_clipboard(new QCheckBox(QStringLiteral("Also copy to the clipboard")))
{
    // The row reads and writes the folder through these two lambdas, which hold the preferences by
    // reference, so the preferences must outlive the row.
    m_folder = new FolderRow(QStringLiteral("Save to"),
        { [&preferences] { return preferences.screenshotsDirectory(); },
            [&preferences](const std::optional<QString>& folder) { preferences.setScreenshotsDirectory(folder); },
            exportDirectory(), true, QStringLiteral("Choose the folder Ctrl+S saves screenshots in.") });
    QVBoxLayout* section = addSection(QStringLiteral("Saving with Ctrl+S"),
        QStringLiteral("Ctrl+S in the screenshot editor saves the finished image as a PNG here, without asking. "
                       "Export (Ctrl+Shift+E) still lets you pick a name, folder and format."));
    section->addWidget(m_folder);
    section->addWidget(m_clipboard);
    finish();

    // Set before toggled is connected, so showing the stored value at the start does not write it.
    m_clipboard->setChecked(preferences.copyScreenshotOnSave());
    connect(m_clipboard, &QCheckBox::toggled, this, [this](bool on) { m_preferences.setCopyScreenshotOnSave(on); });
    connect(&preferences, &Preferences::copyScreenshotOnSaveChanged, this, [this] {
        // By now toggled is connected and would fire on setChecked(), so it is blocked while the
        // box follows the preference.
        const QSignalBlocker block(m_clipboard);
        m_clipboard->setChecked(m_preferences.copyScreenshotOnSave());
    });
    connect(&preferences, &Preferences::screenshotsDirectoryChanged, m_folder, &FolderRow::refresh);
}

} // namespace tavrin
