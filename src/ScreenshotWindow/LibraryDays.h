#pragma once

#include "Screenshots/CanvasEntry.h"
#include "Screenshots/ScreenshotItem.h"

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <map>
#include <vector>

namespace tavrin {

// One day's group of a library grid: its heading (also its identity in the grid) and its items in list order.
template <typename Item> struct LibraryDay {
    QString title;
    std::vector<Item> items;
};

// The texts of the screenshot library's grids: day headings, tile captions and tooltips. Pure; any thread.
namespace LibraryDays {

// "TODAY" when the date falls on now's calendar day in zone, "YESTERDAY" on the day before, else the ICU
// skeleton "EEEdMMM" in the locale (abbreviated weekday, day and month in the locale's order), upper-cased.
QString title(const QDateTime& date, const QDateTime& now, const QLocale& locale = QLocale(),
    const QTimeZone& zone = QTimeZone::systemTimeZone());

// The items in order, each joining the last group when its title equals that group's, else starting a new one:
// only the last group is compared, so a list out of date order may repeat a heading. dateOf gives an item's
// ReferenceDate.
template <typename Item, typename DateOf>
std::vector<LibraryDay<Item>> group(const std::vector<Item>& items, DateOf dateOf, const QDateTime& now,
    const QLocale& locale = QLocale(), const QTimeZone& zone = QTimeZone::systemTimeZone())
{
    std::vector<LibraryDay<Item>> days;
    std::map<QDate, QString> titles; // one formatting a calendar day, not one an item
    for (const Item& item : items) {
        const QDateTime date = dateOf(item).toDateTime();
        const QDate day = date.toTimeZone(zone).date();
        auto found = titles.find(day);
        if (found == titles.end())
            found = titles.emplace(day, title(date, now, locale, zone)).first;
        if (days.empty() || days.back().title != found->second)
            days.push_back({ found->second, {} });
        days.back().items.push_back(item);
    }
    return days;
}

// The time of a tile's caption: the ICU skeleton "jmm" (hour with the day period where the locale uses one).
QString time(const ReferenceDate& date, const QLocale& locale = QLocale(),
    const QTimeZone& zone = QTimeZone::systemTimeZone());

// A raw tile's tooltip: the name, " · ", the pixel size in whole pixels (fractions dropped), then on a second line
// what a click and a drag do.
QString rawToolTip(const ScreenshotItem& item);
// A canvas tile's tooltip: the name, then "1 image" or "N images", " · click to keep editing".
QString exportToolTip(const CanvasEntry& entry);

} // namespace LibraryDays

} // namespace tavrin
