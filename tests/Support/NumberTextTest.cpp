/*
 * Checks three ways to show a number as text: shortest form with a decimal point, a clock time,
 * and a compact form without trailing zeros. Each test walks a table of values and exact texts.
 */
#include "Support/NumberText.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tavrin;

TEST(NumberText, ShortestWithPointZeroOnWholeNumbers)
{
    // Only plain whole numbers gain ".0"; exponent forms and infinity stay as they are.
    const std::pair<double, const char*> cases[] = {
        {3, "3.0"},         {2.9, "2.9"},   {0.5, "0.5"},   {-4, "-4.0"},
        {0, "0.0"},         {1.0 / 3.0, "0.3333333333333333"}, {0.1 + 0.2, "0.30000000000000004"},
        {1728, "1728.0"},   {1e-7, "1e-07"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(NumberText::shortest(value), QLatin1String(text)) << value;
}

TEST(NumberText, TimecodeRoundsToWholeSecondsAndShowsHoursFromAnHourOn)
{
    // Rounding comes before the split into units: 59.5 becomes 60 seconds and so "01:00", never
    // "00:60". Likewise 3599.5 becomes 3600 and gains an hour. Negative values and NaN show as
    // zero.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00"},       {59.5, "01:00"},      {65.4, "01:05"},         {3599.4, "59:59"},
        {3599.5, "1:00:00"}, {3600, "1:00:00"},   {360000, "100:00:00"},   {-3, "00:00"},
        {std::numeric_limits<double>::quiet_NaN(), "00:00"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(NumberText::timecode(value), QLatin1String(text)) << value;
}

TEST(NumberText, CompactDropsTrailingZeros)
{
    const std::pair<double, const char*> cases[] = {{2, "2"}, {0.25, "0.25"}, {1.5, "1.5"}, {0.75, "0.75"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(NumberText::compact(value), QLatin1String(text)) << value;
}
