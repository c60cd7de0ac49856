#include <QApplication>
#include <gtest/gtest.h>

// Every test executable runs with a QApplication, so tests may paint text, use widgets and run an event loop.
// Widgets draw offscreen unless the environment asks for another platform.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
