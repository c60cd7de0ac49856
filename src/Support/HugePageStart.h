#pragma once

// Starting a program with glibc's allocator told to offer the kernel huge pages for the memory it maps (the
// glibc.malloc.hugetlb tunable). Pictures, textures and read-backs of tens or hundreds of megabytes are mapped fresh
// for each shot and export, and where 4 KiB pages are dear to hand over (virtual machines especially) touching them
// the first time took longer than drawing them: a 20-shot canvas export took a third longer, the 1080p save nearly
// twice as long. The allocator reads the setting only as a program starts, so the `tavrin` command (launcher.cpp)
// sets it and starts the program in its own process; the program then puts the environment back as the user had
// it, so that the programs it starts see the user's own. No Qt here: the launcher loads none.

#include <optional>
#include <string>

namespace tavrin {

// The GLIBC_TUNABLES value that asks for huge pages, given the one the user has (nullptr: none): the user's own
// tunables kept, the huge-page one added; nothing when the user's already name it (their choice stands).
std::optional<std::string> tunablesWithHugePages(const char* current);

// Before exec: sets GLIBC_TUNABLES for the program about to start, with a mark that keeps what the user had.
// False (and nothing set) when there is nothing to add or the allocator is not glibc's.
bool askForHugePages();

// The program's first step, and the undoing of askForHugePages() after a failed exec: where askForHugePages()
// set them, GLIBC_TUNABLES goes back to the user's own and the mark goes. Returns whether there was a mark (the
// program was started so). Nothing otherwise.
bool handOnUsersEnvironment();

} // namespace tavrin
