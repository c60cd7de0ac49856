/*
 * Turns the library's saved canvases into items for the recent list and opens a chosen one, with
 * the canvas id in each item linking the two.
 */
#include "ScreenshotWindow/RecentCanvases.h"

#include "Screenshots/ScreenshotLibrary.h"
#include "Screenshots/ScreenshotWorkspace.h"
#include "Shell/ScreenshotWindows.h"

namespace tavrin::RecentCanvases {

QList<RecentItem> items(const ScreenshotLibrary& library)
{
    QList<RecentItem> items;
    for (const CanvasEntry& entry : library.canvases()) {
        RecentItem item;
        item.kind = RecentItem::Kind::screenshot;
        item.canvasID = entry.id;
        item.name = entry.name;
        item.date = entry.modified.toDateTime();
        item.previewURL = entry.previewPath;
        // Without a preview date the item keeps its default.
        if (entry.previewDate)
            item.previewDate = entry.previewDate->toDateTime();
        items << item;
    }
    return items;
}

void open(const RecentItem& item, ScreenshotWorkspace& workspace, ScreenshotWindows& windows)
{
    // An item of another kind opens no canvas and shows no window.
    if (item.kind != RecentItem::Kind::screenshot)
        return;
    workspace.open(item.canvasID);
    windows.show();
}

} // namespace tavrin::RecentCanvases
