// Whether the XML library's scans and escaping take plain ASCII several units at a time (SSE2, part
// of every x86-64) or a unit at a time. A build may choose the unit-at-a-time code with
// THC_XML_SSE2=0: the suite builds the library so a second time, because no x86-64 build would
// compile it otherwise.
#pragma once

#if !defined(THC_XML_SSE2)
#if defined(__SSE2__)
#define THC_XML_SSE2 1
#else
#define THC_XML_SSE2 0
#endif
#endif
#if THC_XML_SSE2
#include <emmintrin.h>
#endif
