#pragma once

#include <QStringList>
#include <optional>

namespace tavrin {

// What the command line asked the application to do once it has started. Filled once by Main before the
// application object exists and only read afterwards (main thread).
struct LaunchRequest {
    std::optional<QString> projectToOpen;           // absolute path after "--open"
    std::optional<QString> screenshotsDirectory;    // absolute path after "--screenshots"
    std::optional<QString> screenshotModeDirectory; // absolute path after "--screenshot-mode-tour"

    bool operator==(const LaunchRequest&) const = default;

    // The requests of this process, as Main recorded them.
    static const LaunchRequest& current();
    static void setCurrent(const LaunchRequest& request);
};

} // namespace tavrin
