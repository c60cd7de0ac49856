#pragma once

#include "Project/AnnotationKind.h"
#include "Timeline/TimelineSelection.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace tavrin {

// How a guided tour drives the open editors: it sets a request, which every open editor applies once through its
// ordinary actions. The editor view and the tool strip listen from the moment they exist, so a request stored
// before an editor opened does nothing there; a change to none does nothing in the view and closes the tool
// strip's popovers. The request stays stored until the next one; its fresh id is what makes each act once.
// Main thread only; one instance, shared().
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
    // Stores the request; requestChanged() follows only when shouldNotifyObservers says so.
    void setRequest(std::optional<Request> request);

    // Whether storing `next` over `stored` is news: never from none to none, always between none and a request,
    // and between two requests when they differ in any field (the id included).
    static bool shouldNotifyObservers(const std::optional<Request>& stored, const std::optional<Request>& next);

signals:
    void requestChanged();

private:
    std::optional<Request> m_request;
};

} // namespace tavrin
