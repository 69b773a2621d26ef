// The password holder's promises: what it held is overwritten before its memory goes back to the heap, and it
// cannot be printed. This binary of its own takes over the array allocations (the holder's buffer is one) so that
// every array freed can be searched for the secret first.

#include "platform/SecretString.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <type_traits>

namespace {

constexpr std::string_view kSecret = "correct horse battery staple";
std::atomic<int> g_freedHoldingTheSecret{0};

} // namespace

// Not inlined, so that the compiler pairs it with the delete[] below rather than with malloc.
__attribute__((noinline)) void* operator new[](std::size_t size)
{
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete[](void* block) noexcept
{
    if (block != nullptr && ::memmem(block, ::malloc_usable_size(block), kSecret.data(), kSecret.size()) != nullptr) {
        ++g_freedHoldingTheSecret;
    }
    std::free(block);
}

void operator delete[](void* block, std::size_t) noexcept
{
    operator delete[](block);
}

namespace vantrel::platform {
namespace {

template <class T>
concept Streamable = requires(std::ostream& stream, const T& value) { stream << value; };

static_assert(!fmt::is_formattable<SecretString>::value, "a secret must not format");
static_assert(!Streamable<SecretString>, "a secret must not print to a stream");
static_assert(!std::is_convertible_v<SecretString, std::string>, "a secret turns into text only through view()");
static_assert(!std::is_convertible_v<SecretString, std::string_view>, "a secret turns into text only through view()");

TEST(SecretString, WhatItHeldIsOverwrittenBeforeItsMemoryIsFreed)
{
    // The search sees an array freed with the secret in it.
    auto* plain = new char[kSecret.size()];
    std::memcpy(plain, kSecret.data(), kSecret.size());
    delete[] plain;
    ASSERT_EQ(g_freedHoldingTheSecret, 1);
    g_freedHoldingTheSecret = 0;

    {
        SecretString dropped(kSecret);
        EXPECT_EQ(dropped.view(), kSecret);
    }
    SecretString replaced(kSecret);
    replaced = SecretString("another");
    SecretString copiedOver(kSecret);
    copiedOver = replaced;
    SecretString cleared(kSecret);
    cleared.clear();
    EXPECT_TRUE(cleared.empty());
    SecretString movedFrom(kSecret);
    {
        SecretString movedTo(std::move(movedFrom));
        EXPECT_EQ(movedTo.view(), kSecret);
        EXPECT_TRUE(movedFrom.empty());
    }

    EXPECT_EQ(g_freedHoldingTheSecret, 0);
}

} // namespace
} // namespace vantrel::platform
