#include "Support/SaveTrouble.h"

#include "Support/AtomicFile.h"
#include "Support/Log.h"
#include "Support/PlainText.h"

#include <QSet>
#include <QSettings>
#include <QStringList>

#include <utility>

namespace tavrin::SaveTrouble {

namespace {

struct State {
    std::function<void(const QString&)> teller;
    QSet<QString> told; // each sentence once: a save that keeps failing is not told at every change
    QStringList unheard; // told before a teller was installed (the settings' first save comes before the windows)
};

State& state()
{
    static State* shared = new State; // main thread; lives for the whole process
    return *shared;
}

} // namespace

void tell(const QString& sentence)
{
    State& s = state();
    if (s.told.contains(sentence))
        return;
    s.told.insert(sentence);
    qCWarning(log::app).noquote() << PlainText::oneLine(sentence);
    if (s.teller)
        s.teller(sentence);
    else
        s.unheard.append(sentence);
}

void setTeller(std::function<void(const QString&)> teller)
{
    State& s = state();
    s.teller = std::move(teller);
    if (!s.teller) {
        s.told.clear();
        s.unheard.clear();
        return;
    }
    for (const QString& sentence : std::exchange(s.unheard, {}))
        s.teller(sentence);
}

bool sync(QSettings& settings, const QString& what)
{
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    const QString cause = AtomicFile::whyUnwritable(settings.fileName());
    tell(QStringLiteral("Tavrin could not save %1 in \u201c%2\u201d%3. What changes now lasts only until Tavrin quits.")
             .arg(what, settings.fileName(), cause.isEmpty() ? QString() : QStringLiteral(": ") + cause));
    return false;
}

} // namespace tavrin::SaveTrouble
