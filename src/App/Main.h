#pragma once

#include "App/LaunchRequest.h"

#include <QStringList>
#include <atomic>
#include <functional>

namespace tavrin {

// The process entry: reads the command line before anything else exists and picks one way of running.
class Main {
public:
    enum class Mode { SelfTest, UiTest, CaptureTest, Application };

    struct Decision {
        Mode mode = Mode::Application;
        LaunchRequest request; // filled only in application mode
        bool operator==(const Decision&) const = default;
    };

    // The command line as text, program path first. File names here are UTF-8: an argument whose bytes are not
    // valid UTF-8 could name no file this program can open, so it is left out (with a value flag right before
    // it) and listed in skipped, as it decodes, to be told; everything else is kept in order.
    struct Arguments {
        QStringList decoded;
        QStringList skipped;
    };
    static Arguments decodeArguments(const QList<QByteArray>& raw);

    // The flags whose value is the argument after them.
    static const QStringList& valueFlags();

    // Pure decision over the full argument vector (program path included). Flags match whole arguments
    // only, case-sensitively; relative values resolve against workingDirectory without touching the disk.
    static Decision decide(const QStringList& arguments, const QString& workingDirectory);

    // What a launch that the running instance has not answered yet is told became of it: files (those the launch
    // names, HandedFiles::ofLaunch) are named by their file names, or counted when there are several.
    static QString handedOverSentence(const QStringList& files);

    // Runs the process; returns its exit status.
    static int main(int argc, char** argv);

    // What the self-test job and the waiting main thread share. Each flag goes from false to true once;
    // failed is stored before done, so a reader that sees done also sees the final failed.
    struct CompletionBox {
        std::atomic<bool> failed{false};
        std::atomic<bool> done{false};
    };

    // Starts job on a pool thread and turns the main event loop in 0.02 s slices until the job is done;
    // done is tested before every slice. Returns the exit status: 1 when the job threw or returned false.
    // slices, when given, counts the slices turned.
    static int runJobWhileTurningEventLoop(const std::function<bool()>& job, int* slices = nullptr);
};

} // namespace tavrin
