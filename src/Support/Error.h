#pragma once

#include <QString>
#include <exception>

namespace tavrin {

// The base of every error that can reach the user. message() is the sentence shown to the user; detail()
// holds what a library said (for the log only, never shown as the sentence).
class Error : public std::exception {
public:
    explicit Error(QString message, QString detail = {});

    const QString& message() const noexcept { return m_message; }
    const QString& detail() const noexcept { return m_detail; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_message;
    QString m_detail;
    QByteArray m_what;
};

// A failure of the file system: the operation's sentence plus the path involved.
class FileError : public Error {
public:
    using Error::Error;
};

} // namespace tavrin
