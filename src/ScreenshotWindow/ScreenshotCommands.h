#pragma once

#include "Annotations/AnnotationClipboard.h"

#include <QKeySequence>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QClipboard;
class QMimeData;
class QShortcut;
class QWidget;

namespace tavrin {

class ScreenshotEditorModel;
class ScreenshotOutput;

// The screenshots window's keyboard commands and its paste. Each command is a window shortcut on the host widget
// whose key is attached only while its condition holds and cleared otherwise, so a text field with the focus gets
// the key then:
//
//   Copy          Ctrl+C     not typing, a visible image   the selected annotations, else the finished image
//   Save          Ctrl+S     a visible image (typing too)  the finished image saved as a PNG
//   Capture Area  Ctrl+A     not typing                    a new area capture onto the canvas
//   Paste         Ctrl+V     not typing                    annotations, else an image, else a beep
//   Duplicate     Ctrl+D     not typing, annotations       the selected annotations beside themselves
//   Delete        Backspace  not typing, a selection       the selected annotations, else the selected image
//   Delete        Delete     as Backspace                  as Backspace
//   Cancel        Escape     no tool, steps or crop, and   leaves the tool; without one clears the selection
//                            no caption being typed
//   Done          Return     the crop tool                 leaves crop mode, keeping the crop
//                 and Enter
//
// Escape is this Cancel only while the annotation overlay's own Escape (ending a drawing tool) is off, so exactly
// one of them has the key. Pasted and duplicated annotations are re-identified copies nudged by 0.02 of the canvas's
// annotation space per step; repeated pastes of one clipboard content step further each time. Main thread only;
// the model, the output and the clipboard must outlive it.
class ScreenshotCommands : public QObject {
    Q_OBJECT

public:
    enum class Command { copy, save, captureArea, paste, duplicate, deleteBackward, deleteForward, cancel, done };

    // The shortcuts live on host (their window's shortcuts); they are made at once and follow the model from then on.
    ScreenshotCommands(ScreenshotEditorModel& model, ScreenshotOutput& output, QClipboard& clipboard, QWidget* host);
    ~ScreenshotCommands() override;

    // The command's shortcut; its key is empty (and it is disabled) while the command's condition does not hold.
    QShortcut* shortcut(Command command) const;
    bool isAttached(Command command) const;

    // Something is selected: annotations or an image.
    bool hasSelection() const;

    // Copy: the selected annotations to the clipboard with the notice "Copied the annotation" or "Copied <n>
    // annotations"; with none of them there, the finished image, closing the window when nothing is selected.
    void copyCommand();
    // Copies of the selected annotations one step beside them, selected, with the notice "Duplicated the annotation"
    // or "Duplicated <n> annotations"; the clipboard and the paste steps are left alone.
    void duplicateSelection();
    void cancel();
    void captureArea();
    // Removes the selected annotations (notice "Deleted <n> annotations" for more than one) or else the selected
    // image.
    void deleteSelection();

    // Paste: the annotations on the clipboard, else a picture (stored in the library as "Pasted image", then put
    // on the canvas and selected), else a beep. Annotations copied from a recording are refused with a beep and
    // a notice.
    void paste();
    // Whether paste() finds something to take in that clipboard content: annotations or a picture.
    static bool canPaste(const QMimeData* data);
    // True when the clipboard held annotations, pasted or refused.
    bool pasteAnnotations();
    // Writes the placement's pictures into the canvas's assets folder and adds its annotations to the canvas,
    // spanning the whole time, with their blur regions and step numbers, selected alone. An annotation whose
    // picture could not be written is left out and the notice "Could not paste the image" says so; false then.
    // A placement that would take the canvas past ScreenshotCanvas::maxAnnotations places nothing, beeps and shows
    // ScreenshotWorkspace::fullNotice; false too.
    bool place(const AnnotationClipboard::Placement& placement);
    // The canvas's annotations of those ids as a clipboard payload of the canvas; none when no id is on it.
    std::optional<AnnotationClipboard> copyable(const QSet<QUuid>& ids) const;

    // How often the clipboard's contents changed since this object exists.
    int changeCount() const { return m_changeCount; }

    static constexpr const char* kRecordingRefused = "Copied from a recording \u2014 paste it there";
    static constexpr const char* kImageNotPasted = "Could not paste the image";

private:
    struct Entry {
        Command command;
        QList<QKeySequence> keys;
        std::function<bool()> attached;
        QShortcut* shortcut = nullptr;
    };

    void follow();
    bool hasVisibleImage() const;

    ScreenshotEditorModel& m_model;
    ScreenshotOutput& m_output;
    QClipboard& m_clipboard;
    QWidget* m_host;
    std::vector<Entry> m_entries;
    int m_changeCount = 0;
};

} // namespace tavrin
