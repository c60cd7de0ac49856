#include "Support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace tavrin;

namespace {

#if defined(__GLIBC__)
// The arenas the allocator has made so far, as malloc_info lists them.
int arenaCount()
{
    char* text = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (!stream)
        return -1;
    malloc_info(0, stream);
    std::fclose(stream);
    const std::string info(text, size);
    std::free(text);
    int count = 0;
    for (std::size_t at = info.find("<heap nr="); at != std::string::npos; at = info.find("<heap nr=", at + 1))
        ++count;
    return count;
}
#endif

} // namespace

// Once settled, threads that allocate side by side share the allocator's few arenas instead of making one each:
// without the bound, each of these threads would get an arena of its own.
TEST(ProcessMemory, SettledAllocatorSharesItsArenasAmongThreads)
{
#if defined(__GLIBC__)
    settleAllocator();
    const int before = arenaCount();
    ASSERT_GT(before, 0);

    constexpr int kThreads = 12;
    std::latch allAllocated(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&allAllocated] {
            std::vector<char*> blocks;
            for (int j = 0; j < 64; ++j)
                blocks.push_back(static_cast<char*>(std::malloc(4096)));
            // Every thread holds its blocks until all have allocated, so none can take over another's arena.
            allAllocated.arrive_and_wait();
            for (char* block : blocks)
                std::free(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_LE(arenaCount(), std::max(before, kAllocatorArenas));
    releaseFreedMemory(); // safe with the arenas the threads left
#else
    GTEST_SKIP() << "the allocator is not glibc's";
#endif
}

// Once settled, a large block goes back to the system when it is freed, also after a larger one was: left to
// itself, glibc would serve blocks up to the largest freed so far from its heap and keep them there.
TEST(ProcessMemory, SettledAllocatorHandsLargeBlocksBack)
{
#if defined(__GLIBC__)
    settleAllocator();
    const auto residentBytes = [] {
        long pages = 0, resident = 0;
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm)
            return std::size_t(0);
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
        return std::size_t(resident) * std::size_t(sysconf(_SC_PAGESIZE));
    };
    const auto touched = [](std::size_t bytes) {
        auto* block = static_cast<char*>(std::malloc(bytes));
        if (block) {
            std::memset(block, 1, bytes);
            asm volatile("" : : "r"(block) : "memory"); // the block is used: the compiler may not leave it out
        }
        return block;
    };
    std::free(touched(std::size_t(30) << 20)); // a 30 MB texture's zero fill, say
    constexpr std::size_t kFrame = std::size_t(1920) * 1080 * 4;
    char* frame = touched(kFrame);
    ASSERT_NE(frame, nullptr);
    const std::size_t withFrame = residentBytes();
    std::free(frame);
    const std::size_t without = residentBytes();
    ASSERT_GT(withFrame, 0u);
    EXPECT_GE(withFrame - std::min(without, withFrame), kFrame * 3 / 4)
        << "resident " << withFrame << " bytes with the frame, " << without << " after it was freed";
#else
    GTEST_SKIP() << "the allocator is not glibc's";
#endif
}

// A large buffer is aligned for whole rows of pixels, and from 2 MiB on to a huge page; every byte asked for can be
// written and read back (the rounding never gives less).
TEST(ProcessMemory, LargeBuffersAreAlignedAndHoldWhatWasAsked)
{
    struct Row {
        std::size_t bytes;
        std::uintptr_t alignment;
    };
    const Row rows[] = {
        { 1, 64 },
        { 64 * 1024 + 3, 64 },
        { (std::size_t(2) << 20) - 1, 64 },
        { std::size_t(2) << 20, std::uintptr_t(2) << 20 },
        { std::size_t(1920) * 1080 * 4 + 1, std::uintptr_t(2) << 20 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bytes);
        const LargeBuffer buffer = allocateLargeBuffer(row.bytes);
        ASSERT_TRUE(buffer);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.get()) % row.alignment, 0u);
        for (std::size_t i = 0; i < row.bytes; i += 4093)
            buffer[i] = std::uint8_t(i * 7);
        buffer[row.bytes - 1] = 0xA5;
        std::size_t wrong = 0;
        for (std::size_t i = 0; i + 1 < row.bytes; i += 4093)
            wrong += buffer[i] != std::uint8_t(i * 7);
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(buffer[row.bytes - 1], 0xA5);
    }
    EXPECT_THROW(allocateLargeBuffer(std::size_t(-1) - 16), std::bad_alloc);
}
