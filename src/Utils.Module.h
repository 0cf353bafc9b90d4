#pragma once
// The library's module: its file name (the caption of every message box), the
// extra reference that keeps it loaded until the process ends, its entry
// function, and the order of the library's static objects.
#include <windows.h>

#include <string>

// The library's file name, e.g. "Varrowin.dll"; empty until the process attach.
// Written once by Utils::Module::Init, then only read.
extern std::wstring g_ModuleName;

namespace Utils::Module {

// The order in which the library's static objects are made; they are
// destroyed in the reverse order, so g_ModuleName outlives every holder whose
// object may still report a failure while it is released. Each slot belongs to
// one object, defined in its own source file with UTILS_STATIC_ORDER(slot):
//
//   Utils::Smart::Pointer<Utils::Hash::CRC32Q> Utils::Hash::CRC32Q::Holder UTILS_STATIC_ORDER(CrcHolder);
//
// All of them are made before any other static object of the program (and,
// in the DLL, before DllMain sees the process attach) and destroyed after all
// others (and after DllMain has seen the process detach). The numbers only
// need to rise in this order; the gaps leave room for later holders.
namespace StaticOrder {
inline constexpr int ModuleName = 1000;      // g_ModuleName
inline constexpr int TimeHolder = 1010;      // the holder of Utils::Time<6>
inline constexpr int CrcHolder = 1020;       // the holder of Utils::Hash::CRC32Q
inline constexpr int MemoryHolder = 1030;    // the holder of MT::Memory
inline constexpr int SyncTextHolder = 1040;  // the holder of MT::SyncText
}  // namespace StaticOrder

// The module this code is linked into: Varrowin.dll in the library, the
// program itself where the code is linked statically (the tests).
HINSTANCE Self() noexcept;

// The process-attach step: records the module's file name in g_ModuleName and
// takes the extra reference on the module. A name with ".exe" in it is shown
// with ".dll" instead, and no reference is taken.
void Init();

// The full path of the module's file, however long it is.
std::wstring FullPath(HINSTANCE const module);

// The file-name part of the full path of Self().
std::wstring NameFile();

// Takes one reference on a loaded module and returns its handle. Without an
// address the module is found by its name (the program itself for an empty
// name); with an address, the module that holds that address is taken, and
// the name only names it in the failure text.
HINSTANCE Increment(const std::wstring& name, const void* addressInside = nullptr);

// The process-detach step: deletes the smart-pointer lock, so that the static
// holders destroyed after it run under a fresh one.
void Detach();

}  // namespace Utils::Module

// Places a static object at its slot of Utils::Module::StaticOrder.
#define UTILS_STATIC_ORDER(slot) __attribute__((init_priority(::Utils::Module::StaticOrder::slot)))
