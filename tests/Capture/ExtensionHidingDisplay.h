#pragma once

#include <QByteArray>
#include <QList>

#include <memory>

namespace tavrin::test {

// A display that passes every connection through to the X server DISPLAY names, except that the named
// extensions are not there: QueryExtension answers "not present" for them, as a server built without them
// would. Everything else reaches the real server unchanged. DISPLAY points at this display while it exists;
// connections still open at the end are cut. Clients must use the machine's byte order (as xcb does).
class ExtensionHidingDisplay {
public:
    explicit ExtensionHidingDisplay(QList<QByteArray> hiddenExtensions);
    ~ExtensionHidingDisplay();
    ExtensionHidingDisplay(const ExtensionHidingDisplay&) = delete;
    ExtensionHidingDisplay& operator=(const ExtensionHidingDisplay&) = delete;

    bool running() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tavrin::test
