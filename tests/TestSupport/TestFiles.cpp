#include "TestFiles.h"

#include "Support/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavrin::test {

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size()) << path.toStdString();
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QJsonObject readJsonObject(const QString& path)
{
    return QJsonDocument::fromJson(AtomicFile::read(path)).object();
}

void writeEarlierExport(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("an earlier export") < 0)
        throw std::runtime_error("cannot write the earlier export");
}

QStringList folderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QStringList entriesBesideProjects(const QString& folder)
{
    QStringList names = folderEntries(folder);
    names.removeIf([](const QString& name) { return name.endsWith(QLatin1String(".tavrin")); });
    return names;
}

} // namespace tavrin::test
