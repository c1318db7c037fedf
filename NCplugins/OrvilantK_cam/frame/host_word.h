// One argument word of the host ABI: 32 bits in the host's own 32-bit
// process, pointer-sized in a native build so that pointers survive.
#pragma once

#include <cstdint>

typedef uintptr_t NC_Word;
