/*
 * Carries an allocator setting into the next program through the environment and takes it out
 * again there. askForHugePages() saves the user's value in the mark before GLIBC_TUNABLES is
 * overwritten, and handOnUsersEnvironment() restores it from the mark, so both must agree on the
 * mark's format.
 */
#include "Support/HugePageStart.h"

#include <cstdlib> // defines __GLIBC__ where the C library is glibc
#include <string_view>

namespace tavrin {

namespace {

constexpr char kTunables[] = "GLIBC_TUNABLES";
constexpr std::string_view kHugePageTunable = "glibc.malloc.hugetlb";
// Set only from askForHugePages() to handOnUsersEnvironment(): "=" and the user's own GLIBC_TUNABLES, or "-" when
// they had none.
constexpr char kMark[] = "TAVRIN_ALLOCATOR_START";

} // namespace

std::optional<std::string> tunablesWithHugePages(const char* current)
{
    const std::string_view existing = current ? current : "";
    if (existing.find(kHugePageTunable) != std::string_view::npos)
        return std::nullopt;
    std::string tunables(existing);
    if (!tunables.empty())
        tunables += ':';
    // A user value of "glibc.malloc.check=1" becomes
    // "glibc.malloc.check=1:glibc.malloc.hugetlb=1".
    tunables += kHugePageTunable;
    tunables += "=1";
    return tunables;
}

bool askForHugePages()
{
#if defined(__GLIBC__)
    // A second call would save the extended value as if it were the user's own.
    if (std::getenv(kMark))
        return false;
    const char* current = std::getenv(kTunables);
    const std::optional<std::string> tunables = tunablesWithHugePages(current);
    if (!tunables)
        return false;
    // The "=" keeps a variable that was set but empty apart from one that was not set.
    const std::string mark = current ? "=" + std::string(current) : std::string("-");
    return setenv(kMark, mark.c_str(), 1) == 0 && setenv(kTunables, tunables->c_str(), 1) == 0;
#else
    return false;
#endif
}

bool handOnUsersEnvironment()
{
    const char* mark = std::getenv(kMark);
    if (!mark)
        return false;
    if (mark[0] == '=') {
        const std::string users(mark + 1);
        setenv(kTunables, users.c_str(), 1);
    } else {
        unsetenv(kTunables);
    }
    unsetenv(kMark);
    return true;
}

} // namespace tavrin
