/*
 * Builds the faces and menus of the option chips from plain option values and keeps no state of
 * its own. A menu entry holds a copy of the options as they were when the menu was built; choosing
 * it changes its one setting in that copy and hands the whole value to the caller's function. A
 * menu must therefore be built again after the options change, or a choice would put back the old
 * values of the other settings. Device entries differ: they pass on only the device's id and leave
 * the storing to the caller.
 */
#include "CaptureBar/OptionChips.h"

namespace tavrin {

namespace OptionChips {

namespace {

const QString& divider()
{
    static const QString none;
    return none;
}

// "No …" first, then the devices by their full names.
QList<ChipMenuEntry> deviceMenu(const QString& none, std::function<void()> chooseNone,
    const QList<CaptureDeviceOption>& devices, const std::function<void(const QString&)>& choose)
{
    QList<ChipMenuEntry> entries { { none, false, std::move(chooseNone) } };
    // The divider comes only with devices below it: two devices give four entries, no devices give
    // the "No …" entry alone. No entry is checked, so the current device shows on the chip's face
    // and not in the menu.
    if (!devices.isEmpty())
        entries.append({ divider(), false, {} });
    // Each entry owns copies of the id and of choose, so it still works after the device list it
    // was built from is gone.
    for (const CaptureDeviceOption& device : devices)
        entries.append({ device.name, false, [choose, id = device.id] { choose(id); } });
    return entries;
}

QString afterCaptureTitle(ScreenshotOptions::AfterCapture after)
{
    switch (after) {
    case ScreenshotOptions::AfterCapture::openInEditor:
        return QStringLiteral("Open in editor");
    case ScreenshotOptions::AfterCapture::copyToClipboard:
        return QStringLiteral("Copy to clipboard");
    case ScreenshotOptions::AfterCapture::saveOnly:
        return QStringLiteral("Save only");
    }
    // Reached only by a value the switch does not name; the chip would then have no title.
    return {};
}

QString afterCaptureSymbol(ScreenshotOptions::AfterCapture after)
{
    switch (after) {
    case ScreenshotOptions::AfterCapture::openInEditor:
        return QStringLiteral("square.and.pencil");
    case ScreenshotOptions::AfterCapture::copyToClipboard:
        return QStringLiteral("doc.on.clipboard");
    case ScreenshotOptions::AfterCapture::saveOnly:
        return QStringLiteral("tray.and.arrow.down");
    }
    return {};
}

} // namespace

QString shortCameraName(const QString& name)
{
    // Without a " (" indexOf gives -1, and left(-1) returns the whole string, so such names pass
    // uncut.
    QString shortName = name.left(name.indexOf(QLatin1String(" (")));
    // The 7 is the length of " Camera" with its space. "Studio Camera (USB)" becomes "Studio
    // Camera" and then "Studio", while a plain "Camera" has no space before it and stays.
    if (shortName.endsWith(QLatin1String(" Camera")))
        shortName.chop(7);
    return shortName.isEmpty() ? name : shortName;
}

ChipFace cameraChip(const CaptureOptions& options, const QList<CaptureDeviceOption>& cameras)
{
    const QString help = QStringLiteral("Camera — recorded as a bubble you can place when you export");
    const std::optional<QString> name = CaptureDevices::name(options.cameraDeviceID, cameras);
    // An id for which no name is found shows as "No camera" too; the options themselves are not
    // changed here.
    if (!name)
        return { QStringLiteral("No camera"), QStringLiteral("video.slash"), false, false, help };
    // Reading the id without a check relies on a name being found only when an id is set.
    return { shortCameraName(*name), QStringLiteral("video"), true, false, help, *options.cameraDeviceID };
}

ChipFace microphoneChip(const CaptureOptions& options, const QList<CaptureDeviceOption>& microphones, bool hasSignal)
{
    const QString help = QStringLiteral("Microphone");
    // The flag alone decides whether the chip is on; hasSignal is ignored while it is off.
    if (!options.captureMicrophone)
        return { QStringLiteral("No microphone"), QStringLiteral("mic.slash"), false, false, help };
    // A device without a found name does not turn the chip off, as it does for the camera: it
    // reads "Default microphone" and stays on.
    return { CaptureDevices::name(options.microphoneDeviceID, microphones)
                 .value_or(QStringLiteral("Default microphone")),
        QStringLiteral("mic"), true, hasSignal, help };
}

ChipFace systemAudioChip(const CaptureOptions& options)
{
    const QString help = QStringLiteral("Sound from your computer, recorded on its own track");
    if (!options.captureSystemAudio)
        return { QStringLiteral("No system audio"), QStringLiteral("speaker.slash"), false, false, help };
    return { QStringLiteral("System audio"), QStringLiteral("speaker.wave.2"), true, false, help };
}

QList<ChipMenuEntry> cameraMenu(const QList<CaptureDeviceOption>& cameras, const CaptureOptions& options,
    const std::function<void(const CaptureOptions&)>& store, const std::function<void(const QString&)>& chooseCamera)
{
    // The camera has no flag beside its id, so clearing the id is what turns it off.
    return deviceMenu(
        QStringLiteral("No camera"),
        [options, store] {
            CaptureOptions changed = options;
            changed.cameraDeviceID.reset();
            store(changed);
        },
        cameras, chooseCamera);
}

QList<ChipMenuEntry> microphoneMenu(const QList<CaptureDeviceOption>& microphones, const CaptureOptions& options,
    const std::function<void(const CaptureOptions&)>& store,
    const std::function<void(const QString&)>& chooseMicrophone)
{
    return deviceMenu(
        QStringLiteral("No microphone"),
        [options, store] {
            // Both fields change together: with the id cleared as well, setting captureMicrophone
            // again later does not bring back the former device.
            CaptureOptions changed = options;
            changed.captureMicrophone = false;
            changed.microphoneDeviceID.reset();
            store(changed);
        },
        microphones, chooseMicrophone);
}

QList<ChipMenuEntry> systemAudioMenu(
    const CaptureOptions& options, const std::function<void(const CaptureOptions&)>& store)
{
    // Makes the action for either value. The captures are copies because the entries run after
    // this function has returned.
    const auto set = [options, store](bool on) {
        return [options, store, on] {
            CaptureOptions changed = options;
            changed.captureSystemAudio = on;
            store(changed);
        };
    };
    return { { QStringLiteral("No system audio"), false, set(false) },
        { QStringLiteral("System audio"), false, set(true) } };
}

ChipFace timerChip(const ScreenshotOptions& options)
{
    // Zero and below count as no timer. A stored 7 reads "7s timer" here although the menu does
    // not offer it.
    const bool on = options.timer > 0;
    return { on ? QStringLiteral("%1s timer").arg(options.timer) : QStringLiteral("No timer"),
        QStringLiteral("timer"), on, false, QStringLiteral("Wait before taking the screenshot") };
}

ChipFace pointerChip(const ScreenshotOptions& options)
{
    // The title is the same in both states; the symbol and isOn tell them apart.
    return { QStringLiteral("Hide cursor"),
        options.hideCursor ? QStringLiteral("cursorarrow.slash") : QStringLiteral("cursorarrow"), options.hideCursor,
        false, QStringLiteral("Leave the pointer out of the picture") };
}

ChipFace afterCaptureChip(const ScreenshotOptions& options)
{
    // Shown as on for every value, since none of the three ways means "off".
    return { afterCaptureTitle(options.afterCapture), afterCaptureSymbol(options.afterCapture), true, false,
        QStringLiteral("What happens once the screenshot is taken") };
}

QList<ChipMenuEntry> timerMenu(
    const ScreenshotOptions& options, const std::function<void(const ScreenshotOptions&)>& store)
{
    QList<ChipMenuEntry> entries;
    // A new duration needs only its number in this list; the check mark compares exactly, so a
    // stored 7 leaves all four entries unchecked.
    for (const int seconds : { 0, 3, 5, 10 }) {
        const QString title
            = seconds == 0 ? QStringLiteral("No timer") : QStringLiteral("%1 seconds").arg(seconds);
        entries.append({ title, options.timer == seconds, [options, store, seconds] {
                            ScreenshotOptions changed = options;
                            changed.timer = seconds;
                            store(changed);
                        } });
    }
    return entries;
}

QList<ChipMenuEntry> pointerMenu(
    const ScreenshotOptions& options, const std::function<void(const ScreenshotOptions&)>& store)
{
    const auto set = [options, store](bool hide) {
        return [options, store, hide] {
            ScreenshotOptions changed = options;
            changed.hideCursor = hide;
            store(changed);
        };
    };
    // Both check marks come from the one flag, so exactly one entry is checked.
    return { { QStringLiteral("Hide cursor"), options.hideCursor, set(true) },
        { QStringLiteral("Show cursor"), !options.hideCursor, set(false) } };
}

QList<ChipMenuEntry> afterCaptureMenu(
    const ScreenshotOptions& options, const std::function<void(const ScreenshotOptions&)>& store)
{
    QList<ChipMenuEntry> entries;
    // The titles come from the function the chip's face uses, so the entry and the chip read
    // alike.
    for (const auto after : { ScreenshotOptions::AfterCapture::openInEditor,
             ScreenshotOptions::AfterCapture::copyToClipboard, ScreenshotOptions::AfterCapture::saveOnly })
        entries.append({ afterCaptureTitle(after), options.afterCapture == after, [options, store, after] {
                            ScreenshotOptions changed = options;
                            changed.afterCapture = after;
                            store(changed);
                        } });
    return entries;
}

} // namespace OptionChips

} // namespace tavrin
