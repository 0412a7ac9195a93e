#ifndef KVR_VQP_PKI_CONFIG_H
#define KVR_VQP_PKI_CONFIG_H

// The configuration of a server's PKI service: what its server information reports. Kept in
// the directory store, per server entry id; a server without a stored one has the defaults.

#include <cstdint>
#include <vector>

#include "kvr/kvr_test_controls.h"

namespace kvr::vqp {

constexpr uint32_t kDefaultPkiVersion = 0x20000;
constexpr uint32_t kAlgorithmRsa = 0x1;

KVR_PkiConfig defaultPkiConfig();

// 0, or a completion code when the store fails.
int32_t loadPkiConfig(uint32_t serverId, KVR_PkiConfig& out);
// NULL removes the stored configuration (the server reports the defaults again).
int32_t storePkiConfig(uint32_t serverId, const KVR_PkiConfig* config);

// Bits of the server information mask and the reply fields they bring, in reply order.
constexpr uint32_t kInfoReturnedMask = 0x001;      // u32: the bits answered
constexpr uint32_t kInfoVersion = 0x002;           // u32
constexpr uint32_t kInfoKeyGeneration = 0x004;     // u32 algorithms, u32 per algorithm: max KEK size
constexpr uint32_t kInfoSigning = 0x008;           // u32 algorithms, u32 per algorithm: max size
constexpr uint32_t kInfoCaState = 0x020;           // u32
constexpr uint32_t kInfoValidity1 = 0x040;         // u32 from, u32 to
constexpr uint32_t kInfoValidity2 = 0x080;
constexpr uint32_t kInfoValidity3 = 0x100;
constexpr uint32_t kInfoDataEncryption = 0x800;    // u32 per algorithm: max size
constexpr uint32_t kInfoAll = 0x9EF;

// Where the ping learns of the CA a server hosts: its validity when it hosts one that has
// its key. The CA service registers it; without it the configuration's CA state stands.
using HostedCaSource = bool (*)(uint32_t serverId, uint32_t& validFrom, uint32_t& validTo);
void setHostedCaSource(HostedCaSource source);
// CA state 1 and the CA's validity as pair 2 (pair 1 narrowed to it) when the server hosts
// a CA; a state other than 0 the configuration sets (a test control) stands.
void applyHostedCa(uint32_t serverId, KVR_PkiConfig& config);

// The reply to a server information request with this mask; unknown bits are not answered.
void buildServerInformation(const KVR_PkiConfig& config, uint32_t mask, std::vector<uint8_t>& out);

}  // namespace kvr::vqp

#endif
