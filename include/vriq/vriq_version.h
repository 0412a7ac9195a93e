#ifndef VRIQ_VRIQ_VERSION_H
#define VRIQ_VRIQ_VERSION_H

#include <stdint.h>

/* Interface version 3.1.0. libvriq.so exports the build marker below (data, no function). */
#define VRIQ_INTERFACE_VERSION 0x30100

#ifdef __cplusplus
extern "C" {
#endif
extern const int32_t VeRsIoN_3_1_0_0_1_Release_20050815_1238;
#ifdef __cplusplus
}
#endif

#endif
