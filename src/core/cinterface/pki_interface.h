#ifndef VRIQ_CORE_CINTERFACE_PKI_INTERFACE_H
#define VRIQ_CORE_CINTERFACE_PKI_INTERFACE_H

// The C interface functions of the PKI operations, for the library's own bindings. Each
// takes a handle first: a handle that names no context answers VRIQ_ERR_NULL_HANDLE and
// writes no output. Outputs that are NULL are skipped; outputs read from the context after
// the operation are written only when it returned 0. Words marked "not used" are ignored.
// Of these the shared object exports only VRIQGetKMOCertificateName (declared in vriq/vriq.h
// too, with the two exported key handle functions); C and C++ programs reach the others
// through build/lib/libvriq_static.a. The header compiles as C11 as well.

#include <stdint.h>

#include "vriq/vriq.h"
#include "vriqt/vriqt.h"  // VRIQT_ENHANCED_VERIFY_OPTIONS

#define VRIQ_INTERNAL

#ifdef __cplusplus
extern "C" {
#endif

#define VRIQ_PKI_FORWARD(visibility, function, method, params, args) visibility int32_t function params;
#include "core/cinterface/pki_forwarders.def"
#undef VRIQ_PKI_FORWARD

// GetCAInfo (CA DN, &count); the three words are not used.
int32_t VRIQGetCAInfo(VRIQ_HANDLE handle, const VRIQ_UNIT* caDN, uint32_t* count, void* unused1, void* unused2,
                      void* unused3);
// The index-th distribution point text of the last VRIQGetCRLConfigurationInfo: 0, or
// VRIQ_ERR_BAD_PARAMETER when there is none (the output then untouched).
int32_t VRIQCRLDistributionPoint(VRIQ_HANDLE handle, uint32_t index, const VRIQ_UNIT** dn);
// Arguments 1 to 8 and result go to the revocation; unused1..4 and unused5 are not used.
int32_t VRIQRevokeCertificate(VRIQ_HANDLE handle, const VRIQ_UNIT* caDN, uint32_t flags, const uint8_t* certificate,
                              uint32_t certificateLength, uint32_t number1, uint32_t number2, uint32_t number3,
                              const VRIQ_UNIT* comment, void* unused1, void* unused2, void* unused3, void* unused4,
                              uint32_t* result, void* unused5);
// Certificates of a CA, or of a server's key material object, then the results read back:
// written only on 0, each output only when given.
int32_t VRIQGetCACertificates(VRIQ_HANDLE handle, const VRIQ_UNIT* caDN, uint32_t flags, uint32_t* objectCertSize,
                              const uint8_t** objectCert, uint32_t* selfSignedCertSize,
                              const uint8_t** selfSignedCert, uint32_t* chainCount, uint32_t* rootIndex);
int32_t VRIQGetServerCertificates(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, const VRIQ_UNIT* certificateName,
                                  uint32_t flags, uint32_t* objectCertSize, const uint8_t** objectCert,
                                  uint32_t* chainCount, uint32_t* rootIndex);
// The server's certificate names stay in the context (VRIQServerCertificateName).
int32_t VRIQFindServerCertificateNames(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, uint32_t* count);

// Default server certificates: first those of every address and DNS name of the server
// (*flags, 0 when flags is NULL; a record asking for an SSL certificate with 0x100 or 0x200
// leaves that one out there, adding 0x20 or 0x40), then one record of the list after the
// other with its own flags: by its address text, else by its DNS name, else -1219. Each
// record's retCode gets its result, or the SSL status when that is 0; the first failure is
// returned. *count: the records the context holds. The last word is not used. A list that
// reaches a record of the context's own (VRIQAdditionalCertificate) is VRIQ_ERR_BAD_PARAMETER
// before anything runs: the run frees those records. The records' flags and texts and the
// server DN are read before the run, so they may be texts of the context's records or its
// host text.
int32_t VRIQCreateDefaultCertificates(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, VRIQ_CertificateName* list,
                                      uint32_t* count, const uint32_t* flags, void* unused);
// Result always 0; *record NULL past the end.
int32_t VRIQAdditionalCertificate(VRIQ_HANDLE handle, uint32_t index, VRIQ_CertificateName** record);

// User certificates. Delete: by nickname when one is given (non-empty), else by certificate;
// neither: VRIQ_ERR_BAD_PARAMETER.
int32_t VRIQDeleteUserCertificate(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, const VRIQ_UNIT* nickname,
                                  uint32_t flags, const uint8_t* certificate, uint32_t certificateLength);
int32_t VRIQReadAllNickNames(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, uint32_t* count);
// Result always 0; *name NULL past the end.
int32_t VRIQNickName(VRIQ_HANDLE handle, uint32_t index, const VRIQ_UNIT** name);
// flags bit 0x1: replaces the nickname's record, with vendor ID 3 (vendorID and the reserved
// pair are not used); else adds the certificate with every argument.
int32_t VRIQStoreUserCertificate(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, const VRIQ_UNIT* nickname,
                                 const VRIQ_UNIT* serverDN, uint32_t flags, const uint8_t* certificate,
                                 uint32_t certificateLength, uint32_t vendorID, const uint8_t* reserved,
                                 uint32_t reservedLength);
// keyUsage counts by its low 16 bits; unused1..4 are not used; *count = the certificates found.
int32_t VRIQFindUserCertificates(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, const VRIQ_UNIT* nickname,
                                 const uint8_t* serial, uint32_t serialLength, uint32_t keyAlgorithm,
                                 uint32_t minKeySize, uint32_t maxKeySize, uint32_t keyUsageTest, uint32_t keyUsage,
                                 const VRIQ_UNIT* issuerDN, const VRIQ_UNIT* subjectDN, int32_t time,
                                 uint32_t vendorID, uint32_t status, void* unused1, void* unused2, void* unused3,
                                 void* unused4, uint32_t* count);
// The index-th certificate of the last search or read; result always 0 (NULL and 0 past the
// end); the two words are not used.
int32_t VRIQUserCertInfo(VRIQ_HANDLE handle, uint32_t index, const VRIQ_UNIT** nickname, uint32_t* size,
                         const uint8_t** certificate, uint32_t* status, void* unused1, void* unused2,
                         uint32_t* vendorID);

// PKCS#12 export and import. The exports take the length before the data; both outputs
// must be given (else VRIQ_ERR_BAD_PARAMETER) and are 0 after a failure; the data stays in
// the context until its next export or import. ImportUserKey needs userDN and nickname,
// ImportCAKey caName (else VRIQ_ERR_BAD_PARAMETER, nothing decoded). The key handle
// functions are in vriq/vriq.h.
int32_t VRIQExportUserKey(VRIQ_HANDLE handle, const VRIQ_UNIT* nickname, const VRIQ_UNIT* password, uint32_t flags,
                          uint32_t* length, const uint8_t** data);
int32_t VRIQExportServerKey(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, const VRIQ_UNIT* certificateName,
                            const VRIQ_UNIT* password, uint32_t flags, uint32_t* length, const uint8_t** data);
int32_t VRIQExportCAKey(VRIQ_HANDLE handle, const VRIQ_UNIT* caName, const VRIQ_UNIT* password, uint32_t flags,
                        uint32_t* length, const uint8_t** data);
int32_t VRIQImportUserKey(VRIQ_HANDLE handle, const VRIQ_UNIT* userDN, const VRIQ_UNIT* nickname,
                          const VRIQ_UNIT* password, uint32_t flags, uint32_t length, const uint8_t* data);
int32_t VRIQImportServerKey(VRIQ_HANDLE handle, const VRIQ_UNIT* serverDN, const VRIQ_UNIT* certificateName,
                            const VRIQ_UNIT* password, uint32_t flags, uint32_t length, const uint8_t* data);
int32_t VRIQImportCAKey(VRIQ_HANDLE handle, const VRIQ_UNIT* hostServerDN, const VRIQ_UNIT* caName,
                        const VRIQ_UNIT* password, uint32_t flags, uint32_t length, const uint8_t* data);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif
