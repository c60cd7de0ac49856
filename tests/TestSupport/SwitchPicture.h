#pragma once

#include "Controls/Look.h"
#include "TestSupport/Artefacts.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace tavrin::test {

// What a person sees of an on/off control on screen: its grab out of its window, and the colours at the centres of
// the two ends of a switch's track (as high as the control, a knob's width in from each side).
struct SwitchPicture {
    QImage image;
    QColor leading;
    QColor trailing;

    static SwitchPicture of(QAbstractButton& control)
    {
        QWidget* window = control.window();
        SwitchPicture picture;
        picture.image = window->grab(QRect(control.mapTo(window, QPoint()), control.size())).toImage();
        const int middle = picture.image.height() / 2;
        const int inset = picture.image.height() / 2;
        picture.leading = picture.image.pixelColor(inset, middle);
        picture.trailing = picture.image.pixelColor(picture.image.width() - 1 - inset, middle);
        return picture;
    }
};

inline bool nearColour(const QColor& a, const QColor& b, int tolerance = 30)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// An auto-clear row's control as a person sees and uses it: a small switch lying on its side without a label of its
// own, off with a grey track and the white knob at its leading end; a click on it turns the setting (isOn) on, and
// the track fills with the accent colour under the knob at its trailing end. The two grabs are kept, enlarged, as
// name-off.png and name-on.png.
inline void expectASwitchThatAClickTurnsOn(
    QAbstractButton& toggle, const std::function<bool()>& isOn, const QString& name)
{
    EXPECT_TRUE(toggle.text().isEmpty()) << "its label is hidden";
    EXPECT_FALSE(isOn());
    const SwitchPicture off = SwitchPicture::of(toggle);
    keepGrab(off.image.scaled(off.image.size() * 4), name + QStringLiteral("-off.png"));
    EXPECT_GT(off.image.width(), off.image.height()) << "a switch lies on its side";
    EXPECT_LE(off.image.height(), 24) << "the small size";
    const QColor accent = Palette::current().accent;
    EXPECT_TRUE(nearColour(off.leading, Qt::white)) << off.leading.name().toStdString();
    EXPECT_FALSE(nearColour(off.trailing, Qt::white)) << off.trailing.name().toStdString();
    EXPECT_FALSE(nearColour(off.trailing, accent, 60)) << off.trailing.name().toStdString();

    QTest::mouseClick(&toggle, Qt::LeftButton, {}, toggle.rect().center());
    EXPECT_TRUE(isOn());
    const SwitchPicture on = SwitchPicture::of(toggle);
    keepGrab(on.image.scaled(on.image.size() * 4), name + QStringLiteral("-on.png"));
    EXPECT_TRUE(nearColour(on.trailing, Qt::white)) << on.trailing.name().toStdString();
    EXPECT_TRUE(nearColour(on.leading, accent)) << on.leading.name().toStdString();
}

} // namespace tavrin::test
