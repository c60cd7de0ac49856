// The editor's one-letter keys in the real program, pressed through a window manager as a person presses them.
#include "ShellLaunch.h"

#include "Platform/X11/ScreenGrabber.h"
#include "TestSupport/Artefacts.h"
#include "TestSupport/PreviewFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

namespace {

class EditorKeys : public ShellLaunch {
protected:
    void SetUp() override
    {
        ShellLaunch::SetUp();
        ASSERT_TRUE(m_server.startWindowManager());
    }

    // The shown window of the running Tavrin whose title matches name (a regular expression); empty while none is.
    QString shownNamed(const QString& name) const
    {
        const QStringList ours = shownWindowsOfTavrin();
        for (const QString& window : commandOutput(QStringLiteral("xdotool"),
                 { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), name })
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (ours.contains(window))
                return window;
        return {};
    }
};

} // namespace

// I opens "Choose an image" with its name field empty: the I is not typed into it. The name typed next is the one
// chosen, and the picture of that name goes onto the recording (the title shows the change).
TEST_F(EditorKeys, TheImageKeyOpensItsPanelWithoutTypingItsLetter)
{
    QTemporaryDir projects;
    const QString bundle = projects.filePath(QStringLiteral("Keys.tavrin"));
    indexedProject(bundle, { .frameCount = 60, .fps = 10 }).saveManifest();
    // The panel opens in the pictures folder; only "x.png" is there, so "ix.png" would name nothing.
    const QString pictures = m_home.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(pictures));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(200, 60, 40));
    ASSERT_TRUE(picture.save(QDir(pictures).filePath(QStringLiteral("x.png"))));

    start({ QStringLiteral("--open"), bundle });
    QString editor;
    ASSERT_TRUE(waitFor([&] { return !(editor = shownNamed(QStringLiteral("^Keys$"))).isEmpty(); }, 60));
    // A key held a moment repeats: here after a tenth of a second, as on a desktop set to a short delay.
    ASSERT_TRUE(runCommand(QStringLiteral("xset"), { QStringLiteral("r"), QStringLiteral("rate"),
        QStringLiteral("100"), QStringLiteral("30") }));
    // I is held down until the panel it opens has the keyboard, then let go.
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), editor,
        QStringLiteral("keydown"), QStringLiteral("i") }));
    QString panel;
    const bool opened
        = waitFor([&] { return !(panel = shownNamed(QStringLiteral("^Choose an image$"))).isEmpty(); }, 30);
    const bool focused = opened
        && waitFor([&] { return commandOutput(QStringLiteral("xdotool"), { QStringLiteral("getactivewindow") })
                                    .trimmed() == panel; }, 30);
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("keyup"), QStringLiteral("i") }));
    ASSERT_TRUE(opened) << "I opens the panel";
    ASSERT_TRUE(focused) << "the panel has the keyboard";
    if (const std::optional<CapturedFrame> frame = ScreenGrabber().grabArea(QRectF(0, 0, 1920, 1080)))
        keepGrab(frame->image, QStringLiteral("choose-an-image-after-the-i-key.png"));
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("50"),
        QStringLiteral("x.png") }));
    ASSERT_TRUE(m_server.xdotool({ QStringLiteral("key"), QStringLiteral("Return") }));
    EXPECT_TRUE(waitFor([&] { return !shownNamed(QStringLiteral("^Keys\\*$")).isEmpty(); }, 30))
        << "the picture typed is added";
    EXPECT_TRUE(shownNamed(QStringLiteral("^Choose an image$")).isEmpty()) << "the panel took the name typed";
}
