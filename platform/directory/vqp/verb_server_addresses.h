#ifndef KVR_VQP_VERB_SERVER_ADDRESSES_H
#define KVR_VQP_VERB_SERVER_ADDRESSES_H

#include "vqp/pki_verbs.h"

namespace kvr::vqp {

// Get Server IP And DNS Info: the server's network addresses with their DNS names.
// Request: u32 version 0. Reply: u32 version, u16 address count, per address: u16 length,
// the bytes, u16 DNS name count, then per name u16 unit count, the units and a 0 unit (an
// address without names carries one empty name).
int32_t answerServerAddressInfo(const PkiCall& call, std::vector<uint8_t>& reply);

}  // namespace kvr::vqp

#endif
