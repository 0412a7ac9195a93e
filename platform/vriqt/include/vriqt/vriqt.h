#ifndef VRIQT_VRIQT_H
#define VRIQT_VRIQT_H

/* VRIQT PKI toolkit: PKCS#12 contexts, chain verification, issuer/subject matching, a
 * certificate cache, and the trace and CRL-reading hooks its user hands it. Every call
 * returns 0 or a completion code of vriq/vriq_codes.h. */

#include <stdarg.h>
#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define VRIQT_API __attribute__((visibility("default")))

/* One node of a revocation-list container: the encoded list in buffer (owned) and again
 * in position, its length, and the next node. */
typedef struct crl_ListNode {
  uint8_t *buffer;
  uint32_t length;
  uint32_t reserved2;
  uint8_t *position;
  uint32_t reserved4[3];
  struct crl_ListNode *next;
} crl_ListNode;

/* Revocation-list container as a CRL reader hands it to the toolkit: a zeroed header whose
 * node pointer sits at byte 512. The header, nodes and buffers are malloc'ed by the reader
 * and freed by the toolkit (VRIQT_FreeCRLList). */
typedef struct crl_List {
  uint8_t reserved[512];
  crl_ListNode *first;
  uint8_t reserved_tail[16 - sizeof(void *)];
} crl_List;

/* One certificate of a chain handed to the verifier: the DER (not owned), its length, and
 * the issuer's node next. working is the toolkit's own and is NULL when handed in. */
typedef struct VRIQ_CertChain {
  const uint8_t *der;
  uint32_t length;
  uint32_t reserved[5];
  void *working;
  struct VRIQ_CertChain *next;
} VRIQ_CertChain;

/* Options of an enhanced verification (revocation checking by OCSP). */
typedef struct VRIQT_ENHANCED_VERIFY_OPTIONS {
  uint32_t flags;                /* 0x10000: add the service-locator extension (with serviceLocator) */
  uint32_t requestFlags;         /* 1 or 2: signed request; 0x100: requestorName is UTF-8 */
  const char *requestorName;     /* distinguished-name text, or NULL */
  uint32_t cryptoContext;        /* crypto-services context to sign with; -1 none */
  uint32_t privateKey;           /* key to sign with; -1 none */
  VRIQ_CertChain *signerChain;   /* signer first, or NULL */
  uint32_t serviceLocator;
} VRIQT_ENHANCED_VERIFY_OPTIONS;

/* Trace function: category, flags, printf-style format and its argument list. */
typedef int32_t (*VRIQT_TraceFunction)(uint32_t category, uint32_t flags, const char *format, va_list args);

/* CRL reader: object DN, &list, word not read, directory context (0xFFFFFFFF: none, the
 * reader makes its own), word not read. */
typedef int32_t (*VRIQT_ReadCRLFunction)(const char16_t *objectDN, crl_List **list, uint32_t reserved1,
                                         uint32_t directoryContext, uint32_t reserved2);

/* Hooks. Setting NULL is refused with VRIQ_ERR_BAD_PARAMETER; a release forgets the hook. */
VRIQT_API int32_t VRIQT_SetTrace(VRIQT_TraceFunction trace);
VRIQT_API int32_t VRIQT_SetReadCRL(VRIQT_ReadCRLFunction reader);
VRIQT_API int32_t VRIQT_ReleaseTrace(void);
VRIQT_API int32_t VRIQT_ReleaseReadCRL(void);

/* Reads the revocation lists of a directory object through the CRL reader that was set
 * (VRIQ_ERR_FAILURE when none is). The list belongs to the caller: VRIQT_FreeCRLList. */
VRIQT_API int32_t VRIQT_ReadCRL(const char16_t *objectDN, uint32_t directoryContext, crl_List **list);
VRIQT_API void VRIQT_FreeCRLList(crl_List *list);

/* Certificate cache. Handles are registry ids; -1 is none. */
#define VRIQT_CACHE_CERTIFICATE 1
#define VRIQT_CACHE_ROOT        3
#define VRIQT_CACHE_WRAPPED_KEY 6
#define VRIQT_CACHE_KEY_FILE    7

VRIQT_API int32_t VRIQT_CacheCreate(int32_t *cache);
VRIQT_API int32_t VRIQT_CacheFree(int32_t cache);
/* Copies the element into the cache. The four reserved words must be 0. */
VRIQT_API int32_t VRIQT_CacheAddElement(int32_t cache, uint32_t type, const uint8_t *data, uint32_t length,
                                        uint32_t reserved1, uint32_t reserved2, uint32_t reserved3,
                                        uint32_t reserved4);
/* The element at index, in the order added: its type, a pointer into the cache (valid until
 * the cache is freed) and its length; VRIQ_ERR_NO_DATA past the end. */
VRIQT_API int32_t VRIQT_CacheGetElement(int32_t cache, uint32_t index, uint32_t *type, const uint8_t **data,
                                        uint32_t *length);

/* PKCS#12 contexts (handles are registry ids; -1 is none). */
VRIQT_API int32_t VRIQT_PKCS12CreateContext(int32_t *handle, uint32_t cryptoContext, const char16_t *password,
                                            uint32_t reserved1, uint32_t reserved2);
VRIQT_API int32_t VRIQT_PKCS12Encode(int32_t handle, const char16_t *friendlyName, uint32_t keyObject,
                                     const uint8_t *extraCertificate, const uint8_t *certificate,
                                     const uint8_t *chain, uint32_t chainCount, const uint8_t **data,
                                     uint32_t *length, uint32_t reserved1, uint32_t reserved2);
VRIQT_API int32_t VRIQT_PKCS12Decode(int32_t handle, const uint8_t *data, uint32_t length, uint32_t *keyObject,
                                     const uint8_t **extraData, uint32_t *extraLength, uint32_t *word,
                                     const uint8_t **certificate, uint32_t *certificateLength,
                                     uint32_t *chainCount, uint32_t reserved1, uint32_t reserved2);
VRIQT_API int32_t VRIQT_PKCS12ChainElement(int32_t handle, uint32_t index, uint32_t reserved,
                                           const uint8_t **element, uint32_t *length, uint32_t reserved1,
                                           uint32_t reserved2);
VRIQT_API int32_t VRIQT_PKCS12FreeContext(int32_t handle);

/* Chain verification: the chain (certificate first, root last), flags, result words w1 to
 * w5 and the reason, then 0, the options or NULL, and three 0 words. The last node is the
 * trust anchor, the nodes between are intermediates; checked at the current time with
 * libcrypto's default rules. The flags are not read and revocation options are not acted
 * on. Outputs (each may be NULL): w1 the depth of the failing certificate, w2 the number of
 * nodes, w3 to w5 0, reason libcrypto's verify error number (X509_V_ERR_*, 0 on success).
 * Results: 0, VRIQ_ERR_VERIFY_FAILED, VRIQ_ERR_DECODE (a node is not one DER certificate),
 * VRIQ_ERR_BAD_PARAMETER (no chain, more than 32 nodes), VRIQ_ERR_NO_MEMORY. */
VRIQT_API int32_t VRIQT_VerifyCertChain(VRIQ_CertChain *chain, uint32_t flags, uint32_t *w1, uint32_t *w2,
                                        uint32_t *w3, uint32_t *w4, uint32_t *w5, uint32_t *reason,
                                        uint32_t reserved1, const VRIQT_ENHANCED_VERIFY_OPTIONS *options,
                                        uint32_t reserved2, uint32_t reserved3, uint32_t reserved4);
/* 0 when the first certificate's subject is the second's issuer, compared as DER names;
 * VRIQ_ERR_VERIFY_FAILED when not, VRIQ_ERR_DECODE when either is not a DER certificate. */
VRIQT_API int32_t VRIQT_VerifyIssuerSubjectNameMatch(const uint8_t *issuer, uint32_t issuerLength,
                                                     const uint8_t *subject, uint32_t subjectLength);

#ifdef __cplusplus
}
#endif

#endif
