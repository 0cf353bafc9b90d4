#pragma once
// A host's projection watched from outside the library: a projection taken
// where a view mapped anew cannot land back at its address by chance, and
// whether a view still starts at that address before the test reads through it.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <functional>

namespace TestSupport {

// The address a projection export answers, as the host uses it.
inline char* ViewAt(std::uint64_t address)
{
    return reinterpret_cast<char*>(static_cast<std::uintptr_t>(address));
}

// The projection that `project` answers, mapped between two 64 KiB ranges
// reserved just before and just after it, which are then released: the host
// has freed memory on both sides of its view. A view that a call lets go and
// maps anew lands in one of those free ranges, not back at the host's address
// by chance.
inline char* ProjectBetweenFreedRanges(const std::function<std::uint64_t()>& project)
{
    void* const before = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
    char* const view = ViewAt(project());
    void* const after = VirtualAlloc(nullptr, 65536, MEM_RESERVE, PAGE_NOACCESS);
    VirtualFree(before, 0, MEM_RELEASE);
    VirtualFree(after, 0, MEM_RELEASE);
    return view;
}

// Whether a view still starts at the host's address. Asked before the test
// reads through it: a read through an address that holds nothing would end
// the test program.
inline testing::AssertionResult ViewStartsAt(const void* address)
{
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(address, &info, sizeof info) == 0)
        return testing::AssertionFailure() << "the system cannot tell what lies at the host's address";
    if (info.State != MEM_COMMIT)
        return testing::AssertionFailure() << "nothing is mapped at the host's address any more";
    if (info.Type != MEM_MAPPED)
        return testing::AssertionFailure() << "other memory of the process took the address";
    if (info.AllocationBase != address)
        return testing::AssertionFailure() << "the address lies inside another view";
    return testing::AssertionSuccess();
}

}  // namespace TestSupport
