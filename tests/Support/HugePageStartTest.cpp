#include "Support/HugePageStart.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

using namespace tavrin;

namespace {

constexpr char kReport[] = "TAVRIN_TEST_HUGE_PAGE_REPORT";
constexpr char kMark[] = "TAVRIN_ALLOCATOR_START";

// A variable of the environment the running program image was started with, as the kernel keeps it.
std::optional<std::string> startedWith(std::string_view name)
{
    FILE* file = std::fopen("/proc/self/environ", "r");
    if (!file)
        return std::nullopt;
    std::string all;
    char chunk[4096];
    for (std::size_t read; (read = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        all.append(chunk, read);
    std::fclose(file);
    const std::string prefix = std::string(name) + '=';
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = std::min(all.find('\0', at), all.size());
        if (all.compare(at, prefix.size(), prefix) == 0)
            return all.substr(at + prefix.size(), end - at - prefix.size());
        at = end + 1;
    }
    return std::nullopt;
}

// The command line the program was started with (the test framework takes its own flags out of argv).
std::vector<std::string> commandLine()
{
    std::vector<std::string> words;
    FILE* file = std::fopen("/proc/self/cmdline", "r");
    if (!file)
        return words;
    std::string word;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c == '\0') {
            words.push_back(word);
            word.clear();
        } else {
            word += char(c);
        }
    }
    std::fclose(file);
    return words;
}

// Whether the kernel may back the mapping that holds `address` with huge pages (its THPeligible line in smaps).
std::optional<bool> hugePageEligible(const void* address)
{
    FILE* file = std::fopen("/proc/self/smaps", "r");
    if (!file)
        return std::nullopt;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    bool inside = false;
    std::optional<bool> eligible;
    char line[512];
    while (std::fgets(line, sizeof line, file)) {
        unsigned long from = 0;
        unsigned long to = 0;
        char after = 0;
        if (std::sscanf(line, "%lx-%lx%c", &from, &to, &after) == 3 && after == ' ')
            inside = at >= from && at < to;
        int value = 0;
        if (inside && std::sscanf(line, "THPeligible: %d", &value) == 1) {
            eligible = value != 0;
            break;
        }
    }
    std::fclose(file);
    return eligible;
}

std::string orDash(const std::optional<std::string>& value)
{
    return value ? "=" + *value : std::string("-");
}

} // namespace

// The other side of the next test, run as a program of its own: it starts itself again as the `tavrin` command
// starts the program, takes the program's first step, and writes down what it finds.
TEST(HugePageStart, ChildSide)
{
    const char* report = std::getenv(kReport);
    if (!report)
        GTEST_SKIP() << "run by HugePageStart.TheProgramGetsHugePagesAndTheUsersEnvironment";
    if (!startedWith(kMark) && askForHugePages()) {
        std::vector<std::string> words = commandLine();
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        handOnUsersEnvironment();
        FAIL() << "could not start again";
    }
    handOnUsersEnvironment();

    constexpr std::size_t kBlock = std::size_t(16) << 20;
    auto* block = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, kBlock);
    const std::optional<bool> eligible = hugePageEligible(block + kBlock / 2);
    const char* now = std::getenv("GLIBC_TUNABLES");
    FILE* out = std::fopen(report, "w");
    ASSERT_NE(out, nullptr);
    // The C library rewrites what the image's environment shows of GLIBC_TUNABLES as it reads them, so the mark
    // tells whether this image was started again.
    std::fprintf(out, "%ld\n%s\n%s\n%s\n%d\n", long(getpid()), startedWith(kMark) ? "again" : "once",
        now ? ("=" + std::string(now)).c_str() : "-", std::getenv(kMark) ? "marked" : "clean",
        eligible ? int(*eligible) : -1);
    std::fclose(out);
    std::free(block);
}

// Started as the `tavrin` command starts it, the program runs in the same process with the allocator's huge pages
// asked for and the user's own tunables kept, and hands the user's environment on unchanged. Tunables that already
// name huge pages are the user's choice: nothing is added, and the program is started once.
TEST(HugePageStart, TheProgramGetsHugePagesAndTheUsersEnvironment)
{
#if defined(__GLIBC__) && defined(__linux__)
    struct Case {
        const char* name;
        std::optional<std::string> user;
        std::optional<std::string> given; // to the allocator; none: nothing added
    };
    const Case cases[] = {
        { "no tunables", std::nullopt, "glibc.malloc.hugetlb=1" },
        { "empty tunables", "", "glibc.malloc.hugetlb=1" },
        { "other tunables kept", "glibc.malloc.arena_max=3:glibc.malloc.tcache_count=0",
            "glibc.malloc.arena_max=3:glibc.malloc.tcache_count=0:glibc.malloc.hugetlb=1" },
        { "the user's own huge-page choice", "glibc.malloc.hugetlb=0", std::nullopt },
    };
    char mode[128] = {};
    if (FILE* thp = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
        if (!std::fgets(mode, sizeof mode, thp))
            mode[0] = '\0';
        std::fclose(thp);
    }
    const bool hugePagesOn = mode[0] != '\0' && !std::strstr(mode, "[never]");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tunablesWithHugePages(c.user ? c.user->c_str() : nullptr), c.given);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString report = folder.filePath(QStringLiteral("report"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kReport), report);
        environment.remove(QString::fromLatin1(kMark));
        if (c.user)
            environment.insert(QStringLiteral("GLIBC_TUNABLES"), QString::fromStdString(*c.user));
        else
            environment.remove(QStringLiteral("GLIBC_TUNABLES"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(
            QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=HugePageStart.ChildSide") });
        ASSERT_TRUE(child.waitForStarted());
        const qint64 pid = child.processId();
        ASSERT_TRUE(child.waitForFinished(60'000));
        ASSERT_EQ(child.exitCode(), 0) << child.readAll().toStdString();
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        ASSERT_GE(lines.size(), 5);
        EXPECT_EQ(lines[0].toLongLong(), pid) << "the same process";
        EXPECT_EQ(lines[1], c.given ? QStringLiteral("again") : QStringLiteral("once"));
        EXPECT_EQ(lines[2].toStdString(), orDash(c.user)) << "the environment handed on";
        EXPECT_EQ(lines[3], QStringLiteral("clean"));
        if (hugePagesOn && c.given) {
            EXPECT_EQ(lines[4], QStringLiteral("1")) << "a large block may have huge pages";
        }
    }
#else
    GTEST_SKIP() << "the allocator is not glibc's";
#endif
}
