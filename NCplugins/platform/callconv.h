// Calling conventions of the host ABI.  On 32-bit x86 the host's callbacks and
// hooks are stdcall and its module tables cdecl; on other targets there is one
// convention and the macros expand to nothing.
#pragma once

#if defined(__i386__)
#define NC_STDCALL __attribute__((stdcall))
#define NC_CDECL __attribute__((cdecl))
#else
#define NC_STDCALL
#define NC_CDECL
#endif

// Marks a C export of a plug-in; everything else in the library is hidden.
#define NC_API extern "C" __attribute__((visibility("default")))
