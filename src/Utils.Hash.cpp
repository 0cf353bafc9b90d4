/*
 * Defines the static holder of the process-wide CRC32Q and returns the object it holds, through
 * GetOrCreate.
 */
#include "Utils.Hash.h"

#include "Utils.Module.h"

namespace Utils::Hash {

Utils::Smart::Pointer<CRC32Q> CRC32Q::Holder UTILS_STATIC_ORDER(CrcHolder);

Utils::Smart::Pointer<CRC32Q> CRC32Q::Instance()
{
    return Utils::Smart::GetOrCreate(Holder);
}

}  // namespace Utils::Hash
