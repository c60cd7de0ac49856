/*
 * Keeps a single crash-recovery record on disk and hands it back at the next launch. While work
 * goes on, write() replaces the live file and clear() removes it; at launch claimForRecovery()
 * moves that file to the recovered slot and lets read() decide whether it can be offered. The
 * claim has to come before the session's first write(), which would otherwise replace the record
 * left by the session before.
 */
#include "Project/Autosave.h"

#include "Project/BundleFiles.h"
#include "Support/AtomicFile.h"
#include "Support/InputFile.h"
#include "Support/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavrin {

namespace {

// A record that decodes, or nothing; the file is left as it is.
std::optional<AutosaveRecord> decode(const QString& file)
{
    try {
        return json::decode<AutosaveRecord>(InputFile::read(file, InputFile::kDocumentBytes));
    } catch (const Error&) {
        return std::nullopt;
    }
}

} // namespace

Autosave::Autosave(QString directory)
    : m_directory(std::move(directory))
{
}

QString Autosave::directoryIn(const QString& supportFolder)
{
    return QDir(supportFolder).filePath(QLatin1String(folderName));
}

QString Autosave::livePath() const
{
    return QDir(m_directory).filePath(QLatin1String(liveFile));
}

QString Autosave::recoveredPath() const
{
    return QDir(m_directory).filePath(QLatin1String(recoveredFile));
}

void Autosave::write(const AutosaveRecord& record) const
{
    if (!QDir().mkpath(m_directory)) {
        qCWarning(log::editor) << "The autosave folder could not be made:" << m_directory;
        return;
    }
    try {
        AtomicFile::write(livePath(), record.toBytes());
    } catch (const Error& error) {
        qCWarning(log::editor) << "The autosave was not written:" << error.message() << error.detail();
    }
}

std::optional<AutosaveRecord> Autosave::claimForRecovery() const
{
    if (QFileInfo::exists(livePath())) {
        // QFile::rename refuses to overwrite, so an older recovered file has to go first. With no
        // live file this block is skipped, and a record claimed at an earlier launch is offered
        // again.
        QFile::remove(recoveredPath());
        QFile::rename(livePath(), recoveredPath());
    }
    return read(recoveredPath());
}

std::optional<AutosaveRecord> Autosave::read(const QString& file)
{
    // A slot that cannot be read (missing, not a regular file, too large) is left alone: it is not ours to remove.
    QByteArray bytes;
    try {
        bytes = InputFile::read(file, InputFile::kDocumentBytes);
    } catch (const FileError&) {
        return std::nullopt;
    }
    // Decoding has its own try block because only bytes that were read and proved bad may cost the
    // file.
    std::optional<AutosaveRecord> record;
    try {
        record = json::decode<AutosaveRecord>(bytes);
    } catch (const Error& error) {
        qCWarning(log::editor) << "An unreadable autosave was removed:" << error.message();
        QFile::remove(file);
        return std::nullopt;
    }
    if (!QFileInfo::exists(record->projectPath))
        return std::nullopt;
    return record;
}

void Autosave::clear(const QString& projectPath) const
{
    // decode() rather than read(): clearing must not delete an undecodable slot, and must still
    // match a record whose bundle has since gone.
    const std::optional<AutosaveRecord> record = decode(livePath());
    if (record && BundleFiles::standardized(record->projectPath) == BundleFiles::standardized(projectPath))
        clear();
}

void Autosave::clear() const
{
    QFile::remove(livePath());
}

void Autosave::clearRecovery() const
{
    QFile::remove(recoveredPath());
}

} // namespace tavrin
