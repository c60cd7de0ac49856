#pragma once

// Real project bundles in a temporary folder, and a private Trash, for the document and library tests.

#include "Project/RecordingProject.h"
#include "Support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace tavrin::test {

// A 12.5 s display recording made on 2025-03-01 at 14:05:09 UTC.
inline CaptureMetadata bundleMetadata()
{
    CaptureMetadata m;
    m.createdAt = QDateTime(QDate(2025, 3, 1), QTime(14, 5, 9), Qt::UTC);
    m.duration = 12.5;
    m.pixelSize = QSizeF(2880, 1800);
    m.pointSize = QSizeF(1440, 900);
    m.scale = 2;
    m.frameRate = 60;
    m.target = CaptureTarget::Display{1};
    return m;
}

// Counts the emissions of one signal from now on.
class SignalCount {
public:
    template <class Sender, class Signal> SignalCount(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, [count = m_count] { ++*count; });
    }
    int count() const { return *m_count; }

private:
    std::shared_ptr<int> m_count = std::make_shared<int>(0);
};

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A saved bundle "<name>.tavrin" in folder with the initial edit, the default look and a capture.mov of
// movieBytes bytes.
inline RecordingProject makeBundle(const QString& folder, const QString& name, qsizetype movieBytes = 16)
{
    RecordingProject project;
    project.url = RecordingProject::makeBundleURL(folder, QDateTime::currentDateTime(), name);
    project.metadata = bundleMetadata();
    project.edits = EditState::initial(project.metadata.duration);
    project.save();
    writeFile(project.path(RecordingProject::captureFile), QByteArray(movieBytes, 'm'));
    return project;
}

inline QJsonObject readJsonObject(const QString& path)
{
    return QJsonDocument::fromJson(AtomicFile::read(path)).object();
}

// Points QFile::moveToTrash at a Trash inside a temporary folder for the fixture's lifetime: the Trash of
// the data home ($XDG_DATA_HOME/Trash) is used for files on the same mount as the home folder, so both are
// moved into the temporary folder, beside the files the test makes.
class PrivateTrash {
public:
    PrivateTrash()
        : m_oldDataHome(qgetenv("XDG_DATA_HOME"))
        , m_oldHome(qgetenv("HOME"))
        , m_hadDataHome(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
        , m_oldCurrent(QDir::currentPath())
    {
        const QString home = m_root.filePath(QStringLiteral("home"));
        QDir().mkpath(home + QStringLiteral("/data"));
        // A working folder of the test's own: a failed move to the Trash must leave nothing there either.
        QDir().mkpath(currentFolder());
        QDir::setCurrent(currentFolder());
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    }
    ~PrivateTrash()
    {
        QDir::setCurrent(m_oldCurrent);
        qputenv("HOME", m_oldHome);
        if (m_hadDataHome)
            qputenv("XDG_DATA_HOME", m_oldDataHome);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    PrivateTrash(const PrivateTrash&) = delete;
    PrivateTrash& operator=(const PrivateTrash&) = delete;

    // A folder for the test's own files, on the same mount as the Trash.
    QString folder(const QString& name = QStringLiteral("work")) const
    {
        const QString path = m_root.filePath(name);
        QDir().mkpath(path);
        return path;
    }
    QString currentFolder() const { return m_root.filePath(QStringLiteral("current")); }
    QString trashFiles() const { return m_root.filePath(QStringLiteral("home/data/Trash/files")); }
    QStringList trashed() const { return QDir(trashFiles()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    // Makes every later move to the Trash fail: a plain file takes the Trash folder's place.
    void breakTrash() const
    {
        QDir(m_root.filePath(QStringLiteral("home/data/Trash"))).removeRecursively();
        writeFile(m_root.filePath(QStringLiteral("home/data/Trash")), "not a folder");
    }

private:
    QTemporaryDir m_root;
    QByteArray m_oldDataHome;
    QByteArray m_oldHome;
    bool m_hadDataHome;
    QString m_oldCurrent;
};

} // namespace tavrin::test
