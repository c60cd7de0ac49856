/*
 * Checks the writer that builds JSON text piece by piece: raw adds punctuation as given, number
 * adds a double or refuses it, and take hands over the text. The caller places brackets and commas
 * itself. Exact texts are checked for chosen values, and for random ones Qt's parser must recover
 * the same doubles.
 */
#include "Support/JsonTextWriter.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

using namespace tavrin;

namespace {

QByteArray written(double value)
{
    JsonTextWriter out;
    EXPECT_TRUE(out.number(value));
    return out.take();
}

} // namespace

TEST(JsonTextWriter, NumbersInTheirShortestForm)
{
    // Shortest means the fewest digits that still read back to the same double: the smallest
    // denormal is about 4.94e-324, but "5e-324" already identifies it. Negative zero loses its
    // sign. 9007199254740992 is 2^53, where the plain digits must continue without a break.
    const std::pair<double, const char*> cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {960, "960"},
        {-3, "-3"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1.0 / 3.0, "0.3333333333333333"},
        {1e-7, "1e-07"},
        {-2.5e300, "-2.5e+300"},
        {9007199254740991.0, "9007199254740991"},
        {9007199254740992.0, "9007199254740992"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::denorm_min(), "5e-324"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {-std::numeric_limits<double>::min(), "-2.2250738585072014e-308"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(written(value), QByteArray(text)) << value;
}

TEST(JsonTextWriter, NumbersReadBackExactly)
{
    // Random bit patterns cover every exponent: Qt must read each written number back to the same bits.
    std::mt19937_64 random(42);
    JsonTextWriter out;
    std::vector<double> values;
    out.raw("[");
    // The fixed seed gives the same values on each run. The shift by 0 to 63 bits keeps the sign
    // and spreads the whole numbers over all magnitudes.
    for (int i = 0; i < 5000; ++i) {
        // Whole numbers of every size too, which take the integer form below 2^53.
        const double value = i % 3 == 0 ? double(std::int64_t(random()) >> (random() % 64))
                                        : std::bit_cast<double>(random());
        if (!std::isfinite(value) || value == 0) // zero reads back as +0 whatever its sign
            continue;
        // Tests the list and not i, since the first values may have been skipped and a leading
        // comma would make the array invalid.
        if (!values.empty())
            out.raw(",");
        ASSERT_TRUE(out.number(value));
        values.push_back(value);
    }
    out.raw("]");
    QJsonParseError error;
    const QJsonArray read = QJsonDocument::fromJson(out.take(), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << qPrintable(error.errorString());
    ASSERT_EQ(read.size(), qsizetype(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        const double back = read.at(qsizetype(i)).toDouble();
        ASSERT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(values[i])) << values[i];
    }
}

TEST(JsonTextWriter, RefusesWhatJsonCannotHold)
{
    // Starts with a size hint of zero. The empty brackets at the end prove that a refused number
    // leaves no partial text behind.
    JsonTextWriter out(0);
    out.raw("[");
    for (const double value : {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(out.number(value));
    out.raw("]");
    EXPECT_EQ(out.take(), QByteArray("[]"));
}

TEST(JsonTextWriter, GrowsPastItsHint)
{
    JsonTextWriter out(1);
    QByteArray expected;
    for (int i = 0; i < 10000; ++i) {
        out.raw(i == 0 ? "[" : ",");
        // Halves are exact in binary, so the shortest form is simply the whole part and ".5", as
        // in 9999.5, and the expected text can be built without the writer.
        out.number(i + 0.5);
        expected += (i == 0 ? "[" : ",") + QByteArray::number(i) + ".5";
    }
    out.raw("]");
    expected += "]";
    EXPECT_EQ(out.take(), expected);
    // Taking leaves the writer empty and usable.
    out.raw("{}");
    EXPECT_EQ(out.take(), QByteArray("{}"));
}
