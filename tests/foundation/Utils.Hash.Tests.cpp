/*
 * Checks CRC32Q against BitwiseCrc, a reference without a table. The reference feeds each wchar_t
 * through the same shift-and-xor loop, low byte first and then high byte. The tests pin a few
 * table entries and compare Evaluate with the reference over plain, embedded-null and non-Latin
 * text. They also run Evaluate from four threads on the one object that Instance returns, and
 * count the references held on that shared object.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Utils.Hash.h"

namespace {

using Utils::Hash::CRC32Q;

// The same CRC computed bit by bit, without a table.
unsigned long BitwiseCrc(const std::wstring& text)
{
    // Starting at all ones and inverting at the end makes the empty string hash to 0xFFFFFFFF ^
    // 0xFFFFFFFF = 0, which the second test expects.
    unsigned long value = 0xFFFFFFFF;
    for (wchar_t c : text) {
        // Only two bytes are taken per character, so L"abc" feeds six bytes: 'a', 0, 'b', 0, 'c',
        // 0.
        for (unsigned char byte : {static_cast<unsigned char>(c & 0xFF), static_cast<unsigned char>(c >> 8)}) {
            value ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                value = (value >> 1) ^ ((value & 1) ? 0xD5828281 : 0);
        }
    }
    return value ^ 0xFFFFFFFF;
}

TEST(Crc, TableHoldsTheReflectedPolynomialSteps)
{
    const CRC32Q crc;
    EXPECT_EQ(crc.TableEntry(0), 0u);
    EXPECT_EQ(crc.TableEntry(1), 0x999A0002u);
    EXPECT_EQ(crc.TableEntry(128), 0xD5828281u);
    EXPECT_EQ(crc.TableEntry(255), 0x77760001u);
}

TEST(Crc, HashesTheTwoBytesOfEveryCharacter)
{
    const CRC32Q crc;
    EXPECT_EQ(crc.Evaluate(std::wstring()), 0u);
    EXPECT_EQ(crc.Evaluate(std::wstring(L"abc")), 0x04C5A6CDu);

    const std::wstring texts[] = {L"abc", std::wstring(L"abc\0", 4), L"2026.12.14 09:07:58.123",
                                  L"Время \x4E2D\xFFFF", std::wstring(1, L'\0')};
    for (const std::wstring& text : texts)
        EXPECT_EQ(crc.Evaluate(text), BitwiseCrc(text)) << text.size();
    // The trailing L'\0' adds two zero bytes, and those must change the result.
    EXPECT_NE(crc.Evaluate(texts[0]), crc.Evaluate(texts[1]));
}

TEST(Crc, OverlappingEvaluationsDoNotDisturbEachOther)
{
    const auto crc = CRC32Q::Instance();
    std::vector<std::wstring> texts;
    for (int i = 0; i < 4; ++i)
        texts.push_back(std::wstring(200 + i * 37, static_cast<wchar_t>(L'a' + i)));

    std::vector<int> mismatches(texts.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < texts.size(); ++t)
        threads.emplace_back([&, t] {
            const unsigned long expected = BitwiseCrc(texts[t]);
            for (int round = 0; round < 2000; ++round)
                mismatches[t] += crc->Evaluate(texts[t]) != expected;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(texts.size(), 0));
}

TEST(Crc, InstanceIsOneObjectKeptByItsHolder)
{
    const auto first = CRC32Q::Instance();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->ReferenceCount(), 2);  // the holder and this copy
    {
        const auto second = CRC32Q::Instance();
        EXPECT_EQ(second.Get(), first.Get());
        // The inner copy adds one reference, and leaving the block takes it away again.
        EXPECT_EQ(first->ReferenceCount(), 3);
    }
    EXPECT_EQ(first->ReferenceCount(), 2);
    EXPECT_EQ(first->WeakId(), -1);
}

}  // namespace
