#pragma once

// Real project bundles and a private home for the tests of the export sheet and its controller.

#include "ExportDialog/ExportController.h"
#include "ExportDialog/QuickExportModel.h"
#include "Project/RecordingProject.h"

#include <QColor>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace tavrin {
// Readable states in failure messages.
void PrintTo(const ExportController::State& state, std::ostream* out);
} // namespace tavrin

namespace tavrin::test {

// A saved bundle "<name>.tavrin" in `folder` over a 30 fps recording of one colour lasting `seconds`, 64 × 48
// unless `size` (even sides) says otherwise, with the plain look.
RecordingProject makeColourBundle(
    const QString& folder, const QString& name, QColor colour, double seconds, QSize size = QSize(64, 48));

// Every state the controller takes, in order.
class StateLog {
public:
    explicit StateLog(ExportController& controller);
    const std::vector<ExportController::State>& states() const { return m_states; }

private:
    std::vector<ExportController::State> m_states;
};

// A test over one saved bundle `name` of one colour lasting 0.5 s in a temporary folder, with the shared GL
// compositor (skipped where none can be made); every export has ended when it tears down.
class BundleTest : public testing::Test {
protected:
    BundleTest(QString name, QColor colour);
    void SetUp() override;
    void TearDown() override;

    std::shared_ptr<Compositor> m_compositor;
    QTemporaryDir m_folder;
    RecordingProject m_project;

private:
    QString m_name;
    QColor m_colour;
};

// The quick-export model's reset, fired by the test: start() keeps the pending call (and checks the 3 s), stop()
// drops it.
class FiredResetTimer : public QuickExportResetTimer {
public:
    explicit FiredResetTimer(std::function<void()>* pending)
        : m_pending(pending)
    {
    }
    void start(double seconds, std::function<void()> elapsed) override
    {
        EXPECT_EQ(seconds, QuickExportModel::kResetSeconds);
        *m_pending = std::move(elapsed);
    }
    void stop() override { *m_pending = {}; }

private:
    std::function<void()>* m_pending;
};

// Waits (turning events) until every export job of the process has ended and its queued calls have run.
void settleExports();

} // namespace tavrin::test
