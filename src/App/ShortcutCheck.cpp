#include "App/ShortcutCheck.h"

#include "Shell/KeyCombo.h"
#include "Shell/SystemShortcuts.h"
#include "Support/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace tavrin {

namespace {

constexpr uint64_t shiftCommand = KeyCombo::shift | KeyCombo::command;

// Alt+Ctrl+R, Ctrl+Shift+4 (the desktop's area screenshot key in the check's desktop settings), Shift+R and F5.
const KeyCombo altCtrlR { 15, KeyCombo::option | KeyCombo::command, QStringLiteral("R") };
const KeyCombo ctrlShift4 { 21, shiftCommand, QStringLiteral("4") };
const KeyCombo shiftR { 15, KeyCombo::shift, QStringLiteral("R") };
const KeyCombo f5 { 96, 0, QStringLiteral("F5") };

bool shows(const std::optional<KeyCombo>& combo, const char* text)
{
    return combo && combo->displayText() == QLatin1String(text);
}

// The shell's screenshot key bindings as GNOME declares them: the keys the desktop detection reads.
constexpr const char* kGnomeSchema = R"(<schemalist>
  <schema id="org.gnome.shell.keybindings" path="/org/gnome/shell/keybindings/">
    <key name="screenshot" type="as"><default>['&lt;Shift&gt;Print']</default></key>
    <key name="screenshot-window" type="as"><default>['&lt;Alt&gt;Print']</default></key>
    <key name="show-screenshot-ui" type="as"><default>['Print']</default></key>
  </schema>
</schemalist>
)";

bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
}

// An environment variable set for the life of the object, then put back as found (its value, or its absence).
class ScopedVariable {
public:
    ScopedVariable(const char* name, const QString& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_previous(qgetenv(name))
    {
        qputenv(name, QFile::encodeName(value));
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_previous);
        else
            qunsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    bool m_had;
    QByteArray m_previous;
};

// A desktop of the check's own in `folder`, read by the application's real detection of the desktop's screenshot
// keys: KDE's global shortcut file and GNOME's settings in a configuration folder there, GSettings reading them
// from its key file over the shell's schema compiled there. Misses are added to failures.
class DesktopFixture {
public:
    DesktopFixture(const QString& folder, QStringList& failures)
        : m_config(QDir(folder).filePath(QStringLiteral("config")))
        , m_schemas(QDir(folder).filePath(QStringLiteral("schemas")))
        , m_failures(failures)
    {
        // Without GLib's tools the application reads no GNOME settings either: only KDE's desktop is checked.
        const QString compiler = QStandardPaths::findExecutable(QStringLiteral("glib-compile-schemas"));
        if (compiler.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("gsettings")).isEmpty())
            return;
        QProcess compile;
        if (writeText(QDir(m_schemas).filePath(QStringLiteral("org.gnome.shell.keybindings.gschema.xml")), kGnomeSchema)) {
            compile.start(compiler, { m_schemas });
            compile.waitForFinished(10000);
        }
        m_gnome = compile.exitStatus() == QProcess::NormalExit && compile.exitCode() == 0
            && QFileInfo::exists(QDir(m_schemas).filePath(QStringLiteral("gschemas.compiled")));
        if (!m_gnome)
            m_failures << QStringLiteral("the GNOME settings could not be set up");
    }

    // KDE's file holds the text, or is absent for none; GNOME's area screenshot keys are the accelerators.
    QSet<SystemShortcuts::Key> detect(const char* kde, const char* gnome) const
    {
        const QString kdeFile = QDir(m_config).filePath(QStringLiteral("kglobalshortcutsrc"));
        QFile::remove(kdeFile);
        if (kde && !writeText(kdeFile, kde))
            m_failures << QStringLiteral("the KDE settings could not be written");
        const QByteArray keyfile = QByteArrayLiteral("[org/gnome/shell/keybindings]\nshow-screenshot-ui=") + gnome + '\n';
        if (!writeText(QDir(m_config).filePath(QStringLiteral("glib-2.0/settings/keyfile")), keyfile))
            m_failures << QStringLiteral("the GNOME settings could not be written");
        const ScopedVariable config("XDG_CONFIG_HOME", m_config);
        const ScopedVariable backend("GSETTINGS_BACKEND", QStringLiteral("keyfile"));
        const ScopedVariable schemas("GSETTINGS_SCHEMA_DIR", m_schemas);
        return SystemShortcuts::enabled();
    }

    // Whether GNOME's settings were set up (GLib's tools are there).
    bool hasGnome() const { return m_gnome; }

private:
    QString m_config;
    QString m_schemas;
    QStringList& m_failures;
    bool m_gnome = false;
};

// The desktop's area screenshot key switched on and off on KDE and on GNOME, through the real detection.
void checkDesktopKeys(const QString& folder, QStringList& failures)
{
    const DesktopFixture desktop(folder, failures);
    // Ctrl+Shift+4 as the user presses it, which is how the detection reports a desktop's key.
    const std::optional<KeyCombo> pressed = KeyCombo::fromKeyEvent(Qt::Key_4, Qt::ControlModifier | Qt::ShiftModifier);
    if (!pressed) {
        failures << QStringLiteral("Ctrl+Shift+4 cannot be pressed");
        return;
    }
    const SystemShortcuts::Key key { pressed->keyCode, pressed->modifiers & KeyCombo::modifierMask };
    const char* const kdeOn = "[org.kde.spectacle.desktop]\n"
                              "RectangularRegionScreenShot=Ctrl+Shift+4,Meta+Shift+Print,Capture Rectangular Region\n";
    const char* const kdeOff = "[org.kde.spectacle.desktop]\n"
                               "RectangularRegionScreenShot=none,Meta+Shift+Print,Capture Rectangular Region\n";
    const char* const gnomeOn = "['<Primary><Shift>4']";
    const char* const gnomeOff = "@as []";
    if (!desktop.detect(kdeOn, gnomeOff).contains(key))
        failures << QStringLiteral("Ctrl+Shift+4 not seen as KDE's screenshot key");
    if (desktop.detect(kdeOff, gnomeOff).contains(key))
        failures << QStringLiteral("Ctrl+Shift+4 still seen as KDE's once switched off");
    if (!desktop.hasGnome())
        return;
    if (!desktop.detect(nullptr, gnomeOn).contains(key))
        failures << QStringLiteral("Ctrl+Shift+4 not seen as GNOME's screenshot key");
    if (desktop.detect(nullptr, gnomeOff).contains(key))
        failures << QStringLiteral("Ctrl+Shift+4 still seen as GNOME's once switched off");
}

} // namespace

ShortcutCoder ShortcutCoder::json()
{
    return { [](const ShortcutSettings& settings) { return json::toCompactBytes(settings.toJson()); },
        [](const QByteArray& bytes) { return json::decode<ShortcutSettings>(bytes); } };
}

QStringList checkShortcuts(const ShortcutCoder& coder, const QString& desktopFolder)
{
    QStringList failures;
    // The settings of a user who changed nothing, as the settings file gives them back.
    ShortcutSettings settings;
    try {
        settings = coder.decode(coder.encode(ShortcutSettings()));
    } catch (const std::exception&) {
        failures << QStringLiteral("did not round-trip");
        return failures;
    }
    if (!shows(settings.combo(ShortcutAction::showCaptureBar), "Ctrl+Alt+Shift+Space"))
        failures << QStringLiteral("default bar shortcut");
    if (settings.combo(ShortcutAction::openEditor))
        failures << QStringLiteral("open editor should start unset globally");
    settings.setCombo(ShortcutAction::recordArea, altCtrlR);
    settings.setCombo(ShortcutAction::screenshotArea, std::nullopt);

    ShortcutSettings decoded;
    try {
        decoded = coder.decode(coder.encode(settings));
    } catch (const std::exception&) {
        failures << QStringLiteral("did not round-trip");
        return failures;
    }
    if (decoded.combo(ShortcutAction::recordArea) != altCtrlR)
        failures << QStringLiteral("override lost");
    if (decoded.combo(ShortcutAction::screenshotArea))
        failures << QStringLiteral("switched-off shortcut came back");
    if (decoded.overrides.contains(ShortcutAction::showCaptureBar))
        failures << QStringLiteral("untouched action not default");

    ShortcutSettings reset = decoded;
    reset.overrides.erase(ShortcutAction::screenshotArea);
    if (!shows(reset.combo(ShortcutAction::screenshotArea), "Ctrl+Alt+Shift+S"))
        failures << QStringLiteral("reset");

    // The first action after the capture bar's that uses the keys, in the settings' order: a conflict is about the
    // key pressed, whatever name the key is shown with.
    std::optional<ShortcutAction> user;
    for (const ShortcutAction action : shortcutActionValues.cases()) {
        const std::optional<KeyCombo> combo = decoded.combo(action);
        if (action != ShortcutAction::showCaptureBar && combo && combo->keyCode == altCtrlR.keyCode
            && combo->modifiers == altCtrlR.modifiers) {
            user = action;
            break;
        }
    }
    if (user != ShortcutAction::recordArea)
        failures << QStringLiteral("conflict not found");

    if (ctrlShift4.problem())
        failures << QStringLiteral("Ctrl+Shift+4 refused");
    checkDesktopKeys(desktopFolder, failures);
    if (!shiftR.problem())
        failures << QStringLiteral("Shift+R accepted");
    if (f5.problem())
        failures << QStringLiteral("F5 refused");
    return failures;
}

} // namespace tavrin
