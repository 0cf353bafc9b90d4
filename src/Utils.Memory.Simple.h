#pragma once
// Bounded copy and fill of raw memory. Both are cut to the sizes of the ranges
// they are given, never refused for being too large; a request of nothing
// (a count of 0, or an empty range to read from / fill) is a failure.
//
//   Utils::Memory::Simple::Copy<void, unsigned char>(to, toSize, from, fromSize, count);
//   Utils::Memory::Simple::Set<short>(to, toSize, short(0x1234), elementCount);
//
// A count with every bit set stands for "as many as there are". The members
// that exist are instantiated in Utils.Memory.Simple.cpp: Copy<void,unsigned char>,
// Copy<unsigned char,const void> and Set<T> for char, unsigned char, short,
// unsigned short, int, unsigned long, __int64 and unsigned __int64.

namespace Utils::Memory {

class Simple {
public:
    Simple() = delete;

    // Moves min(count, sourceSize) bytes, cut to destinationSize, from source to
    // destination. A destinationSize of 0 moves nothing and is no failure.
    // Overlapping ranges are moved as if through an intermediate buffer.
    template <class Destination, class Source>
    static void Copy(Destination* destination, const unsigned long long destinationSize, Source* source,
                     const unsigned long long sourceSize, unsigned long long count);

    // Fills min(count * sizeof(T), destinationSize) bytes with value repeated in
    // little-endian order; a fill cut inside an element ends with the value's
    // first bytes. One pattern buffer of at most 4 MB is allocated per call.
    template <class T>
    static void Set(void* destination, const unsigned long long destinationSize, const T value,
                    const unsigned long long count);
};

}  // namespace Utils::Memory
