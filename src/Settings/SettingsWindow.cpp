#include "Settings/SettingsWindow.h"

#include "Settings/PermissionSettings.h"
#include "Settings/QuickExportSettingsView.h"
#include "Settings/RecordingSettings.h"
#include "Settings/ScreenshotSettings.h"
#include "Settings/SettingsNavigation.h"
#include "Settings/ShortcutSettingsView.h"
#include "Controls/Icons.h"
#include "Shell/AppHooks.h"

#include <QCloseEvent>
#include <QShortcut>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace tavrin {

SettingsWindow::SettingsWindow(Preferences& preferences, GlobalHotKeys& hotKeys, PermissionAccess access)
    : QWidget(nullptr,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
            | Qt::WindowMinimizeButtonHint)
    , m_tabs(new QTabWidget(this))
    , m_recording(new RecordingSettings(preferences))
    , m_screenshots(new ScreenshotSettings(preferences))
    , m_quickExport(new QuickExportSettingsView(preferences))
    , m_shortcuts(new ShortcutSettingsView(preferences, hotKeys))
    , m_permissions(new PermissionSettings(std::move(access)))
{
    setWindowTitle(QStringLiteral("Tavrin Settings"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(width, height);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tabs);
    m_tabs->setDocumentMode(true);
    const std::pair<SettingsPane, QWidget*> panes[] = {
        { SettingsPane::recording, m_recording },
        { SettingsPane::screenshots, m_screenshots },
        { SettingsPane::quickExport, m_quickExport },
        { SettingsPane::shortcuts, m_shortcuts },
        { SettingsPane::permissions, m_permissions },
    };
    // The theme's symbolic icons are drawn in one dark grey, which all but vanishes on the dark look's tab bar: each
    // symbol is drawn in the tab titles' colour instead.
    const QColor symbolColour = m_tabs->tabBar()->palette().color(QPalette::WindowText);
    const int symbolSide = m_tabs->tabBar()->iconSize().height();
    for (const auto& [pane, content] : panes)
        m_tabs->addTab(content, QIcon(Icons::tinted(symbol(pane), symbolColour, symbolSide, devicePixelRatioF())),
            title(pane));

    SettingsNavigation& navigation = SettingsNavigation::shared();
    m_tabs->setCurrentIndex(int(navigation.pane()));
    connect(m_tabs, &QTabWidget::currentChanged, this, [](int index) {
        const auto cases = settingsPaneValues.cases();
        if (index >= 0 && index < int(cases.size()))
            SettingsNavigation::shared().setPane(cases[size_t(index)]);
    });
    connect(&navigation, &SettingsNavigation::paneChanged, this,
        [this](SettingsPane pane) { m_tabs->setCurrentIndex(int(pane)); });

    // Ctrl+W closes it as it closes Tavrin's other windows, and so does Esc, there being nothing to cancel: the
    // panes change the preferences at once. A shortcut being recorded takes every key first, Esc included.
    for (const QKeySequence& keys : { QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape) })
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    // Ctrl+Q quits from here too, as from every window of Tavrin's.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this), &QShortcut::activated, this, [] {
        if (AppHooks::quit())
            AppHooks::quit()();
    });
}

SettingsPane SettingsWindow::pane() const
{
    return settingsPaneValues.cases()[size_t(qMax(0, m_tabs->currentIndex()))];
}

void SettingsWindow::closeEvent(QCloseEvent* event)
{
    emit closing();
    QWidget::closeEvent(event);
}

} // namespace tavrin
