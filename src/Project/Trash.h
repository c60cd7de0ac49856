#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tavrin {

// The user's home Trash ($XDG_DATA_HOME/Trash, with its "files" and "info" folders), as the desktop's file
// managers keep it: every item moved there gets a record, info/<name>.trashinfo, holding the path it came from
// (percent-encoded) and the date, written before the item is renamed into files/<name>. Every move of Tavrin's
// to the Trash goes through here. An item that cannot go there stays where it is, whole; nothing is ever
// deleted instead. Only a name already taken in the Trash is tried again under another name, a bounded number
// of times; any other failure ends the move at once. An item on another file system than the home Trash goes to
// that drive's own Trash (<top>/.Trash/<uid> where the drive has a shared one, else <top>/.Trash-<uid>, made
// owner-only; its records hold the path from the drive's top, both found along the item's real path, so that a folder
// linked onto the drive counts as that drive's), never copied. Synchronous, on the caller's thread.
class Trash {
public:
    // Why an item stayed where it is.
    struct Refusal {
        QString item; // the item's path
        QString trash; // the Trash folder meant to take it
        QString reason; // what is wrong and where, in words ("/home/ada/.local/share/Trash/info is not a folder")

        // "The Trash at <trash> could not take “<item>”: <reason>."
        QString sentence() const;
        bool operator==(const Refusal&) const = default;
    };

    struct Outcome {
        QString inTrash; // where the item is now, on success
        std::optional<Refusal> refusal; // why it is still where it was, on failure
        explicit operator bool() const { return !refusal; }
    };

    // The home Trash folder; empty when there is no home to put it in.
    static QString folder();

    // Moves the item at path (a symbolic link is moved itself, not its target) into the home Trash, making the
    // Trash's folders, readable by their owner only, when they are missing (the data home too).
    static Outcome move(const QString& path);

    // Puts an item that move() sent to the Trash back to path (which must be free) and drops its record. False
    // when it could not be moved back; it then stays in the Trash.
    static bool restore(const QString& inTrash, const QString& path);

    // The Path of a record: the absolute path's bytes with everything but unreserved characters and "/"
    // percent-encoded, control characters included, as a URL's path is.
    static QByteArray encodedPath(const QString& path);

    // How many names one move tries when those before it are taken.
    static constexpr int maximumNames = 1000;
};

} // namespace tavrin
