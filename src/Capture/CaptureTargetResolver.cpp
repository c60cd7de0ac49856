/*
 * Turns a chosen display, window or region into the grab, stream settings and pixel size of a
 * recording. It works on one ShareableContent snapshot, so displays, windows and scale are judged
 * together and nothing is asked of the X server while resolving. A region or display grab also
 * carries the ids of windows to leave out, while a window grab carries none. What cannot be
 * recorded ends in a Failure whose message is ready for the user.
 */
#include "Capture/CaptureTargetResolver.h"

#include "Capture/RecordingWriter.h"

namespace tavrin {

namespace {

QString sentence(CaptureTargetResolver::Failure::Kind kind)
{
    switch (kind) {
    case CaptureTargetResolver::Failure::Kind::displayNotFound:
        return QStringLiteral("That display is no longer connected.");
    case CaptureTargetResolver::Failure::Kind::windowNotFound:
        return QStringLiteral("That window has closed.");
    // Leaves the switch for the return below it, which also gives the function a result on every
    // path.
    case CaptureTargetResolver::Failure::Kind::emptyRegion:
        break;
    }
    return QStringLiteral("Select a larger area to record.");
}

// Takes a size in points and gives whole even pixels, because 4:2:0 video stores colour at half
// the width and height.
QSizeF evenPixels(QSizeF points, double scale)
{
    return QSizeF(RecordingWriter::evenSize(points * scale));
}

} // namespace

ShareableContent ShareableContent::current()
{
    const Desktop desktop;
    ShareableContent content;
    content.displays = desktop.displays();
    // The front-to-back order is kept. A window that exists but is not on screen is left out here,
    // so resolve() reports it as windowNotFound.
    for (const WindowInfo& window : desktop.windowsFrontToBack())
        if (window.onScreen)
            content.windows.append(window);
    content.bypassing = desktop.windowsBypassingManager();
    content.scale = desktop.scale();
    return content;
}

CaptureTargetResolver::Failure::Failure(Kind kind)
    : Error(sentence(kind))
    , m_kind(kind)
{
}

double CaptureTargetResolver::displayScale(const DisplayInfo& display)
{
    // Guards the division against a missing or zero size. For example, 2880 pixels across 1440
    // points give 2.
    if (display.frame.width() < 1 || display.pixelSize.width() < 1)
        return 1;
    return display.pixelSize.width() / display.frame.width();
}

// The returned reference points into content.displays, so content must outlive it and stay
// unchanged meanwhile.
const DisplayInfo& CaptureTargetResolver::chooseDisplay(const ShareableContent& content, uint32_t id)
{
    if (content.displays.isEmpty())
        throw Failure(Failure::Kind::displayNotFound);
    for (const DisplayInfo& display : content.displays)
        if (display.id == id)
            return display;
    return content.displays.first();
}

QList<uint32_t> CaptureTargetResolver::ownWindows(const ShareableContent& content, const CaptureOptions& options,
    std::optional<int64_t> excludingProcess)
{
    QList<uint32_t> own;
    // Without a process id there is nothing to compare with, so nothing is excluded even when the
    // option is on.
    if (!options.excludeOrvelItself || !excludingProcess)
        return own;
    for (const QList<WindowInfo>* list : { &content.windows, &content.bypassing })
        for (const WindowInfo& window : *list)
            if (window.processId == *excludingProcess)
                own.append(window.id);
    return own;
}

ResolvedTarget CaptureTargetResolver::resolve(const CaptureTarget& target, const CaptureOptions& options,
    const ShareableContent& content, std::optional<int64_t> excludingProcess)
{
    ResolvedTarget resolved;
    StreamConfiguration& configuration = resolved.configuration;
    // Options from elsewhere than the settings are checked too: a recording at a rate its own reader refuses
    // could not be opened.
    configuration.frameRate = options.checked().frameRate;
    configuration.captureSystemAudio = options.captureSystemAudio;
    configuration.captureMicrophone = options.captureMicrophone;
    // The device id is left absent when the microphone is off, so a remembered choice does not
    // reach the configuration.
    if (options.captureMicrophone)
        configuration.microphoneDeviceID = options.microphoneDeviceID;
    const QList<uint32_t> own = ownWindows(content, options, excludingProcess);

    if (const auto* display = target.as<CaptureTarget::Display>()) {
        const DisplayInfo& chosen = chooseDisplay(content, display->id);
        resolved.scale = displayScale(chosen);
        resolved.pointRect = chosen.frame;
        resolved.grab = GrabTarget::forArea(chosen.frame);
        configuration.excludedWindows = own;
    } else if (const auto* window = target.as<CaptureTarget::Window>()) {
        const WindowInfo* found = nullptr;
        for (const WindowInfo& candidate : content.windows)
            if (candidate.id == window->id)
                found = &candidate;
        if (!found)
            throw Failure(Failure::Kind::windowNotFound);
        // The display under the window's centre gives the scale; off every display, the desktop's.
        resolved.scale = content.scale;
        for (const DisplayInfo& display : content.displays) {
            // The first display holding the centre wins, so a window spread over two displays
            // takes the scale of the one with its middle.
            if (display.frame.contains(found->frame.center())) {
                resolved.scale = displayScale(display);
                break;
            }
        }
        resolved.pointRect = found->frame;
        resolved.grab = GrabTarget::forWindow(found->id);
    } else if (const auto* region = target.as<CaptureTarget::Region>()) {
        // A negative width or height is refused, not turned round: the area the user chose is not that.
        const QRectF& rect = region->rect;
        // Written as a negated test so that a NaN width or height, for which every comparison is
        // false, is refused too. Exactly 16 by 16 is accepted.
        if (!(rect.width() >= 16 && rect.height() >= 16))
            throw Failure(Failure::Kind::emptyRegion);
        // The display only supplies the scale here. The rectangle is grabbed as given, in global
        // points, without being clipped to that display.
        const DisplayInfo& chosen = chooseDisplay(content, region->displayID);
        resolved.scale = displayScale(chosen);
        resolved.pointRect = rect;
        resolved.grab = GrabTarget::forArea(rect);
        configuration.excludedWindows = own;
    }
    // Done last because each kind of target sets its own rectangle and scale first. A region of
    // 800 by 600 points at scale 2 comes to 1600 by 1200 pixels.
    resolved.pixelSize = evenPixels(resolved.pointRect.size(), resolved.scale);
    return resolved;
}

} // namespace tavrin
