#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

namespace tavrin {

// A selection of the X server under a name of the program's own (not CLIPBOARD or PRIMARY), so that no other
// program's copy and paste meets it and the user's clipboard stays as it is. Content is a map of target names
// (MIME types such as "text/plain") to bytes. The program owns the selection while it holds content and reads it
// as any client reads a selection: through the server, from whichever client owns it. Each target is served in one
// piece (no incremental transfer), so content above what one request carries (the server's maximum request
// length) never reads back.
//
// Every claim goes out with the server time at which the selection was opened, as a clipboard write goes out with
// the time of the last event the program has seen: the server ignores a claim older than the selection's last
// change, so after another client took the selection no write takes, and the read-back says so.
//
// Two connections of its own to $DISPLAY: a thread of its own answers other clients' requests on the owning one
// while the selection holds content; the caller's thread reads on the other. Its calls from any one thread at a
// time.
class PrivateSelection {
public:
    // How long a read waits for the owner's answer to each request, in milliseconds.
    static constexpr int kAnswerTimeoutMs = 2000;

    // Throws X11Error(NoDisplay) when no X server answers.
    explicit PrivateSelection(const QString& name);
    // Gives the selection up when it still owns it.
    ~PrivateSelection();
    PrivateSelection(const PrivateSelection&) = delete;
    PrivateSelection& operator=(const PrivateSelection&) = delete;

    // Claims the selection with content and reads every target back through the server: true when the server made
    // it the owner and each target came back with exactly its bytes.
    bool write(const std::map<QString, QByteArray>& content);

    // The targets the owner lists (not the protocol's own TARGETS, TIMESTAMP, MULTIPLE and SAVE_TARGETS) with the
    // bytes it gives for each; a target it does not give is left out. Empty when the selection has no owner.
    std::map<QString, QByteArray> read() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace tavrin
