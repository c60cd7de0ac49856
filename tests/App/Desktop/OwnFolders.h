#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <optional>

namespace tavrin::test {

// Points the user's folders at the test's own for as long as it lives, so the application's start-up reads and
// writes nothing of the user's.
class OwnFolders {
public:
    explicit OwnFolders(const QTemporaryDir& home)
    {
        for (const auto& [name, folder] : std::map<QByteArray, QString> { { "HOME", home.path() },
                 { "XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")) },
                 { "XDG_DATA_HOME", home.filePath(QStringLiteral(".local/share")) } }) {
            m_saved[name]
                = qEnvironmentVariableIsSet(name.constData()) ? std::optional(qgetenv(name.constData())) : std::nullopt;
            qputenv(name.constData(), folder.toLocal8Bit());
        }
    }
    ~OwnFolders()
    {
        for (const auto& [name, value] : m_saved)
            value ? qputenv(name.constData(), *value) : qunsetenv(name.constData());
    }

private:
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
};

} // namespace tavrin::test
