#pragma once

#include "Project/AutosaveRecord.h"

#include <QString>

#include <optional>

namespace tavrin {

// The one crash-recovery slot of the application, in a folder of its own (usually <support>/Autosave, with
// <support> = AppPaths::support(); automations pass a scratch folder). Two files live there:
// - autosave.json, the live slot: the latest unsaved state of whichever dirty document wrote last;
// - recovered.json, the claimed slot: the live slot as it was found at launch, kept until the user opens or
//   discards it.
// A plain value naming the folder; every operation is a synchronous file call on the main thread and never
// reports an error (a slot that cannot be written is simply missing at the next launch).
class Autosave {
public:
    explicit Autosave(QString directory);

    // <supportFolder>/Autosave, the folder the application uses.
    static QString directoryIn(const QString& supportFolder);

    const QString& directory() const { return m_directory; }
    QString livePath() const; // autosave.json
    QString recoveredPath() const; // recovered.json

    // Creates the folder when needed and replaces autosave.json atomically.
    void write(const AutosaveRecord& record) const;

    // At launch: when autosave.json exists it replaces recovered.json; then the record in recovered.json is
    // returned as read() gives it. Creates nothing when neither file exists.
    std::optional<AutosaveRecord> claimForRecovery() const;

    // The record in file, when it can be offered: nothing for a file that cannot be read (left alone), a file
    // that does not decode (deleted: it can never be offered), or a record whose project folder is missing
    // (kept: the folder may be on a drive that is not mounted now).
    static std::optional<AutosaveRecord> read(const QString& file);

    // Removes autosave.json only when it holds a record of that bundle (paths compared after resolving "."
    // and ".."); an unreadable or undecodable slot stays.
    void clear(const QString& projectPath) const;
    // Remove autosave.json / recovered.json; a missing file is no error.
    void clear() const;
    void clearRecovery() const;

    static constexpr const char* folderName = "Autosave";
    static constexpr const char* liveFile = "autosave.json";
    static constexpr const char* recoveredFile = "recovered.json";

private:
    QString m_directory;
};

} // namespace tavrin
