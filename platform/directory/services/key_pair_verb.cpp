#include "services/ca_verbs.h"

#include "vriq/vriq_codes.h"

namespace kvr::services {

int32_t answerCreateKeyPair(const vqp::PkiCall&, std::vector<uint8_t>&) { return VRIQ_ERR_UNSUPPORTED; }

}  // namespace kvr::services
