#pragma once
// What the value, string and array exports share: the table of the eleven
// value types by the word that stands in the export names.
#include "Varrowin.Area.h"

// The leading parameters of every value and array export as their signature
// texts spell them: scope, prefix, index, name, offset.
#define VARROWIN_HEAD_A "const int,const char *,const int,const char *,const int"
#define VARROWIN_HEAD_W "const int,const wchar_t *,const int,const wchar_t *,const int"

// The eleven value types. Each row: the type word of the export names, the
// C type, its spelling in signature texts, the array parameter of the array
// writes (C type and spelling up to the comma behind it), then the lines that
// the failure texts name, each A then W:
//   value write, value read,
//   array write range error, array write failure,
//   array read range error, array read failure.
// (The array reads take a plain `T *`, spelled as the type and " *".)
// clang-format off
#define VARROWIN_VALUE_TYPES(X)                                                                              \
    X(Bool,   bool,             "bool",             const bool*,             "const bool *",             \
      1064, 1089, 1760, 1783, 2415, 2443, 2421, 2449, 3024, 3051, 3030, 3057)                                \
    X(Char,   char,             "char",             char* const,             "char *const ",             \
      1114, 1139, 1806, 1829, 2471, 2499, 2477, 2505, 3078, 3105, 3084, 3112)                                \
    X(UChar,  unsigned char,    "unsigned char",    unsigned char* const,    "unsigned char *const ",    \
      1164, 1189, 1852, 1875, 2527, 2555, 2533, 2561, 3133, 3160, 3139, 3166)                                \
    X(Short,  short,            "short",            short* const,            "short *const ",            \
      1214, 1239, 1898, 1921, 2583, 2611, 2589, 2617, 3187, 3214, 3193, 3220)                                \
    X(UShort, unsigned short,   "unsigned short",   unsigned short* const,   "unsigned short *const ",   \
      1264, 1289, 1944, 1967, 2639, 2667, 2645, 2673, 3241, 3268, 3247, 3274)                                \
    X(Int,    int,              "int",              int* const,              "int *const ",              \
      1313, 1337, 1990, 2013, 2694, 2721, 2700, 2727, 3295, 3322, 3301, 3328)                                \
    X(UInt,   unsigned int,     "unsigned int",     unsigned int* const,     "unsigned int *const ",     \
      1361, 1385, 2036, 2059, 2748, 2775, 2754, 2781, 3349, 3376, 3355, 3382)                                \
    X(Long,   __int64,          "__int64",          __int64* const,          "__int64 *const ",          \
      1409, 1433, 2082, 2105, 2802, 2829, 2808, 2835, 3403, 3430, 3409, 3436)                                \
    X(ULong,  unsigned __int64, "unsigned __int64", unsigned __int64* const, "unsigned __int64 *const ", \
      1457, 1481, 2128, 2151, 2856, 2883, 2862, 2889, 3457, 3484, 3463, 3490)                                \
    X(Float,  float,            "float",            float* const,            "float *const ",            \
      1506, 1531, 2174, 2197, 2911, 2939, 2917, 2945, 3512, 3540, 3518, 3546)                                \
    X(Double, double,           "double",           const double*,           "const double *",           \
      1556, 1581, 2220, 2243, 2967, 2995, 2973, 3001, 3567, 3594, 3573, 3600)
// clang-format on
