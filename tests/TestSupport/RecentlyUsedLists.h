#pragma once

// The desktop's recently used list (XBEL) as other programs leave it, for the tests of what Tavrin writes into it.

namespace tavrin::test {

// The list as another program of the desktop leaves it: one file it opened, with the group and application records
// such programs write.
inline constexpr const char* kOtherProgramsRecentlyUsed = R"(<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/ada/Notes%20%26%20ideas.txt" added="2026-11-02T09:14:03.120000Z" modified="2026-11-02T09:14:03.120011Z" visited="2026-11-02T09:14:03.120000Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:groups>
          <bookmark:group>Notes</bookmark:group>
        </bookmark:groups>
        <bookmark:applications>
          <bookmark:application name="Notes" exec="&apos;notes %u&apos;" modified="2026-11-02T09:14:03.120008Z" count="2"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
)";

// The file that list's one entry names.
inline constexpr const char* kOtherProgramsFile = "/home/ada/Notes & ideas.txt";

} // namespace tavrin::test
