#pragma once

#include "Annotations/AnnotationBoard.h"
#include "Platform/X11/PrivateSelection.h"

#include <QMimeData>

#include <memory>

namespace tavrin {

// An annotation board on an X selection of the program's own (PrivateSelection): what is put on it travels through
// the X server and is read back from it, so a write fails as a clipboard write fails, and the user's clipboard is
// never touched. The selection is given up when the board goes. Any one thread at a time.
class SelectionBoard : public AnnotationBoard {
public:
    // name: the selection's name. Throws X11Error(NoDisplay) when no X server answers.
    explicit SelectionBoard(const QString& name);

    // Read from the selection's owner at every call.
    const QMimeData* mimeData() const override;
    // Every format of data, read back through the server.
    bool setMimeData(QMimeData* data) override;

private:
    PrivateSelection m_selection;
    mutable std::unique_ptr<QMimeData> m_read; // what mimeData() gave last
};

} // namespace tavrin
