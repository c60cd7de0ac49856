#pragma once

#include <QString>
#include <QStringList>

class QDomDocument;

namespace tavrin {

// The desktop's list of recently used files, which every program of the session shares: the freedesktop
// recently-used list, an XBEL file ($XDG_DATA_HOME/recently-used.xbel). Tavrin notes there each project it opens or
// saves, so that the desktop's file choosers and "Recent" places offer it too, and takes its own entries out again
// when the user clears Tavrin's recent projects.
//
// Each change reads the file in one pass (its memory a few times the file's size), changes only the entries it
// concerns, writes everything else back as it was and replaces the file atomically (QSaveFile). When the file
// changed on disk while the change was being made (another program wrote it), the change starts again from what is
// there now, so no other program's entry is lost. A file that cannot be read as such a list (damaged, or something
// else in its place) is left exactly as it is and the change is logged as not made. A prefix names the namespace its
// nearest declaration gives it (on its element or above); an element Tavrin adds uses a prefix that names the same for
// GLib's reader, which keeps every declaration it met for the rest of the file. A plain value naming the file; the
// changes run on the calling thread, their …Later forms on orderedWrites() in the order asked (the shared list can be
// large, and an editor's open or save does not wait for it; the quit does).
class DesktopRecents {
public:
    // file: the list's file; defaultFile() unless given.
    explicit DesktopRecents(QString file = defaultFile());

    // $XDG_DATA_HOME/recently-used.xbel (~/.local/share/recently-used.xbel).
    static QString defaultFile();
    const QString& file() const { return m_file; }

    // Notes the file or folder at path as used by Tavrin now: its entry (made when missing, typed as a Tavrin project)
    // is marked modified and visited now, and Tavrin's application record in it counts one use more. The file and
    // the data home are made when missing. False when the list was not changed (logged).
    bool note(const QString& path) const;
    // Notes to as note does for a file or folder moved there from from (a renamed project): from's entry, with the
    // other programs' records in it, becomes to's, unless to has one already; then from's leaves.
    bool noteMoved(const QString& from, const QString& to) const;
    // Takes the entries of the paths (files that went to the Trash) out of the list, whichever program used them.
    // False when the list could not be changed (logged); true when there was nothing to take out.
    bool forget(const QStringList& paths) const;
    // Takes Tavrin's application record out of every entry; an entry no other program had used goes with it. False
    // when the list could not be changed (logged); true when there was nothing to take out.
    bool forgetOwn() const;
    // The same on orderedWrites(), after every change asked before; the outcome is logged.
    void noteLater(const QString& path) const;
    void noteMovedLater(const QString& from, const QString& to) const;
    void forgetLater(const QStringList& paths) const;
    void forgetOwnLater() const;

    // The URL of the local path as the list's entries name it, encoded as GLib encodes it (g_filename_to_uri), so
    // that a program using GLib finds the same entry for the same file. Entries are found whatever their encoding.
    static QString uriOf(const QString& path);

    static constexpr const char* applicationName = "Tavrin";
    static constexpr const char* projectType = "inode/x-tavrin-project";

private:
    struct Wanted;
    // Reads the list, lets change edit the wanted entries (answering whether it changed anything) and writes it back
    // as above.
    template <class Change> bool update(const char* what, const Wanted& wanted, Change change) const;

    QString m_file;
};

} // namespace tavrin
