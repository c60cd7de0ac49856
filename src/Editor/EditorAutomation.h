#pragma once

#include "Project/AnnotationKind.h"
#include "Timeline/TimelineSelection.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace tavrin {

// How a guided tour drives the open editor: it sets a request, which every editor applies once (a change to
// none does nothing). Main thread only; one instance, shared().
class EditorAutomation : public QObject {
    Q_OBJECT

public:
    struct Request {
        QUuid id = QUuid::createUuid(); // makes every request distinct
        std::optional<double> seek; // seconds
        std::optional<AnnotationKind> tool; // none disarms the drawing tool
        std::optional<TimelineSelection> selection;
        std::optional<QString> popover; // read by the tool strip: "gif", "logo", "watermark"
        bool showExport = false; // false closes the export sheet
        std::optional<QUrl> dropFile; // as if dropped on the centre of the preview
        bool askDeleteRecording = false; // ask to delete the first clip of the recording
        bool confirmDelete = false; // delete what is being asked about
        bool undo = false;
        bool closeSheets = false;

        bool operator==(const Request&) const = default;
    };

    static EditorAutomation& shared();

    const std::optional<Request>& request() const { return m_request; }
    void setRequest(std::optional<Request> request);

signals:
    void requestChanged();

private:
    std::optional<Request> m_request;
};

} // namespace tavrin
