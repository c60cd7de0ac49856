/*
 * Lists the microphones and cameras through the sound server and Qt Multimedia, and looks a chosen
 * id up in such a list. Nothing is cached, so a list says nothing about devices plugged in or
 * removed after it was made.
 */
#include "Capture/CaptureDevices.h"

#include "Platform/Pulse/AudioDevices.h"
#include "Support/Error.h"
#include "Support/Log.h"

#include <QCameraDevice>
#include <QMediaDevices>

namespace tavrin {

QList<CaptureDeviceOption> CaptureDevices::microphones()
{
    QList<CaptureDeviceOption> options;
    // A sound server failure is logged and not passed on, so the caller sees an empty list just as
    // it would with no microphone connected.
    try {
        for (const AudioSourceInfo& source : AudioDevices::query().microphones())
            options.append({ source.name, source.description });
    } catch (const Error& error) {
        qCWarning(log::session) << "no microphones:" << error.message() << error.detail();
    }
    return options;
}

QList<CaptureDeviceOption> CaptureDevices::cameras()
{
    QList<CaptureDeviceOption> options;
    for (const QCameraDevice& camera : QMediaDevices::videoInputs())
        options.append({ QString::fromUtf8(camera.id()), camera.description() });
    return options;
}

std::optional<QString> CaptureDevices::name(const std::optional<QString>& id, const QList<CaptureDeviceOption>& options)
{
    if (!id)
        return std::nullopt;
    for (const CaptureDeviceOption& option : options)
        if (option.id == *id)
            return option.name;
    return std::nullopt;
}

} // namespace tavrin
