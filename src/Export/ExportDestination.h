#pragma once

#include <QString>

#include <memory>

namespace tavrin {

// Where an export puts its finished file, and whether a file already there may be replaced. A file the user chose
// (a save panel asked about replacing it) or a copy of fixed name is replaced; a name the export made up only
// names the first try: when the finished file is moved into place and the name is taken by then (another export
// finished first), the file takes the next free numbered name beside it (PartialFile::moveIntoPlace).
// placed() says where it went once the export succeeded. Copies share what placed() gives.
class ExportDestination {
public:
    // A destination that is replaced when it exists.
    ExportDestination(QString path) // NOLINT(google-explicit-constructor): any path is such a destination
        : m_path(std::move(path))
    {
    }
    // A made-up name, which never replaces a file.
    static ExportDestination freeName(QString path)
    {
        ExportDestination destination(std::move(path));
        destination.m_replaces = false;
        return destination;
    }

    const QString& path() const { return m_path; }
    bool replaces() const { return m_replaces; }
    // Where the finished file is: empty until it is in place. Set on the export's thread before its future
    // finishes; read after that.
    QString placed() const { return *m_placed; }
    void setPlaced(const QString& path) const { *m_placed = path; }

private:
    QString m_path;
    bool m_replaces = true;
    std::shared_ptr<QString> m_placed = std::make_shared<QString>();
};

} // namespace tavrin
