#include "Support/SharedVector.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace tavrin;

namespace {

using Values = SharedVector<int>;

// Every way of changing a copy leaves the copy it was made from as it was.
TEST(SharedVectorTest, ChangingACopyLeavesTheOtherCopies)
{
    struct Case {
        const char* name;
        std::function<void(Values&)> change;
        std::vector<int> changed;
    };
    const Case cases[] = {
        { "push_back", [](Values& v) { v.push_back(4); }, { 1, 2, 3, 4 } },
        { "emplace_back", [](Values& v) { v.emplace_back(5); }, { 1, 2, 3, 5 } },
        { "clear", [](Values& v) { v.clear(); }, {} },
        { "edit in place", [](Values& v) { v.edit()[1] = 20; }, { 1, 20, 3 } },
        { "reserve then edit", [](Values& v) { v.reserve(100); v.edit().erase(v.edit().begin()); }, { 2, 3 } },
        { "assigned anew", [](Values& v) { v = std::vector<int> { 7 }; }, { 7 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Values original { 1, 2, 3 };
        Values copy = original;
        Values second = copy;
        c.change(copy);
        EXPECT_EQ(copy.vector(), c.changed);
        EXPECT_EQ(original.vector(), (std::vector<int> { 1, 2, 3 }));
        EXPECT_EQ(second.vector(), (std::vector<int> { 1, 2, 3 }));
        EXPECT_EQ(copy == original, c.changed == std::vector<int>({ 1, 2, 3 }));
    }
}

TEST(SharedVectorTest, CopiesShareOneArrayUntilChanged)
{
    Values a { 1, 2, 3 };
    const Values b = a;
    EXPECT_EQ(a.data(), b.data());
    a.push_back(4);
    EXPECT_NE(a.data(), b.data());
    // A copy nobody shares is changed in place.
    const int* before = a.data();
    a.edit()[0] = 9;
    EXPECT_EQ(a.data(), before);
}

TEST(SharedVectorTest, EmptyListsAreEqualHoweverMade)
{
    Values cleared { 1 };
    cleared.clear();
    const Values made;
    const Values fromEmpty = std::vector<int>();
    Values edited;
    (void)edited.edit();
    for (const Values* v : std::initializer_list<const Values*> { &cleared, &made, &fromEmpty, &edited }) {
        EXPECT_TRUE(v->empty());
        EXPECT_EQ(v->begin(), v->end());
        EXPECT_TRUE(*v == made);
    }
}

// Copies made, read and dropped on several threads while the owner changes its own copy: each thread sees the list
// it copied, whole (under the thread sanitizer this is also a race check).
TEST(SharedVectorTest, CopiesReadOnOtherThreadsKeepWhatTheyCopied)
{
    Values owner;
    for (int i = 0; i < 1000; ++i)
        owner.push_back(i);
    std::vector<std::thread> readers;
    std::vector<int> whole(4, 0);
    for (int r = 0; r < 4; ++r) {
        const Values copy = owner;
        readers.emplace_back([copy, &whole, r] {
            for (int round = 0; round < 200; ++round) {
                const Values again = copy;
                long sum = 0;
                for (const int value : again)
                    sum += value;
                whole[size_t(r)] += again.size() == size_t(1000 + r) && sum == 999 * 1000 / 2 + 1000 * r;
            }
        });
        owner.push_back(1000);
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(whole, std::vector<int>(4, 200));
    EXPECT_EQ(owner.size(), 1004u);
}

} // namespace
