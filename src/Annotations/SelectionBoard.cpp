/*
 * Turns each read of the X selection into a new QMimeData, and each write into a map from format
 * to bytes.
 */
#include "Annotations/SelectionBoard.h"

namespace tavrin {

SelectionBoard::SelectionBoard(const QString& name)
    : m_selection(name)
{
}

const QMimeData* SelectionBoard::mimeData() const
{
    const std::map<QString, QByteArray> content = m_selection.read();
    if (content.empty()) {
        m_read.reset();
        return nullptr;
    }
    // Replaces the previous result, so a pointer given out earlier is no longer valid.
    m_read = std::make_unique<QMimeData>();
    for (const auto& [format, bytes] : content)
        m_read->setData(format, bytes);
    return m_read.get();
}

bool SelectionBoard::setMimeData(QMimeData* data)
{
    // Takes ownership; null leaves the map empty, and that is written.
    const std::unique_ptr<QMimeData> taken(data);
    std::map<QString, QByteArray> content;
    if (taken) {
        for (const QString& format : taken->formats())
            content[format] = taken->data(format);
    }
    return m_selection.write(content);
}

} // namespace tavrin
