/*
 * Runs this test program again, filtered to one disabled test, and judges it by exit status and
 * printed summary. The child recognises itself by the name in its environment.
 */
#include "ChildTest.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace tavrin::test {

void expectChildPasses(const QString& test, const QStringList& environment)
{
    QProcess process;
    QProcessEnvironment childEnvironment = QProcessEnvironment::systemEnvironment();
    // Splits at the first "=" alone: "A=b=c" sets A to "b=c".
    for (const QString& entry : environment)
        childEnvironment.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    childEnvironment.insert(QStringLiteral("TAVRIN_TEST_CHILD"), test);
    process.setProcessEnvironment(childEnvironment);
    process.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + test });
    ASSERT_TRUE(process.waitForFinished(120000));
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_EQ(process.exitCode(), 0) << out.toStdString() << process.readAllStandardError().toStdString();
    // A filter that matches no test also exits with 0, so the summary must show that one test
    // really ran.
    EXPECT_TRUE(out.contains(QStringLiteral("[  PASSED  ] 1 test"))) << out.toStdString();
}

bool isChildTest(const QString& test)
{
    return qEnvironmentVariable("TAVRIN_TEST_CHILD") == test;
}

} // namespace tavrin::test
