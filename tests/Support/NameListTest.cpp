#include "Support/NameList.h"

#include <gtest/gtest.h>

using namespace tavrin;

// Up to four names are all named (the fourth takes no more room than "and 1 more"); from five on, the first three
// and a count of the rest.
TEST(NameList, NamesAllButACountOfTwoOrMore)
{
    const struct {
        int count;
        const char* text;
    } cases[] = {
        { 1, "\u201ca.png\u201d" },
        { 2, "\u201ca.png\u201d and \u201cb.png\u201d" },
        { 3, "\u201ca.png\u201d, \u201cb.png\u201d and \u201cc.png\u201d" },
        { 4, "\u201ca.png\u201d, \u201cb.png\u201d, \u201cc.png\u201d and \u201cd.png\u201d" },
        { 5, "\u201ca.png\u201d, \u201cb.png\u201d, \u201cc.png\u201d and 2 more" },
        { 1000, "\u201ca.png\u201d, \u201cb.png\u201d, \u201cc.png\u201d and 997 more" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        QStringList paths;
        for (int i = 0; i < c.count; ++i)
            paths << QStringLiteral("/tmp/shots/%1.png").arg(QChar(u'a' + (i < 4 ? i : 4)));
        EXPECT_EQ(NameList::ofFiles(paths), QString::fromUtf8(c.text));
    }
}
