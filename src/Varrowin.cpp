// The exported functions of Varrowin.dll.
#include <windows.h>
