#pragma once

#include <QString>

class QDomDocument;

namespace tavrin {

// The desktop's list of recently used files, which every program of the session shares: the freedesktop
// recently-used list, an XBEL file ($XDG_DATA_HOME/recently-used.xbel). Tavrin notes there each project it opens or
// saves, so that the desktop's file choosers and "Recent" places offer it too, and takes its own entries out again
// when the user clears Tavrin's recent projects.
//
// Each change reads the file, changes only Tavrin's part of it and replaces it atomically (QSaveFile). When the file
// changed on disk while the change was being made (another program wrote it), the change starts again from what is
// there now, so no other program's entry is lost. A file that cannot be read as such a list (damaged, or something
// else in its place) is left exactly as it is and the change is logged as not made. A plain value naming the file;
// note and forgetOwn run on the calling thread, noteLater and forgetOwnLater on orderedWrites() in the order asked
// (the shared list can be large, and an editor's open or save does not wait for it; the quit does).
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
    // Takes Tavrin's application record out of every entry; an entry no other program had used goes with it. False
    // when the list could not be changed (logged); true when there was nothing to take out.
    bool forgetOwn() const;
    // The same on orderedWrites(), after every change asked before; the outcome is logged.
    void noteLater(const QString& path) const;
    void forgetOwnLater() const;

    static constexpr const char* applicationName = "Tavrin";
    static constexpr const char* projectType = "inode/x-tavrin-project";

private:
    // Reads the list, lets change edit it (answering whether it changed anything) and writes it back as above.
    template <class Change> bool update(const char* what, Change change) const;

    QString m_file;
};

} // namespace tavrin
