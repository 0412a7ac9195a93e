// The natives of the default server certificates: the Java certificate names become the C
// interface's records for the call, and the records' results go back into them.

#include <jni.h>

#include "com_talvor_security_japi_pki_VRIQAPI.h"
#include "core/cinterface/pki_interface.h"
#include "java/marshal.h"
#include "java/natives.h"

using namespace vriq::jni;

extern "C" {

// The flags are read from their holder and not written back; the record count and the
// records' codes are written on success only.
JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQCreateDefaultCertificates)(JNIEnv* env, jclass, jint context, jstring server,
                                                                    jobject names, jobject recordCount,
                                                                    jobject flagsHolder) {
  if (server == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Text serverDN(env, server);
  CertificateNames records;
  if (const int32_t rc = parseIncomingCertificateNames(env, names, records)) return rc;
  uint32_t flags = 0;
  if (const int32_t rc = getInt(env, flagsHolder, &flags)) return rc;
  uint32_t count = 0;
  const int32_t rc = VRIQCreateDefaultCertificates(context, serverDN.get(), records.head, &count, &flags, nullptr);
  if (rc != 0) return rc;
  const int32_t updated = updateIncomingCertificateNames(env, names, records.head);
  return updated != 0 ? updated : setInt(env, recordCount, count);
}

// An index past the records leaves the object as it was.
JNIEXPORT jint JNICALL VRIQ_JNI_NAME(VRIQAdditionalCertificate)(JNIEnv* env, jclass, jint context, jint index,
                                                                jobject name) {
  VRIQ_CertificateName* record = nullptr;
  const int32_t rc = VRIQAdditionalCertificate(context, static_cast<uint32_t>(index), &record);
  if (rc != 0 || record == nullptr) return rc;
  return parseOutgoingCertificateNames(env, name, *record);
}

}  // extern "C"
