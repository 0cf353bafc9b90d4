#pragma once
// A table-driven 32-bit CRC over the bytes of a text, and the one process-wide
// hash object CRC32Q that names the temporary files of new areas.
//
//   unsigned long crc = Utils::Hash::CRC32Q::Instance()->Evaluate(text);
#include <cstddef>
#include <string>

#include "Utils.Error.h"
#include "Utils.Smart.h"
#include "Utils.Type.h"

namespace Utils::Hash {

// Reflected CRC: Polynomial in reflected form, running value starting at
// Initial, result XORed with FinalXor; bytes enter low bit first.
template <class Value, Value Polynomial, Value Initial, Value FinalXor>
class CRC {
public:
    CRC() noexcept
    {
        for (unsigned index = 0; index < TableSize; ++index) {
            Value entry = index;
            for (int bit = 0; bit < 8; ++bit)
                entry = (entry >> 1) ^ ((entry & 1) ? Polynomial : 0);
            Table[index] = entry;
        }
    }

    // The hash of the text's bytes as they lie in memory: two bytes per
    // character (low byte first) for a wide text. Several threads may hash at
    // once: each evaluation keeps its running value to itself.
    template <class Text>
    Value Evaluate(const Text& text) const
    {
        const std::size_t width =
            Utils::Type::IsWide<Text>(UTILS_PLACE(EvaluateSignature<Text>(), "Utils.Hash")) ? 2 : 1;
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t count = text.size() * width;

        Value value = Initial;
        for (std::size_t i = 0; i < count; ++i)
            value = (value >> 8) ^ Table[(value ^ bytes[i]) & 0xFF];
        return value ^ FinalXor;
    }

    Value TableEntry(unsigned char index) const noexcept { return Table[index]; }

protected:
    static constexpr unsigned TableSize = 256;

    // Left at Initial: every evaluation runs on a copy of its own.
    Value Running = Initial;
    Value Table[TableSize];

private:
    template <class Text>
    static std::string EvaluateSignature()
    {
        return std::string(Utils::Type::Spelling<Value>::Text) + " __cdecl Utils::Hash::CRC<" +
               Utils::Type::Spelling<Value>::Text + "," + std::to_string(Polynomial) + "," +
               std::to_string(Initial) + "," + std::to_string(FinalXor) + ">::Evaluate<" +
               Utils::Type::Spelling<Text>::Text + ">(const " + Utils::Type::Spelling<Text>::Text + " &)";
    }
};

// The process-wide hash of the library (a counted object).
class CRC32Q : public CRC<unsigned long, 3582100097, 4294967295, 4294967295>, public virtual Utils::Smart::Base {
public:
    CRC32Q() = default;
    ~CRC32Q() override = default;

    // The one object of the process, made on the first call; never replaced.
    static Utils::Smart::Pointer<CRC32Q> Instance();

private:
    // Empty at load, destroyed at unload (slot CrcHolder of the static order).
    static Utils::Smart::Pointer<CRC32Q> Holder;
};

}  // namespace Utils::Hash
