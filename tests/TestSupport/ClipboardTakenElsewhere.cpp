/*
 * Takes the clipboard from a second X client while a native event filter hides the traces of it
 * from Qt. The filter goes in before the take and comes out before the destructor's second take,
 * whose change Qt must notice.
 */
#include "TestSupport/ClipboardTakenElsewhere.h"

#include "TestSupport/SelectionTake.h"
#include "TestSupport/Waiting.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QThread>

#include <xcb/xcb.h>

namespace tavrin::test {

ClipboardTakenElsewhere::ClipboardTakenElsewhere()
{
    QCoreApplication::instance()->installNativeEventFilter(this);
    // The server's clock counts milliseconds: the take must come later than any event this program has seen.
    QThread::msleep(20);
    const SelectionTake take = takeSelectionAndQuit("CLIPBOARD");
    m_took = take.held;
    m_ownerNotice = take.ownerNotice;
}

ClipboardTakenElsewhere::~ClipboardTakenElsewhere()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    bool heard = false;
    const QMetaObject::Connection heardOf = QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed,
        [&heard](QClipboard::Mode mode) { heard = heard || mode == QClipboard::Clipboard; });
    // Waits for Qt's own change signal, and just when the take succeeded, since otherwise no
    // signal is due.
    if (takeSelectionAndQuit("CLIPBOARD").held)
        waitTurningEvents([&] { return heard; }, 10);
    QObject::disconnect(heardOf);
}

bool ClipboardTakenElsewhere::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    // The top bit marks events sent by another client; masking it leaves the plain type.
    const uint8_t type = static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7f;
    return (type >= XCB_KEY_PRESS && type <= XCB_LEAVE_NOTIFY)
        || (type >= XCB_PROPERTY_NOTIFY && type <= XCB_SELECTION_NOTIFY) || type == XCB_GE_GENERIC
        || (m_ownerNotice && type == m_ownerNotice);
}

} // namespace tavrin::test
