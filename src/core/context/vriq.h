#ifndef VRIQ_CORE_CONTEXT_VRIQ_H
#define VRIQ_CORE_CONTEXT_VRIQ_H

// The context object: one per caller context. It owns its directory-client context, the
// names and identity it works with, the server capabilities last read and the results of
// the last operations. No lock: one context serves one thread at a time. Operations other
// than construction, destruction and the plain accessors return VRIQ_ERR_NOT_READY while
// mContextReady is 0, unless they say otherwise.

#include <cstdint>

#include "core/context/vriq_lists.h"
#include "vriq/vriq_records.h"

struct KVR_Value;
struct KVR_EntryInfo;

class VRIQ {
 public:
  VRIQ();
  ~VRIQ();
  VRIQ(const VRIQ&) = delete;
  VRIQ& operator=(const VRIQ&) = delete;

  // Construction result: 0, or the code that ended construction.
  int32_t GetCcode() const { return mCcode; }

  const uint8_t* CSR() const { return mCSR; }
  const uint8_t* Cert() const { return mCert; }
  const uint8_t* ObjectCert() const { return mObjectCert; }
  const uint8_t* SelfSignedCert() const { return mSelfSignedCert; }
  uint32_t CSRSize() const { return mCSRSize; }
  uint32_t CertSize() const { return mCertSize; }
  uint32_t ChainCertSize() const { return mChainCertSize; }
  uint32_t ObjectCertSize() const { return mObjectCertSize; }
  uint32_t SelfSignedCertSize() const { return mSelfSignedCertSize; }
  uint32_t NumberOfChainCerts() const { return mNumberOfChainCerts; }
  uint32_t NumberOfShortServerNames() const { return mNumberOfShortServerNames; }
  uint32_t NumberOfServers() const { return mNumberOfServers; }
  uint32_t NumberOfUserCerts() const { return mNumberOfUserCerts; }
  uint32_t NumberOfNickNames() const { return mNumberOfNickNames; }
  uint32_t CAOperational() const { return mCAOperational; }
  uint32_t KeyGenerationAlgorithms() const { return mKeyGenerationAlgorithms; }
  uint32_t SigningAlgorithms() const { return mSigningAlgorithms; }
  uint32_t MaxValidFromTime() const { return mMaxValidFromTime; }
  uint32_t MaxValidToTime() const { return mMaxValidToTime; }
  uint32_t PathLength() const { return mPathLength; }
  uint32_t WrappingStrength() const { return mWrappingStrength; }
  // The root position counted from 0 (all bits set when none was read).
  uint32_t RootCertIndex() const { return mRootCertIndex - 1; }

  // The certificate at index in mChainCerts, or NULL; sets mChainCert and mChainCertSize.
  const uint8_t* ChainCert(uint32_t index);
  // Length and certificate of the additional root at index; outputs may be NULL.
  int32_t AdditionRootsInfo(uint32_t index, uint32_t* length, const uint8_t** certificate);

  // Identity, tree, login and connections (core/session/).
  int32_t SetDefaultDSContactServerDN(const char16_t* serverDN);
  int32_t GetDefaultDSContactServerDN(const char16_t** serverDN);
  int32_t SetTreeName(const char16_t* treeName);
  int32_t SetIdentity(uint32_t dsContext);
  int32_t DSLogin(const char16_t* userDN, const char* password);
  int32_t DSLogout();
  int32_t DSLoginAsServer();
  int32_t DSConnectToAddress(uint32_t options, uint32_t addressType, uint32_t addressLength,
                             const void* address);
  int32_t ConnectToIPAddress(uint32_t unused, uint16_t port, const char* ipAddress,
                             const char16_t** treeName, const char16_t** serverDN);
  int32_t GetServerUTCTime(const char16_t* serverDN, uint32_t* utcTime);
  int32_t DeleteObject(const char16_t* dn);
  int32_t GetHostServerDN(const char16_t* objectDN, const char16_t** hostServerDN);
  int32_t OpenServerConn(const char16_t* serverDN);
  int32_t OpenCaConn(const char16_t* serverDN);
  int32_t CloseServerConn();
  int32_t CloseCaConn();

  // Servers and server information (core/servers/).
  int32_t GetServerInfo(const char16_t* serverDN, uint32_t infoType, uint32_t* version);
  int32_t GetServerInfo(const char16_t* serverDN, uint32_t infoType);
  int32_t GetMaxKeyEncryptKeySize(uint32_t algorithm, uint32_t* size);
  int32_t GetMaxSigningKeySize(uint32_t algorithm, uint32_t* size);
  int32_t GetMaxDataEncryptKeySize(uint32_t algorithm, uint32_t* size);
  int32_t FindServersInContext(const char16_t* containerDN);
  // Value callback of the server search; state is a serverSearchState.
  static int32_t ServerReadCB(uint32_t context, const struct KVR_Value* record, void* state);
  int32_t FindKeyGenServersForUser(const char16_t* userDN);
  const char16_t* ServerDN(uint32_t index);
  const char16_t* ServerName(uint32_t index);
  int32_t GetPRXServiceName(const char16_t* serverDN, const char16_t** prxServiceDN);
  int32_t GetServerIPAndDNSInfo(const char16_t* serverDN, uint32_t* count);
  int32_t GetServerIPAddress(uint32_t index, uint16_t* addressLength, const uint8_t** address,
                             const char16_t** addressText, uint16_t* dnsNameCount);
  int32_t GetServerDNSName(uint32_t index, const char16_t** name);
  // out holds at least as many units as dn (the result is never longer).
  static int32_t StripTypesFromDN(const char16_t* dn, char16_t* out);

  // dec64 and enc64 (toolkit/text/base64.h); the first argument is not used.
  void Dec64(uint32_t unused, uint8_t* out, uint32_t size, uint32_t* written, const char* text);
  void Enc64(uint32_t unused, char* out, uint32_t size, uint32_t* written, const uint8_t* in,
             uint32_t length, uint32_t line, uint32_t indent, int32_t cr);

  // First certificate of a Netscape certificate sequence (toolkit/netscape/); no ready test.
  int32_t DecodeNetscapeRoot(const uint8_t* data, uint32_t length, uint8_t** certificate,
                             uint32_t* certificateLength);

  // CRL configuration objects and distribution points (ca/crl_config/). Every output of
  // GetCRLConfigurationInfo may be NULL; the text outputs point into the context until its
  // next call.
  int32_t GetCRLConfigurationInfo(const char16_t* crlConfigurationDN, uint32_t* status, uint32_t* crlNumber,
                                  uint32_t* issueTime, uint32_t* attemptTime, uint32_t* nextIssueTime,
                                  uint32_t* interval1, uint32_t* interval2, uint32_t* fileNameNumber,
                                  const char16_t** fileVolume, const char16_t** filePath,
                                  uint32_t* distributionPointCount, const char16_t** distributionPointDN,
                                  const char16_t** caDN);
  // The index-th text of the last GetCRLConfigurationInfo (0 = the value read last), or NULL.
  const char16_t* CRLDistributionPoint(uint32_t index) const;
  int32_t CreatePKIContainer(uint32_t flags, const char16_t* name, const char16_t* containerDN, uint32_t linkType,
                             const char16_t* linkObjectDN);
  int32_t CreateCRLConfiguration(uint32_t flags, const char16_t* name, const char16_t* containerDN,
                                 const char16_t* hostServerDN);
  int32_t CreateCRLDistributionPoint(uint32_t flags, const char16_t* name, const char16_t* containerDN,
                                     const char16_t* linkObjectDN);
  int32_t SetCRLFileName(const char16_t* objectDN, uint32_t number, const char16_t* volumeDN, const char16_t* path);
  int32_t SetNextIssueTime(const char16_t* crlConfigurationDN, uint32_t time);
  int32_t SetTimeInterval(const char16_t* crlConfigurationDN, uint32_t word1, uint32_t word2);
  int32_t SetDistributionPoints(const char16_t* crlConfigurationDN, uint32_t operationFlags, const char16_t* text);
  int32_t SetDistributionPointDNList(const char16_t* objectDN, uint32_t operationFlags, uint32_t number,
                                     const char16_t* dn, const char16_t* path);
  int32_t SetCertificateAuthorityDN(const char16_t* crlConfigurationDN, const char16_t* caDN);

  // Revocation and CRL issue (ca/revocation/), sent to the object's host server. The three
  // numbers and the result word are the service's; result may be NULL.
  int32_t RevokeCertificate(const char16_t* caDN, uint32_t flags, const uint8_t* certificate,
                            uint32_t certificateLength, uint32_t number1, uint32_t number2, uint32_t number3,
                            const char16_t* comment, uint32_t* result);
  int32_t IssueCRL(const char16_t* dn, uint32_t number);

  // Organizational CA (ca/org_ca/).
  int32_t FindOrganizationalCA(const char16_t** caDN);
  int32_t GetCAInfo(const char16_t* caDN, uint32_t* count);
  // No ready test.
  int32_t CRLConfigurationDN(uint32_t index, uint32_t* number, const char16_t** dn, const char16_t** path);
  int32_t CreateCAObject(const char16_t* caName, const char16_t* containerDN, const char16_t* hostServerDN,
                         const char16_t* holderDN);
  int32_t CreateOrganizationalCA(const char16_t* hostServerDN, const char16_t* caName, uint32_t keyType,
                                 uint32_t keySize, const char16_t* subjectDN, uint32_t signatureAlgorithm,
                                 uint32_t flags, uint32_t validFrom, uint32_t validTo, uint32_t publicKeyFlags,
                                 uint32_t privateKeyFlags, const VRIQ_Extension* keyUsage,
                                 const VRIQ_Extension* basicConstraints, const VRIQ_ExtAltNames* altNames,
                                 const VRIQ_Extension* securityAttribute, const VRIQ_ASN1_Extensions* extensions,
                                 const char16_t** caDN, uint32_t createMode);
  int32_t CreateUser(const char16_t* userName, const char16_t* containerDN);

  // Certificates from requests (ca/issue/). request NULL: the context's mCSR.
  int32_t GenerateCertificateFromCSR(const char16_t* signingServerDN, const uint8_t* request,
                                     uint32_t requestLength, const char16_t* subject,
                                     uint32_t signatureAlgorithm, uint32_t flags, uint32_t validFrom,
                                     uint32_t validTo, const VRIQ_Extension* keyUsage,
                                     const VRIQ_Extension* basicConstraints, const VRIQ_ExtAltNames* altNames,
                                     const VRIQ_Extension* securityAttribute,
                                     const VRIQ_ASN1_Extensions* extensions);

  // PRX service object (ca/prx/).
  int32_t CreatePRXServiceObject(const char16_t* serverName, const char16_t* containerDN);

  // Key material objects (ca/kmo/).
  int32_t ObjectExists(const char16_t* dn);  // no ready test
  int32_t GetKMOCertificateName(const char16_t* kmoDN, const char16_t** name);
  // list NULL: mKMONames.
  int32_t ReadKMONames(const char16_t* serverDN, uint32_t* count, kmoNameStruct** list);
  int32_t ServerCertificateName(uint32_t index, const char16_t** name);
  int32_t GetServerCertificateStatus(const char16_t* serverDN, const char16_t* certificateName, int32_t* status);
  int32_t GetKMOStatus(const char16_t* kmoDN, int32_t* status);
  int32_t VRIQGetServerKMOInfo(uint32_t cacheHandle, const char16_t* serverDN, const char16_t* certificateName,
                               uint32_t flags, uint32_t* certificateLength, const uint8_t** certificate,
                               uint32_t* chainCount, uint32_t* rootIndex, uint32_t* privateKeyLength,
                               const uint8_t** privateKey, uint32_t* additionalRootCount,
                               uint32_t* keyFileLength, const uint8_t** keyFile);
  int32_t VRIQGetWrappedServerKey(const char16_t* serverDN, const char16_t* certificateName, uint32_t* length,
                                  const uint8_t** key);

  // Server certificates (ca/server_certs/).
  int32_t SetRightsForServer(const char16_t* serverDN, uint32_t size, char16_t* nameBuffer);
  int32_t CreateServerCertificate(const char16_t* keyGenServerDN, const char16_t* signingServerDN,
                                  const char16_t* certificateName, uint32_t keyType, uint32_t keySize,
                                  const char16_t* subjectDN, uint32_t signatureAlgorithm, uint32_t flags,
                                  uint32_t validFrom, uint32_t validTo, uint32_t publicKeyFlags,
                                  uint32_t privateKeyFlags, const VRIQ_Extension* keyUsage,
                                  const VRIQ_Extension* basicConstraints, const VRIQ_ExtAltNames* altNames,
                                  const VRIQ_Extension* securityAttribute,
                                  const VRIQ_ASN1_Extensions* extensions);

  // Default server certificates (ca/default_certs/): an address-group certificate per
  // address and DNS name of the server and the two SSL certificates, each in a key material
  // object, with one record per certificate made in mAdditionalCertificates. The form for all
  // addresses empties that list first; the forms for one address or one DNS name append to
  // it. The overwrite checks answer *create 1 (make it) or 0 (keep the existing one).
  int32_t CreateDefaultCertificates(uint32_t flags, const char16_t* serverDN, uint32_t* count);
  int32_t CreateDefaultCertificates(uint32_t flags, const char16_t* serverDN, const char16_t* ipAddress,
                                    uint32_t* count, int32_t* sslStatus);
  int32_t CreateDefaultCertificates(uint32_t flags, const char16_t* serverDN, const char16_t* dnsName,
                                    int32_t* sslStatus, uint32_t* count);
  // The index-th record, or NULL past the end; no ready test.
  VRIQ_CertificateName* AdditionalCertificate(uint32_t index);
  int32_t AGOverwriteCheck(uint32_t flags, const char16_t* serverDN, const char16_t* kmoName,
                           const char16_t* certificateName, uint32_t now, uint8_t* create);
  int32_t SSLOverwriteCheck(uint32_t flags, const char16_t* serverDN, const char16_t* kmoName, const char16_t* caDN,
                            const char16_t* subject, const char16_t* certificateName, uint32_t now, uint8_t* create);
  // The issued certificate (mCert) with the CA's chain onto the key material object.
  int32_t StoreCert(uint32_t caState, const char16_t* caDN, const char16_t* serverDN, const char16_t* certificateName);

  // User certificates and records (user/certs/). The list accessors take a 0-based index
  // and answer NULL or 0 at or past the end; no ready test.
  int32_t ReadUserCertificate(const char16_t* nickname, const char16_t* userDN);
  int32_t FindUserCertificates(const char16_t* userDN, const char16_t* nickname, const uint8_t* serial,
                               uint32_t serialLength, uint32_t keyAlgorithm, uint32_t minKeySize,
                               uint32_t maxKeySize, uint32_t keyUsageTest, uint32_t keyUsage,
                               const char16_t* issuerDN, const char16_t* subjectDN, int32_t time,
                               uint32_t vendorID, uint32_t status);
  const uint8_t* UserCert(uint32_t index);
  uint32_t UserCertSize(uint32_t index);
  const char16_t* UserCertNickName(uint32_t index);
  uint32_t UserCertStatus(uint32_t index);
  uint32_t UserCertVendorID(uint32_t index);
  int32_t StoreUserCertificate(const char16_t* userDN, const char16_t* nickname, const char16_t* serverDN,
                               uint32_t flags, const uint8_t* certificate, uint32_t certificateLength,
                               uint32_t vendorID, const uint8_t* reserved, uint32_t reservedLength);
  int32_t StoreUserCertificate(const char16_t* userDN, const char16_t* nickname, const char16_t* serverDN,
                               uint32_t flags, const uint8_t* certificate, uint32_t certificateLength,
                               uint32_t vendorID);
  int32_t DeleteUserCertificate(const char16_t* userDN, uint32_t flags, const uint8_t* certificate,
                                uint32_t certificateLength);
  int32_t DeleteUserCertificate(const char16_t* userDN, const char16_t* nickname, uint32_t flags);
  int32_t ReadAllNickNames(const char16_t* userDN);
  const char16_t* NickName(uint32_t index);  // no ready test
  int32_t CreateUserCertificate(const char16_t* keyGenServerDN, const char16_t* signingServerDN,
                                const char16_t* userDN, const char16_t* nickname, uint32_t keyType,
                                uint32_t keySize, const char16_t* subjectDN, uint32_t signatureAlgorithm,
                                uint32_t flags, uint32_t validFrom, uint32_t validTo, uint32_t publicKeyFlags,
                                uint32_t privateKeyFlags, const VRIQ_Extension* keyUsage,
                                const VRIQ_Extension* basicConstraints, const VRIQ_ExtAltNames* altNames,
                                const VRIQ_Extension* securityAttribute, const VRIQ_ASN1_Extensions* extensions);

  // Key-generation servers and key identifiers of a user (user/keygen_server/, user/key_ids/).
  int32_t FindCaConnForUser(const char16_t* userDN, bool sessionKey);
  int32_t EnumerateKeyIDs(const char16_t* userDN, const char16_t* filter, uint32_t* count,
                          VRIQ_KEY_BUFFER* keyBuffer);
  int32_t RemoveKey(const char16_t* userDN, const VRIQ_KEY_ID* keyID);

  // Wrapped key transfer (user/key_transfer/): keys move between the PKI service and the
  // crypto-services context wrapped under the CA connection's session key; each call opens
  // and closes the connection and the key. A key handle read belongs to the caller's
  // context (a NULL keyHandle is refused); 0xFFFFFFFF is no key. A write's chain is a block
  // of certificateCount - 1 entries {pad to 4, u32 length in host order, DER}, turned into
  // wire order in place.
  // WriteServerKey's returnedName (NULL: not wanted) takes 256 units.
  int32_t ReadKey(const char16_t* nickname, uint32_t cryptoContext, uint32_t* keyHandle);
  int32_t ReadCAKey(const char16_t* serverDN, const char16_t* caDN, uint32_t cryptoContext, uint32_t* keyHandle);
  int32_t ReadServerKey(const char16_t* serverDN, const char16_t* certificateName, uint32_t cryptoContext,
                        uint32_t* keyHandle);
  int32_t WriteCAKey(const char16_t* hostServerDN, uint32_t importFlags, uint32_t keyHandle, uint32_t certificateCount,
                     uint32_t chainCount, uint32_t certificateLength, const uint8_t* certificate,
                     uint32_t chainLength, uint8_t* chain, uint32_t extraLength, const uint8_t* extra,
                     uint32_t cryptoContext, const char16_t* caDN);
  int32_t WriteServerKey(const char16_t* serverDN, const char16_t* certificateName, uint32_t importFlags,
                         uint32_t keyHandle, uint32_t certificateCount, uint32_t chainCount,
                         uint32_t certificateLength, const uint8_t* certificate, uint32_t chainLength,
                         uint8_t* chain, uint32_t cryptoContext, const char16_t* extraName,
                         char16_t* returnedName);
  int32_t WriteUserKey(const char16_t* userDN, const char16_t* nickname, uint32_t importFlags, uint32_t keyHandle,
                       uint32_t certificateCount, uint32_t chainCount, uint32_t certificateLength,
                       const uint8_t* certificate, uint32_t chainLength, uint8_t* chain, uint32_t cryptoContext,
                       const char16_t* extraName);

  // Trusted-root containers, their roots and chains built from them (ca/roots/). Text
  // outputs of GetTrustedRootInfo and the chain's pointers stay valid until roots are read
  // again; the chain's first node points at the caller's certificate.
  int32_t CreateTrustedRootContainer(const char16_t* containerDN);
  // data: a DER certificate, or PEM text of a certificate or of a PKCS#7 bag with a
  // self-signed root.
  int32_t CreateTrustedRoot(const char16_t* rootDN, const uint8_t* data, uint32_t length);
  int32_t FindTrustedRootsInContext(const char16_t* containerDN, uint32_t* count);
  // Inside the host: the roots named by the container's "kvrpkiTrustedRootList" as the
  // server's external reference of it holds them, each node named by its root's DN.
  // VRIQ_ERR_NO_DATA when the server holds the container itself or the reference is not
  // backlinked; count is required.
  int32_t FindTrustedRootsInContextUsingExternalReference(const char16_t* containerDN, uint32_t* count);
  static int32_t TrustedRootEntryCB(uint32_t context, const struct KVR_EntryInfo* entry, void* state);
  static int32_t TrustedRootReadCB(uint32_t context, const struct KVR_Value* record, void* state);
  // The certificate pair is written only when both of its outputs are given.
  int32_t GetTrustedRootInfo(uint32_t index, const char16_t** name, const char16_t** notBefore,
                             const char16_t** notAfter, const char16_t** subject, const uint8_t** der,
                             uint32_t* length);
  // 0 or VRIQ_ERR_VERIFY_FAILED; the reason in reason (1 roots unreadable or no memory, 2 an
  // undecodable certificate, 17 no container, no roots or no self-signed end, else the
  // toolkit's). Outputs may be NULL; the last argument is not used. Inside the host the
  // roots come from the container's external reference, else (or when that fails) from
  // the search.
  int32_t VerifyCertificateWithTrustedRoots(const uint8_t* certificate, uint32_t length, const char16_t* containerDN,
                                            const VRIQT_ENHANCED_VERIFY_OPTIONS* options, uint32_t flags,
                                            uint32_t* out1, uint32_t* out2, uint32_t* out3, uint32_t* out4,
                                            uint32_t* reason, void* unused);
  int32_t ConstructChainFromTrustedRoots(const uint8_t* certificate, uint32_t length, const char16_t* containerDN,
                                         uint32_t* chainLength);
  int32_t GetTrustedRootChainInfo(uint32_t index, const uint8_t** der, uint32_t* length);

  // Certificates of a CA or key material object into mObjectCert, mSelfSignedCert and
  // mChainCerts (ca/retrieval/). Flags: 0x01 the object's certificate, 0x02 or 0x04 the
  // chain, 0x10 a CA's self-signed certificate; 0x04 goes with neither 0x02 nor 0x10, 0x02
  // not with 0x10.
  int32_t GetCertificates(const char16_t* serverDN, const char16_t* objectDN, uint32_t flags);
  int32_t GetCACertificates(const char16_t* caDN, uint32_t flags);
  int32_t GetServerCertificates(const char16_t* serverDN, const char16_t* certificateName, uint32_t flags);

  // A PKCS#7 signed-data bag into mPKCS7Certs, leaf first (ca/retrieval/). switchValue 0:
  // the context must hold a chain of exactly one certificate. No ready test.
  int32_t HandlePKCS7SignedData(const uint8_t* data, uint32_t length, uint32_t switchValue);

  // Certificates stored on a server's key material object with Store Certificates, over
  // the server connection (ca/storage/). Flags: 0x01 the leading certificate (data, else
  // mCert), 0x02 one further certificate (data, else the chain block; no leading one),
  // 0x04 the context's whole chain (key flags 0x80000 or 0x100000), 0x10 the self-signed
  // certificate as the further one, 0x100 passed on; at least one of 0x01, 0x02, 0x04,
  // 0x10, and not 0x04 with 0x02 or 0x10, 0x02 with 0x10 or 0x01 with 0x02. data may be a
  // PKCS#7 bag: its leaf replaces mCert and the rest the chain. mRootCertIndex, mCert,
  // the chain and the bag list change as the header of ca/storage/store_certificates.cpp
  // says. extraName may be NULL.
  int32_t StoreCertificates(const char16_t* serverDN, const char16_t* objectDN, uint32_t flags, uint32_t keyFlags,
                            const uint8_t* data, uint32_t length, const char16_t* extraName);
  // The key material object of the certificate name, or the abbreviated name when the
  // server has none; the extra name goes along only to an object that exists.
  int32_t StoreServerCertificates(const char16_t* serverDN, const char16_t* certificateName, uint32_t flags,
                                  uint32_t keyFlags, const uint8_t* data, uint32_t length);
  int32_t StoreServerCertificates(const char16_t* serverDN, const char16_t* certificateName, uint32_t flags,
                                  uint32_t keyFlags, const uint8_t* data, uint32_t length,
                                  const char16_t* extraName);
  // mCertificateList (at least 2) in list order; the root index sent is rootIndex when it
  // lies in [1, count), else count - 1. The list is left as it is.
  int32_t StoreServerCertificatesFromCertificateList(const char16_t* serverDN, const char16_t* certificateName,
                                                     uint32_t flags, uint32_t rootIndex, const char16_t* extraName);
  // CX509List::Modify on mCertificateList, made empty on first use (VRIQ_ERR_NO_MEMORY when
  // it cannot be). No ready test.
  int32_t CertificateList(const uint8_t* data, uint32_t length, uint32_t operation, uint32_t* count);
  // certificateName, " - " and the server DN without one trailing "." into out (256 units);
  // VRIQ_ERR_BAD_PARAMETER when it would not fit. No ready test.
  int32_t VRIQAbbreviateName(const char16_t* serverDN, const char16_t* certificateName, char16_t* out);

  // PKCS#12 export and import of user, server and CA keys (user/key_export/). Each releases
  // the PKCS#12 context it finds in mPKCS12Context and makes a new one; the data an export
  // hands out lives in it until the next export or import or the context's end. Passwords
  // are UTF-16 and go to the toolkit only. Export flags: 0x04 the chain, CA export 0x01 the
  // object certificate, 0x10 the self-signed one. Import flags go to the service unchanged.
  int32_t ExportKey(const char16_t* nickname, const char16_t* password, uint32_t flags, const uint8_t** data,
                    uint32_t* length);
  int32_t ExportServerKey(const char16_t* serverDN, const char16_t* certificateName, const char16_t* password,
                          uint32_t flags, const uint8_t** data, uint32_t* length);
  int32_t ExportCAKey(const char16_t* caName, const char16_t* password, uint32_t flags, const uint8_t** data,
                      uint32_t* length);
  int32_t ImportUserKey(const char16_t* userDN, const char16_t* nickname, const char16_t* password, uint32_t flags,
                        uint32_t length, const uint8_t* data);
  int32_t ImportServerKey(const char16_t* serverDN, const char16_t* certificateName, const char16_t* password,
                          uint32_t flags, uint32_t length, const uint8_t* data);
  // hostServerDN NULL: the CA's own host server (required when the tree has no CA yet).
  int32_t ImportCAKey(const char16_t* hostServerDN, const char16_t* caName, const char16_t* password, uint32_t flags,
                      uint32_t length, const uint8_t* data);
  // The key of a server's key material object as a key of the caller's crypto-services context.
  int32_t GetHandleToServerKey(const char16_t* serverDN, const char16_t* certificateName, uint32_t cryptoContext,
                               uint32_t* keyHandle);

  // Members, in the order of the context's layout. Byte buffers are malloc'd.
  int32_t mPKCS12Context = -1;
  int32_t mCcode = 0;
  trustedRootStruct* mTrustedRoots = nullptr;
  uint32_t mNumberOfTrustedRoots = 0;
  VRIQ_CertChain* mCertChain = nullptr;
  serverNameStruct* mShortServerNames = nullptr;
  uint32_t mNumberOfShortServerNames = 0;
  serverNameStruct* mServerDNs = nullptr;
  uint32_t mNumberOfServers = 0;
  uint8_t* mCSR = nullptr;
  uint32_t mCSRSize = 0;
  uint8_t* mCert = nullptr;
  uint32_t mCertSize = 0;
  uint8_t* mChainCerts = nullptr;  // certificate chain block
  uint32_t mChainCertsSize = 0;
  const uint8_t* mChainCert = nullptr;  // inside mChainCerts
  uint32_t mChainCertSize = 0;
  uint8_t* mObjectCert = nullptr;
  uint32_t mObjectCertSize = 0;
  uint8_t* mSelfSignedCert = nullptr;
  uint32_t mSelfSignedCertSize = 0;
  uint32_t mRootCertIndex = 0;  // counted from 1
  uint32_t mNumberOfChainCerts = 0;
  uint32_t mMaxValidToTime = 0;
  uint32_t mMaxValidFromTime = 0;
  uint32_t mNumberOfUserCerts = 0;
  uint32_t mNumberOfNickNames = 0;
  uint32_t mCAOperational = 0;
  uint32_t mWrappingStrength = 0;
  uint32_t mPathLength = 0;
  uint32_t mWrappedKeySize = 0;
  uint8_t* mWrappedKey = nullptr;
  uint32_t mKeyFileSize = 0;
  uint8_t* mKeyFile = nullptr;
  additionalRootStruct* mAdditionalRoots = nullptr;
  uint32_t mNumberOfAdditionalRoots = 0;
  uint32_t mNumberOfDistributionPoints = 0;
  distributionPointStruct* mDistributionPoints = nullptr;
  uint32_t mNumberOfCRLConfigurations = 0;
  crlConfigurationDNStruct* mCRLConfigurations = nullptr;
  uint16_t mNumberOfServerAddresses = 0;
  serverAddressStruct* mServerAddresses = nullptr;
  serverAddressStruct* mCurrentServerAddress = nullptr;  // a node of mServerAddresses
  char16_t mOrganizationalCADN[256] = {};
  char16_t mKeyPairReplyName[256] = {};
  char16_t mHostServerDN[256] = {};
  char16_t mPRXServiceDN[256] = {};
  char16_t mKMOCertificateName[256] = {};
  char16_t mDirectoryServerName[256] = {};
  char16_t mTreeName[256] = {};
  char16_t mIPServerDN[256] = {};
  char16_t mIPTreeName[256] = {};
  char16_t mDefaultDSReplicaServerDN[256] = {};
  char16_t mCRLDistributionPointDN[256] = {};
  char16_t mCRLCADN[256] = {};
  char16_t mCRLFileVolume[256] = {};
  char16_t mCRLFilePath[256] = {};
  int32_t mContext = -1;
  uint32_t mContextReady = 0;
  certNodeStruct* mPKCS7Certs = nullptr;
  uint32_t mNumberOfPKCS7Certs = 0;
  certNodeStruct* mPKCS7Root = nullptr;  // a node of mPKCS7Certs
  uint32_t mPKCS7CertsSize = 0;
  CX509List* mCertificateList = nullptr;
  nickNameStruct* mNickNames = nullptr;
  kmoNameStruct* mKMONames = nullptr;
  userCertStruct* mUserCerts = nullptr;
  keySizeStruct* mMaxKeyEncryptKeySizes = nullptr;
  keySizeStruct* mMaxSigningKeySizes = nullptr;
  keySizeStruct* mMaxDataEncryptKeySizes = nullptr;
  uint32_t mKeyGenerationAlgorithms = 0;
  uint32_t mSigningAlgorithms = 0;
  VRIQ_CertificateName* mAdditionalCertificates = nullptr;
  uint32_t mNumberOfAdditionalCertificates = 0;
  int32_t mServerConn = -1;  // not released by the destructor
  int32_t mCaConn = -1;      // not released by the destructor
  uint32_t mModuleID = 0;

  // Releases of the owned lists, each setting its list empty and its count to 0.
  void FreeKeySizes();
  void FreeTrustedRoots();
  void FreeServerNames();
  void FreeServerAddresses();
  void FreeAdditionalCertificates();
  void FreeAdditionalRoots();
  void FreeDistributionPoints();
  void FreeCRLConfigurations();
  void FreeUserCerts();
  void FreePKCS7Certs();
  void FreeNickNames();
  void FreeKMONames();
  void FreeCertChain();
  void FreeCertificateList();

 private:
  int32_t BuildChainFromTrustedRoots(const uint8_t* certificate, uint32_t length, bool matchDer,
                                     uint32_t* chainLength, bool* undecodable);
  // Whether mCertChain ends at a certificate of mTrustedRoots, byte for byte.
  [[nodiscard]] bool endsAtTrustedRoot() const;
};

#endif
