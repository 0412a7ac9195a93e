// The natives of the PKI operations: CA, issuing, key material objects, user certificates,
// CRL configuration, revocation.

#include <jni.h>

#include "com_talvor_security_japi_pki_VRIQAPI.h"
#include "core/cinterface/pki_interface.h"
#include "java/marshal.h"
#include "java/natives.h"

using namespace vriq::jni;

extern "C" {

// Carries the PKI operations from Java to the C interface: certificate authorities, issuing, key
// material objects, trusted roots, user certificates, CRL configuration and revocation. A call
// typically tests its arguments, wraps strings in Text and byte arrays in Bytes, runs one C
// function on the context and then writes the outputs in sequence, stopping at the first write
// that fails. The issuing calls first turn their Java extension objects into records with
// ProcessExtensions. Outputs are normally written only after success; the server certificate
// status, trusted root verification and CRL configuration calls follow rules of their own. The
// state that links calls is the context, identified by its integer handle.
JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetCAInfo)(JNIEnv* env, jclass, jint context, jstring ca, jobject count) {
  if (ca == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text caDN(env, ca);
  uint32_t n = 0;
  // The three null pointers stand for outputs that this Java method has no holder for; only the
  // count is requested.
  const int32_t rc = VRIQGetCAInfo(context, caDN.get(), &n, nullptr, nullptr, nullptr);
  return rc != 0 ? rc : setInt(env, count, n);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQCRLConfigurationDN)(JNIEnv* env, jclass, jint context, jint index,
                                                             jobject number, jobjectArray dn, jobjectArray path) {
  uint32_t n = 0;
  const VRIQ_UNIT* name = nullptr;
  const VRIQ_UNIT* file = nullptr;
  const int32_t rc = VRIQCRLConfigurationDN(context, static_cast<uint32_t>(index), &n, &name, &file);
  if (rc != 0) return rc;
  // The number goes first, then the two texts; written carries the first failure on, so a later
  // slot is not touched once an earlier one has failed.
  int32_t written = setInt(env, number, n);
  if (written == 0) written = setText(env, dn, name);
  return written != 0 ? written : setText(env, path, file);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetServerCertificateStatus)(JNIEnv* env, jclass, jint context,
                                                                     jstring server, jstring certificate,
                                                                     jobject status) {
  if (server == nullptr || certificate == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text serverDN(env, server);
  Text name(env, certificate);
  // Signed here, unlike most outputs, because the C function takes a pointer to int32_t; the cast
  // further down keeps the bits for setInt.
  int32_t value = 0;
  // A busy directory is asked up to six times in all. Both Text objects are built outside the
  // lambda, so the strings are converted once and used for each attempt.
  const int32_t rc = retried([&] { return VRIQGetServerCertificateStatus(context, serverDN.get(), name.get(), &value); });
  // The holder is written even after a failure. If all six attempts report busy and leave value at
  // 0, Java finds 0 in status and gets the busy code as the result, so status means something only
  // with result 0.
  return firstFailure(rc, setInt(env, status, static_cast<uint32_t>(value)));  // written whatever the result
}

// ---- issuing: the extension objects become records first

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQCreateOrganizationalCA)(
    JNIEnv* env, jclass, jint context, jstring host, jstring name, jint keyType, jint keySize, jstring subject,
    jint signatureAlgorithm, jint flags, jint validFrom, jint validTo, jint publicKeyFlags, jint privateKeyFlags,
    jobject keyUsage, jobject basicConstraints, jobject altNames, jobject securityAttribute, jobject extensions,
    jobjectArray caDN, jint mode) {
  // Only the three names are tested here; the extension objects go to ProcessExtensions as they
  // are.
  if (host == nullptr || name == nullptr || subject == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text hostDN(env, host), caName(env, name), subjectDN(env, subject);
  // r must stay in scope until the create call returns, because the records handed to that call
  // are its members.
  ExtensionRecords r;
  // Runs before anything is created: if an extension object cannot be turned into a record, the
  // call ends with that code and no CA has been requested. This rc exists only inside the if, so
  // the one declared below does not clash with it.
  if (const int32_t rc = ProcessExtensions(env, keyUsage, basicConstraints, altNames, securityAttribute, extensions, r)) {
    return rc;
  }
  const VRIQ_UNIT* dn = nullptr;
  // The casts only reinterpret the Java ints as unsigned; none of the numbers is checked here.
  // mode comes last, after the output pointer, although it is an input.
  const int32_t rc = VRIQCreateOrganizationalCA(
      context, hostDN.get(), caName.get(), static_cast<uint32_t>(keyType), static_cast<uint32_t>(keySize),
      subjectDN.get(), static_cast<uint32_t>(signatureAlgorithm), static_cast<uint32_t>(flags),
      static_cast<uint32_t>(validFrom), static_cast<uint32_t>(validTo), static_cast<uint32_t>(publicKeyFlags),
      static_cast<uint32_t>(privateKeyFlags), r.keyUsage, r.basicConstraints, r.altNames, r.securityAttribute,
      r.extensions, &dn, static_cast<uint32_t>(mode));
  // If this write fails, its code is returned although the CA has been created, so a nonzero
  // result does not prove that nothing was made.
  return rc != 0 ? rc : setText(env, caDN, dn);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGenerateCertificateFromCSR)(
    JNIEnv* env, jclass, jint context, jstring signingServer, jbyteArray request, jstring subject,
    jint signatureAlgorithm, jint flags, jint validFrom, jint validTo, jobject keyUsage, jobject basicConstraints,
    jobject altNames, jobject securityAttribute, jobject extensions) {
  if (signingServer == nullptr || request == nullptr || subject == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Bytes csr(env, request);
  // Three bad inputs are told apart: a null request was refused above as a bad parameter, an array
  // whose bytes cannot be reached is a bad byte array, and an empty one is again a bad parameter.
  // Readability is tested first because the size only matters for an array that can be read.
  if (!csr.readable()) return VRIQ_ERR_BAD_BYTE_ARRAY;
  if (csr.size() == 0) return VRIQ_ERR_BAD_PARAMETER;
  Text signingDN(env, signingServer), subjectDN(env, subject);
  // The records are built only after the request bytes have passed their tests, so a bad request
  // is reported ahead of a bad extension object.
  ExtensionRecords r;
  if (const int32_t rc = ProcessExtensions(env, keyUsage, basicConstraints, altNames, securityAttribute, extensions, r)) {
    return rc;
  }
  // There is no output slot: the completion code is all that Java gets back, and it is passed on
  // unchanged.
  return VRIQGenerateCertificateFromCSR(context, signingDN.get(), csr.data(), csr.size(), subjectDN.get(),
                                        static_cast<uint32_t>(signatureAlgorithm), static_cast<uint32_t>(flags),
                                        static_cast<uint32_t>(validFrom), static_cast<uint32_t>(validTo), r.keyUsage,
                                        r.basicConstraints, r.altNames, r.securityAttribute, r.extensions);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQCreateServerCertificate)(
    JNIEnv* env, jclass, jint context, jstring keyGen, jstring signing, jstring certificate, jint keyType,
    jint keySize, jstring subject, jint signatureAlgorithm, jint flags, jint validFrom, jint validTo,
    jint publicKeyFlags, jint privateKeyFlags, jobject keyUsage, jobject basicConstraints, jobject altNames,
    jobject securityAttribute, jobject extensions) {
  Text keyGenDN(env, keyGen), signingDN(env, signing), name(env, certificate), subjectDN(env, subject);
  // The records are shared by position with the C call below: five Java objects go in and the five
  // members of r come out, in the same order.
  ExtensionRecords r;
  // An extension that cannot be converted stops the call here, before the C function is asked to
  // create a certificate.
  if (const int32_t rc = ProcessExtensions(env, keyUsage, basicConstraints, altNames, securityAttribute, extensions, r)) {
    return rc;
  }
  // keyGenDN and signingDN are both server names of the same type, so the compiler would not
  // notice if they were swapped; their order must follow the C function. The same holds for the
  // run of unsigned numbers after them.
  return VRIQCreateServerCertificate(
      context, keyGenDN.get(), signingDN.get(), name.get(), static_cast<uint32_t>(keyType),
      static_cast<uint32_t>(keySize), subjectDN.get(), static_cast<uint32_t>(signatureAlgorithm),
      static_cast<uint32_t>(flags), static_cast<uint32_t>(validFrom), static_cast<uint32_t>(validTo),
      static_cast<uint32_t>(publicKeyFlags), static_cast<uint32_t>(privateKeyFlags), r.keyUsage, r.basicConstraints,
      r.altNames, r.securityAttribute, r.extensions);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQCreateUserCertificate)(
    JNIEnv* env, jclass, jint context, jstring keyGen, jstring signing, jstring user, jstring nickname, jint keyType,
    jint keySize, jstring subject, jint signatureAlgorithm, jint flags, jint validFrom, jint validTo,
    jint publicKeyFlags, jint privateKeyFlags, jobject keyUsage, jobject basicConstraints, jobject altNames,
    jobject securityAttribute, jobject extensions) {
  // Five strings are converted here, one more than for a server certificate: user and nickname
  // take the place of the certificate name.
  Text keyGenDN(env, keyGen), signingDN(env, signing), userDN(env, user), nick(env, nickname),
      subjectDN(env, subject);
  ExtensionRecords r;
  // Same order as in the other issuing calls: extension records first, the C call only if they
  // could all be made.
  if (const int32_t rc = ProcessExtensions(env, keyUsage, basicConstraints, altNames, securityAttribute, extensions, r)) {
    return rc;
  }
  // Only the code comes back, so a caller that wants the new certificate has to fetch it with
  // another call.
  return VRIQCreateUserCertificate(
      context, keyGenDN.get(), signingDN.get(), userDN.get(), nick.get(), static_cast<uint32_t>(keyType),
      static_cast<uint32_t>(keySize), subjectDN.get(), static_cast<uint32_t>(signatureAlgorithm),
      static_cast<uint32_t>(flags), static_cast<uint32_t>(validFrom), static_cast<uint32_t>(validTo),
      static_cast<uint32_t>(publicKeyFlags), static_cast<uint32_t>(privateKeyFlags), r.keyUsage, r.basicConstraints,
      r.altNames, r.securityAttribute, r.extensions);
}

// ---- key material objects

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetServerKMOInfo)(JNIEnv* env, jclass, jint context, jint cacheHandle,
                                                           jstring server, jstring certificate, jint flags,
                                                           jobjectArray cert, jobject chainCount, jobject rootIndex,
                                                           jobjectArray privateKey, jobject additionalRoots,
                                                           jobjectArray keyFile) {
  if (server == nullptr || certificate == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text serverDN(env, server), name(env, certificate);
  // Each length belongs to one pointer on the next line: certLength to certBytes, keyLength to
  // keyBytes and fileLength to fileBytes. They start at 0 and null so that an output the call
  // leaves alone is not garbage.
  uint32_t certLength = 0, chain = 0, root = 0, keyLength = 0, roots = 0, fileLength = 0;
  const uint8_t *certBytes = nullptr, *keyBytes = nullptr, *fileBytes = nullptr;
  // The outputs are passed as length before pointer, with the plain counts in between: chain and
  // root after the certificate, roots after the key.
  const int32_t rc = VRIQGetServerKMOInfo(context, static_cast<uint32_t>(cacheHandle), serverDN.get(), name.get(),
                                          static_cast<uint32_t>(flags), &certLength, &certBytes, &chain, &root,
                                          &keyLength, &keyBytes, &roots, &fileLength, &fileBytes);
  if (rc != 0) return rc;
  // setBytes takes the pointer before the length, the reverse of the C call above. From here on
  // each write runs only while the previous ones returned 0.
  int32_t written = setBytes(env, cert, certBytes, certLength);
  if (written == 0) written = setInt(env, chainCount, chain);
  if (written == 0) written = setInt(env, rootIndex, root);
  // Copies the private key bytes into a Java array; from then on that copy is the caller's to look
  // after.
  if (written == 0) written = setBytes(env, privateKey, keyBytes, keyLength);
  if (written == 0) written = setInt(env, additionalRoots, roots);
  if (written == 0) written = setBytes(env, keyFile, fileBytes, fileLength);
  // 0 only if all six outputs were written. Otherwise the slots before the failing one hold new
  // values and the rest are untouched.
  return written;
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetWrappedServerKey)(JNIEnv* env, jclass, jint context, jstring server,
                                                              jstring certificate, jobjectArray key) {
  if (server == nullptr || certificate == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text serverDN(env, server), name(env, certificate);
  uint32_t length = 0;
  const uint8_t* bytes = nullptr;
  const int32_t rc = VRIQGetWrappedServerKey(context, serverDN.get(), name.get(), &length, &bytes);
  // The interface's buffer is copied at once and not freed here; on failure the key slot is left
  // alone.
  return rc != 0 ? rc : setBytes(env, key, bytes, length);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetCACertificates)(JNIEnv* env, jclass, jint context, jstring ca, jint flags,
                                                            jobjectArray objectCert, jobjectArray selfSigned,
                                                            jobject chainCount, jobject rootIndex) {
  if (ca == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text caDN(env, ca);
  uint32_t objectSize = 0, selfSize = 0, chain = 0, root = 0;
  const uint8_t *objectBytes = nullptr, *selfBytes = nullptr;
  // Two certificates are asked for in one call, each with its own size and pointer; chain and root
  // are single numbers that follow them.
  const int32_t rc = VRIQGetCACertificates(context, caDN.get(), static_cast<uint32_t>(flags), &objectSize, &objectBytes,
                                           &selfSize, &selfBytes, &chain, &root);
  if (rc != 0) return rc;
  // The object certificate is written before the self-signed one, and the two numbers last, so a
  // caller that sees a failure cannot rely on chainCount or rootIndex.
  int32_t written = setBytes(env, objectCert, objectBytes, objectSize);
  if (written == 0) written = setBytes(env, selfSigned, selfBytes, selfSize);
  if (written == 0) written = setInt(env, chainCount, chain);
  if (written == 0) written = setInt(env, rootIndex, root);
  return written;
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetServerCertificates)(JNIEnv* env, jclass, jint context, jstring server,
                                                                jstring certificate, jint flags,
                                                                jobjectArray objectCert, jobject chainCount,
                                                                jobject rootIndex) {
  if (server == nullptr || certificate == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text serverDN(env, server), name(env, certificate);
  uint32_t objectSize = 0, chain = 0, root = 0;
  const uint8_t* objectBytes = nullptr;
  // Asks for one certificate block only, so there is one size and pointer pair where
  // VRIQGetCACertificates has two.
  const int32_t rc = VRIQGetServerCertificates(context, serverDN.get(), name.get(), static_cast<uint32_t>(flags),
                                               &objectSize, &objectBytes, &chain, &root);
  if (rc != 0) return rc;
  int32_t written = setBytes(env, objectCert, objectBytes, objectSize);
  if (written == 0) written = setInt(env, chainCount, chain);
  if (written == 0) written = setInt(env, rootIndex, root);
  // Returns the first failed write, or 0 when all three outputs are in place.
  return written;
}

// ---- certificate storage on key material objects and the context's certificate list

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQStoreServerCertificates)(JNIEnv* env, jclass, jint context, jstring server,
                                                                  jstring certificate, jint flags, jint keyFlags,
                                                                  jbyteArray data) {
  if (server == nullptr || certificate == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Bytes bytes(env, data);
  // data may be null, which is why both tests ask given() first: a null array gets past them,
  // while one that is present must be readable and hold at least one byte.
  if (bytes.given() && !bytes.readable()) return VRIQ_ERR_BAD_BYTE_ARRAY;
  if (bytes.given() && bytes.size() == 0) return VRIQ_ERR_BAD_PARAMETER;
  Text serverDN(env, server), name(env, certificate);
  // A null array becomes a null pointer with length 0. An empty array never gets this far, so
  // length 0 tells the C function that no array was given.
  return VRIQStoreServerCertificates(context, serverDN.get(), name.get(), static_cast<uint32_t>(flags),
                                     static_cast<uint32_t>(keyFlags), bytes.given() ? bytes.data() : nullptr,
                                     bytes.given() ? bytes.size() : 0);
}

// An array that is given must be readable and not empty; a null one passes no data.
JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQCertificateList)(JNIEnv* env, jclass, jint context, jbyteArray data,
                                                          jint operation, jobject result) {
  Bytes bytes(env, data);
  // Unlike VRIQStoreServerCertificates, an unreadable array is answered with the same code as an
  // empty one, so the caller cannot tell the two apart.
  if (bytes.given() && (!bytes.readable() || bytes.size() == 0)) return VRIQ_ERR_BAD_PARAMETER;
  // Holds whatever single number the chosen operation yields; it starts at 0 and is handed to Java
  // only if the call succeeds.
  uint32_t value = 0;
  const int32_t rc = VRIQCertificateList(context, bytes.given() ? bytes.data() : nullptr,
                                         bytes.given() ? bytes.size() : 0, static_cast<uint32_t>(operation), &value);
  return rc != 0 ? rc : setInt(env, result, value);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQStoreServerCertificatesFromCertificateList)(JNIEnv* env, jclass,
                                                                                     jint context, jstring server,
                                                                                     jstring certificate, jint flags,
                                                                                     jint rootIndex) {
  if (server == nullptr || certificate == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text serverDN(env, server), name(env, certificate);
  // No certificate bytes pass through here: only the context, the two names, the flags and the
  // root index go on. A negative rootIndex would arrive as a large unsigned number, since it is
  // not checked.
  return VRIQStoreServerCertificatesFromCertificateList(context, serverDN.get(), name.get(),
                                                        static_cast<uint32_t>(flags),
                                                        static_cast<uint32_t>(rootIndex));
}

// ---- trusted roots

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQCreateTrustedRoot)(JNIEnv* env, jclass, jint context, jstring root,
                                                            jbyteArray certificate) {
  // Both arguments are required, so the certificate needs no given() test afterwards and goes
  // straight to the readability test.
  if (root == nullptr || certificate == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Bytes cert(env, certificate);
  if (!cert.readable()) return VRIQ_ERR_BAD_BYTE_ARRAY;
  // An empty array is turned away here, so the C function is never asked to create a root from
  // zero bytes.
  if (cert.size() == 0) return VRIQ_ERR_BAD_PARAMETER;
  Text rootDN(env, root);
  return VRIQCreateTrustedRoot(context, rootDN.get(), cert.data(), cert.size());
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetTrustedRootInfo)(JNIEnv* env, jclass, jint context, jint index,
                                                             jobjectArray name, jobjectArray notBefore,
                                                             jobjectArray notAfter, jobjectArray subject,
                                                             jobjectArray certificate) {
  const VRIQ_UNIT* texts[4] = {};
  const uint8_t* bytes = nullptr;
  uint32_t length = 0;
  // This function takes the pointer before its length, unlike most of the calls above, which take
  // the length first.
  const int32_t rc = VRIQGetTrustedRootInfo(context, static_cast<uint32_t>(index), &texts[0], &texts[1], &texts[2],
                                            &texts[3], &bytes, &length);
  if (rc != 0) return rc;
  // slots[i] receives texts[i], so this order must match the four text outputs of the call: name,
  // notBefore, notAfter, subject.
  const jobjectArray slots[4] = {name, notBefore, notAfter, subject};
  for (int i = 0; i < 4; ++i) {
    if (const int32_t written = setText(env, slots[i], texts[i])) return written;
  }
  // The certificate is written last, so its slot is filled only when all four texts went through.
  return setBytes(env, certificate, bytes, length);
}

// The five details describe a failure: a verification that succeeds leaves them as they were.
JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQVerifyCertificateWithTrustedRoots)(JNIEnv* env, jclass, jint context,
                                                                            jbyteArray certificate, jstring container,
                                                                            jint flags, jobject detail1,
                                                                            jobject detail2, jobject detail3,
                                                                            jobject detail4, jobject reason) {
  if (certificate == nullptr || container == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Bytes cert(env, certificate);
  if (!cert.readable()) return VRIQ_ERR_BAD_BYTE_ARRAY;
  // The tests on the certificate come before the container name is converted and before any
  // verification starts, so a failure here writes none of the details.
  if (cert.size() == 0) return VRIQ_ERR_BAD_PARAMETER;
  Text containerDN(env, container);
  uint32_t v[5] = {};
  // The two null pointers are for parameters of the C function that have no counterpart in the
  // Java signature.
  const int32_t rc = VRIQVerifyCertificateWithTrustedRoots(context, cert.data(), cert.size(), containerDN.get(),
                                                           nullptr, static_cast<uint32_t>(flags), &v[0], &v[1], &v[2],
                                                           &v[3], &v[4], nullptr);
  // Success leaves early, so the holders keep what the caller had in them. They may be read only
  // when the result is not 0.
  if (rc == 0) return 0;
  const jobject holders[5] = {detail1, detail2, detail3, detail4, reason};
  for (int i = 0; i < 5; ++i) {
    if (const int32_t written = setInt(env, holders[i], v[i])) return written;
  }
  // Once the details are written, the verification's own code is the result. A write that fails
  // ends the loop earlier with its code.
  return rc;
}

// ---- user certificates

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQDeleteUserCertificate)(JNIEnv* env, jclass, jint context, jstring user,
                                                                jstring nickname, jint flags, jbyteArray certificate) {
  // Only user is required here; nickname and certificate are not tested for null.
  if (user == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Bytes cert(env, certificate);
  // A null certificate is allowed, but one that is given must be usable: unreadable and empty
  // arrays are refused, each with its own code, before anything is deleted.
  if (cert.given() && !cert.readable()) return VRIQ_ERR_BAD_BYTE_ARRAY;
  if (cert.given() && cert.size() == 0) return VRIQ_ERR_BAD_PARAMETER;
  Text userDN(env, user), nick(env, nickname);
  // Without a certificate the C function gets a null pointer and length 0, so both conditions must
  // use the same given() test to keep pointer and length in step.
  return VRIQDeleteUserCertificate(context, userDN.get(), nick.get(), static_cast<uint32_t>(flags),
                                   cert.given() ? cert.data() : nullptr, cert.given() ? cert.size() : 0);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQStoreUserCertificate)(JNIEnv* env, jclass, jint context, jstring user,
                                                               jstring nickname, jstring server, jint flags,
                                                               jbyteArray certificate, jint vendorID) {
  if (user == nullptr || nickname == nullptr || server == nullptr || certificate == nullptr) {
    return VRIQ_ERR_BAD_PARAMETER;
  }
  // JNI_ABORT is the JNI release mode that drops the buffer without copying it back, which suits
  // bytes that are only read.
  Bytes cert(env, certificate, JNI_ABORT);
  if (!cert.readable()) return VRIQ_ERR_BAD_BYTE_ARRAY;
  if (cert.size() == 0) return VRIQ_ERR_BAD_PARAMETER;
  Text userDN(env, user), nick(env, nickname), serverDN(env, server);
  // The closing null pointer and 0 fill a pair of parameters that the Java method does not offer.
  return VRIQStoreUserCertificate(context, userDN.get(), nick.get(), serverDN.get(), static_cast<uint32_t>(flags),
                                  cert.data(), cert.size(), static_cast<uint32_t>(vendorID), nullptr, 0);
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQFindUserCertificates)(JNIEnv* env, jclass, jint context, jstring user,
                                                               jstring nickname, jbyteArray serialNumber,
                                                               jint keyAlgorithm, jint minKeySize, jint maxKeySize,
                                                               jint keyUsageTest, jshort keyUsage, jstring issuer,
                                                               jstring subject, jint time, jint vendorID, jint status,
                                                               jobject count) {
  if (user == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Bytes serial(env, serialNumber);
  // Only readability is demanded. An empty serial number is passed on with length 0 and is not
  // refused, in contrast to the certificate arrays elsewhere.
  if (serial.given() && !serial.readable()) return VRIQ_ERR_BAD_BYTE_ARRAY;
  Text userDN(env, user), nick(env, nickname), issuerDN(env, issuer), subjectDN(env, subject);
  uint32_t n = 0;
  // keyUsage narrows to 16 bits, so a Java short of -32768 arrives as 32768, whereas time keeps
  // its sign and is passed without a cast. The four null pointers skip outputs that the Java
  // method does not have; only the number of matches is asked for.
  const int32_t rc = VRIQFindUserCertificates(
      context, userDN.get(), nick.get(), serial.given() ? serial.data() : nullptr, serial.given() ? serial.size() : 0,
      static_cast<uint32_t>(keyAlgorithm), static_cast<uint32_t>(minKeySize), static_cast<uint32_t>(maxKeySize),
      static_cast<uint32_t>(keyUsageTest), static_cast<uint16_t>(keyUsage), issuerDN.get(), subjectDN.get(), time,
      static_cast<uint32_t>(vendorID), static_cast<uint32_t>(status), nullptr, nullptr, nullptr, nullptr, &n);
  // Only the number of matches is returned; single certificates are read by index with
  // VRIQUserCertInfo.
  return rc != 0 ? rc : setInt(env, count, n);
}

// The signature slot stays as it is: the interface reports no signature.
JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQUserCertInfo)(JNIEnv* env, jclass, jint context, jint index,
                                                       jobjectArray nickname, jobjectArray certificate,
                                                       jobject status, jobjectArray, jobject vendorID) {
  const VRIQ_UNIT* nick = nullptr;
  uint32_t size = 0, state = 0, vendor = 0;
  const uint8_t* bytes = nullptr;
  // The two null pointers mean that no signature is asked for, which is why the matching Java
  // parameter is unnamed.
  const int32_t rc = VRIQUserCertInfo(context, static_cast<uint32_t>(index), &nick, &size, &bytes, &state, nullptr,
                                      nullptr, &vendor);
  if (rc != 0) return rc;
  int32_t written = setText(env, nickname, nick);
  // size and bytes come from the same call and index as the nickname, so the four outputs describe
  // one certificate.
  if (written == 0) written = setBytes(env, certificate, bytes, size);
  if (written == 0) written = setInt(env, status, state);
  if (written == 0) written = setInt(env, vendorID, vendor);
  return written;
}

// ---- CRL configuration, revocation and CRLs

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQGetCRLConfigurationInfo)(
    JNIEnv* env, jclass, jint context, jstring crlConfiguration, jobject status, jobject crlNumber, jobject issueTime,
    jobject attemptTime, jobject nextIssueTime, jobject intervalA, jobject intervalB, jobject fileNumber,
    jobjectArray volume, jobjectArray path, jobject pointCount, jobjectArray pointDN, jobjectArray caDN) {
  if (crlConfiguration == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text dn(env, crlConfiguration);
  // Only what the caller asked for is read.
  uint32_t v[9] = {};
  const jobject holders[9] = {status, crlNumber, issueTime, attemptTime, nextIssueTime, intervalA, intervalB,
                              fileNumber, pointCount};
  uint32_t* out[9];
  // A holder that Java left null becomes a null output pointer, so the request itself depends on
  // which holders were given. With only status and pointCount present, out[0] and out[8] are set
  // and the other seven are null.
  for (int i = 0; i < 9; ++i) out[i] = holders[i] != nullptr ? &v[i] : nullptr;
  const VRIQ_UNIT* texts[4] = {};
  const jobjectArray slots[4] = {volume, path, pointDN, caDN};
  const VRIQ_UNIT** textOut[4];
  // The same rule for the text slots. texts starts out as null pointers, so a text that was not
  // asked for stays null.
  for (int i = 0; i < 4; ++i) textOut[i] = slots[i] != nullptr ? &texts[i] : nullptr;
  // The order is that of the C function, not of the arrays: the point count, out[8], stands
  // between the path and the point name, so the arrays cannot simply be passed through in
  // sequence.
  const int32_t rc = VRIQGetCRLConfigurationInfo(context, dn.get(), out[0], out[1], out[2], out[3], out[4], out[5],
                                                 out[6], out[7], textOut[0], textOut[1], out[8], textOut[2],
                                                 textOut[3]);
  // A missing attribute does not end the call: what was found is still worth handing over. Any
  // other failure returns here, with no holder written.
  if (rc != 0 && rc != KVR_ERR_ATTRIBUTE_NOT_FOUND) return rc;
  for (int i = 0; i < 9; ++i) {
    // After a missing attribute, a number that the call did not fill in is still 0 from the
    // initialisation, so Java sees 0 for it rather than a stray value.
    if (const int32_t written = setInt(env, holders[i], v[i])) return written;
  }
  for (int i = 0; i < 4; ++i) {
    if (const int32_t written = setText(env, slots[i], texts[i])) return written;
  }
  // Either 0 or KVR_ERR_ATTRIBUTE_NOT_FOUND. With the latter the outputs have been written as
  // well, so a caller may use them although the result is not 0.
  return rc;
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQCreatePKIContainer)(JNIEnv* env, jclass, jint context, jint flags,
                                                             jstring name, jstring container, jint linkType,
                                                             jstring link) {
  // The new object's name and its container are required; link is not tested here.
  if (name == nullptr || container == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text n(env, name), containerDN(env, container), linkDN(env, link);
  // flags moves ahead of the names and linkType stands just before the link it goes with, as in
  // the Java signature.
  return VRIQCreatePKIContainer(context, static_cast<uint32_t>(flags), n.get(), containerDN.get(),
                                static_cast<uint32_t>(linkType), linkDN.get());
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQCreateCRLConfiguration)(JNIEnv* env, jclass, jint context, jint flags,
                                                                 jstring name, jstring container, jstring host) {
  // host is not part of the test, so a null one does not end the call at this point.
  if (name == nullptr || container == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text n(env, name), containerDN(env, container), hostDN(env, host);
  return VRIQCreateCRLConfiguration(context, static_cast<uint32_t>(flags), n.get(), containerDN.get(), hostDN.get());
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQCreateCRLDistributionPoint)(JNIEnv* env, jclass, jint context, jint flags,
                                                                     jstring name, jstring container, jstring link) {
  if (name == nullptr || container == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text n(env, name), containerDN(env, container), linkDN(env, link);
  // Takes the same name and container as the other create calls, but its link has no type beside
  // it, unlike in VRIQCreatePKIContainer.
  return VRIQCreateCRLDistributionPoint(context, static_cast<uint32_t>(flags), n.get(), containerDN.get(),
                                        linkDN.get());
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQSetCRLFileName)(JNIEnv* env, jclass, jint context, jstring object,
                                                         jint number, jstring volume, jstring path) {
  // All three strings are required, so a file name cannot be set by halves: without a volume or a
  // path nothing is changed.
  if (object == nullptr || volume == nullptr || path == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text objectDN(env, object), volumeDN(env, volume), file(env, path);
  return VRIQSetCRLFileName(context, objectDN.get(), static_cast<uint32_t>(number), volumeDN.get(), file.get());
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQSetTimeInterval)(JNIEnv* env, jclass, jint context, jstring crlConfiguration,
                                                          jint a, jint b) {
  if (crlConfiguration == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text dn(env, crlConfiguration);
  // Both numbers are passed on as they come, reinterpreted as unsigned and not checked here; a
  // negative one becomes a very large value.
  return VRIQSetTimeInterval(context, dn.get(), static_cast<uint32_t>(a), static_cast<uint32_t>(b));
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQSetDistributionPoints)(JNIEnv* env, jclass, jint context,
                                                                jstring crlConfiguration, jint operationFlags,
                                                                jstring value) {
  // Only the configuration is required. value is not tested, since whether one is needed may
  // depend on the operation flags, which are not examined here.
  if (crlConfiguration == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text dn(env, crlConfiguration), text(env, value);
  return VRIQSetDistributionPoints(context, dn.get(), static_cast<uint32_t>(operationFlags), text.get());
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQSetDistributionPointDNList)(JNIEnv* env, jclass, jint context, jstring object,
                                                                     jint operationFlags, jint number, jstring dn,
                                                                     jstring path) {
  // The object and the point name are required; path is left untested.
  if (object == nullptr || dn == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text objectDN(env, object), pointDN(env, dn), file(env, path);
  // The flags come before the number, and both are uint32_t, so an accidental swap would compile.
  return VRIQSetDistributionPointDNList(context, objectDN.get(), static_cast<uint32_t>(operationFlags),
                                        static_cast<uint32_t>(number), pointDN.get(), file.get());
}

JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQRevokeCertificate)(JNIEnv* env, jclass, jint context, jstring ca, jint flags,
                                                            jbyteArray certificate, jint a, jint b, jint c,
                                                            jstring comment, jobject result) {
  if (ca == nullptr || certificate == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  // The only accepted value of flags is 0. Anything else is refused before the certificate bytes
  // are fetched, and the call below passes a literal 0 for that reason.
  if (flags != 0) return VRIQ_ERR_UNSUPPORTED;
  // Opened with JNI_ABORT, since the certificate is only read and nothing has to be copied back to
  // the Java array.
  Bytes cert(env, certificate, JNI_ABORT);
  if (!cert.readable()) return VRIQ_ERR_BAD_BYTE_ARRAY;
  if (cert.size() == 0) return VRIQ_ERR_BAD_PARAMETER;
  Text caDN(env, ca), text(env, comment);
  uint32_t outcome = 0;
  // outcome is the one output asked for; the null pointers around it fill parameters that the Java
  // method has no slot for. Its place among them matters, as a pointer in the wrong position would
  // receive a different output.
  const int32_t rc = VRIQRevokeCertificate(context, caDN.get(), 0, cert.data(), cert.size(), static_cast<uint32_t>(a),
                                           static_cast<uint32_t>(b), static_cast<uint32_t>(c), text.get(), nullptr,
                                           nullptr, nullptr, nullptr, &outcome, nullptr);
  // A failed call returns its code and leaves result as it was, so the outcome is to be read only
  // after 0. A nonzero code can also come from this write, after the revocation call itself has
  // succeeded.
  return rc != 0 ? rc : setInt(env, result, outcome);
}

}  // extern "C"
