// Settings of CRL configuration objects, one attribute per call.

#include "ca/crl_config/crl_entries.h"
#include "core/context/directory_context.h"
#include "core/context/vriq.h"
#include "toolkit/schema/schema_names.h"
#include "vriq/vriq_codes.h"

namespace {

using vriq::dirContext;

// The interval's two words, each big-endian, word 1 first: the byte order that readers of
// the attribute elsewhere in the tree expect.
void putIntervalWords(uint32_t word1, uint32_t word2, uint8_t (&out)[8]) {
  // Each step moves one byte of both words, highest first, by shifts of 24, 16, 8 and 0. For word1
  // = 3600 (0x00000E10) the first four bytes are 00 00 0E 10, whatever the machine's own byte
  // order.
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<uint8_t>(word1 >> (24 - 8 * i));
    out[4 + i] = static_cast<uint8_t>(word2 >> (24 - 8 * i));
  }
}

}  // namespace

int32_t VRIQ::SetCRLFileName(const char16_t* objectDN, uint32_t number, const char16_t* volumeDN,
                             const char16_t* path) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (objectDN == nullptr || volumeDN == nullptr || path == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = crlconfig::openObject(dirContext(mContext), objectDN);
  const KVR_Path value{number, volumeDN, path};
  if (rc == 0)
    rc = crlconfig::modifyOne(dirContext(mContext), KVR_MOD_REPLACE_VALUE, KVR_SYNTAX_PATH, 4, UA_KVRPKI_CRL_FILE_NAME,
                              &value);
  return rc;
}

int32_t VRIQ::SetNextIssueTime(const char16_t* crlConfigurationDN, uint32_t time) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (crlConfigurationDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = crlconfig::openObject(dirContext(mContext), crlConfigurationDN);
  if (rc == 0)
    rc = crlconfig::modifyOne(dirContext(mContext), KVR_MOD_REPLACE_VALUE, KVR_SYNTAX_TIME, 4,
                              UA_KVRPKI_NEXT_ISSUE_TIME, &time);
  return rc;
}

int32_t VRIQ::SetTimeInterval(const char16_t* crlConfigurationDN, uint32_t word1, uint32_t word2) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (word2 == 0) return VRIQ_ERR_UNSUPPORTED;
  if (crlConfigurationDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = crlconfig::openObject(dirContext(mContext), crlConfigurationDN);
  uint8_t words[8];
  putIntervalWords(word1, word2, words);
  if (rc == 0)
    rc = crlconfig::modifyOne(dirContext(mContext), KVR_MOD_REPLACE_VALUE, KVR_SYNTAX_OCTETS, sizeof words,
                              UA_KVRPKI_TIME_INTERVAL, words);
  return rc;
}

int32_t VRIQ::SetDistributionPoints(const char16_t* crlConfigurationDN, uint32_t operationFlags,
                                    const char16_t* text) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (crlConfigurationDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = crlconfig::openObject(dirContext(mContext), crlConfigurationDN);
  if (rc != 0) return rc;
  const uint32_t operation = crlconfig::operationOfFlags(operationFlags);
  if (operation == crlconfig::kNoOperation) return VRIQ_ERR_UNSUPPORTED;
  if (operation != KVR_MOD_CLEAR_ATTRIBUTE && text == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  return crlconfig::modifyOne(dirContext(mContext), operation, KVR_SYNTAX_STRING, 4, UA_KVRPKI_DISTRIBUTION_POINTS,
                              text != nullptr ? text : u"");
}

int32_t VRIQ::SetDistributionPointDNList(const char16_t* objectDN, uint32_t operationFlags, uint32_t number,
                                         const char16_t* dn, const char16_t* path) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (objectDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = crlconfig::openObject(dirContext(mContext), objectDN);
  if (rc != 0) return rc;
  const uint32_t operation = crlconfig::operationOfFlags(operationFlags);
  if (operation == crlconfig::kNoOperation) return VRIQ_ERR_UNSUPPORTED;
  if (operation != KVR_MOD_CLEAR_ATTRIBUTE && dn == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  // Clearing takes any value; the directory needs a well-formed one.
  const KVR_Path value{number, dn != nullptr ? dn : u"", path != nullptr ? path : u""};
  return crlconfig::modifyOne(dirContext(mContext), operation, KVR_SYNTAX_PATH, 4, UA_KVRPKI_CRL_CONFIGURATION_DN_LIST,
                              &value);
}

int32_t VRIQ::SetCertificateAuthorityDN(const char16_t* crlConfigurationDN, const char16_t* caDN) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (crlConfigurationDN == nullptr || caDN == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  int32_t rc = crlconfig::openObject(dirContext(mContext), crlConfigurationDN);
  if (rc == 0)
    rc = crlconfig::modifyOne(dirContext(mContext), KVR_MOD_REPLACE_VALUE, KVR_SYNTAX_DN, 4, UA_KVRPKI_CA_DN, caDN);
  return rc;
}
