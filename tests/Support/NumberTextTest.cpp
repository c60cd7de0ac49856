#include "Support/NumberText.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tavrin;

TEST(NumberText, ShortestWithPointZeroOnWholeNumbers)
{
    const std::pair<double, const char*> cases[] = {
        {3, "3.0"},         {2.9, "2.9"},   {0.5, "0.5"},   {-4, "-4.0"},
        {0, "0.0"},         {1.0 / 3.0, "0.3333333333333333"}, {0.1 + 0.2, "0.30000000000000004"},
        {1728, "1728.0"},   {1e-7, "1e-07"},
        {std::numeric_limits<double>::infinity(), "inf"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(NumberText::shortest(value), QLatin1String(text)) << value;
}
