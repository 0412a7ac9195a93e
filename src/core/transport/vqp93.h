#ifndef VRIQ_CORE_TRANSPORT_VQP93_H
#define VRIQ_CORE_TRANSPORT_VQP93_H

// Function 93 of the VQP protocol, carried by the directory client on an authenticated
// connection: subfunction 1 queries a server's PKI information in one packet (the ping);
// subfunction 2 carries one PKI request, split into packets of at most 522 bytes, its reply
// gathered from packets chained by a fragment handle.

#include <cstdint>

#include "kvr/zqc_vqp.h"

constexpr uint32_t VQP_PKI_FUNCTION = 93;
constexpr uint32_t VQP_PKI_PACKET_SIZE = 522;
constexpr uint32_t VQP_PING_REPLY_SIZE = 512;
constexpr uint32_t VQP_FRAGMENT_HANDLE_LAST = 0xFFFFFFFF;

// Asks the server for the information the mask selects; on success copies the reply (at most
// 512 bytes) into reply when given. The directory client's code.
int32_t VXVQP93s1PingServer(uint32_t connection, uint32_t pingOption, uint32_t informationMask,
                            uint32_t* replyLength, uint8_t* reply);

// Sends the request payload (the fragments' concatenation) as PKI verb `verb` and fills the
// reply fragments in order with the reply payload. The PKI service's completion code or a
// transport error; *received (may be NULL) gets the reply payload bytes.
int32_t VXCPKIFragmentRequest(uint32_t connection, uint32_t verb, uint32_t requestCount,
                              const KVR_Fragment* requests, uint32_t replyCount,
                              const KVR_Fragment* replies, uint32_t* received);

// Descriptors of one packet: the header, then pieces of the fragments from (*index,
// *offset) on, within packetSize and at most four descriptors in all; advances the
// position. Returns the number of descriptors written to out (1: header only).
uint32_t _BuildFragmentList(uint32_t packetSize, const KVR_Fragment& header, uint32_t count,
                            const KVR_Fragment* fragments, uint32_t* index, uint32_t* offset,
                            KVR_Fragment out[4]);

#endif
