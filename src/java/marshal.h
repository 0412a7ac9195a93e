#ifndef VRIQ_JAVA_MARSHAL_H
#define VRIQ_JAVA_MARSHAL_H

// Moving values between the Java objects of the binding and the C interface's types. Every
// routine works on the calling thread's JNI environment and keeps nothing between calls.
// A JNI lookup that fails or a Java getter that throws ends the routine with
// VRIQ_ERR_BAD_PARAMETER and the exception left pending for the Java caller.

#include <jni.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "vriq/vriq.h"

namespace vriq::jni {

// A new NUL-terminated 16-bit copy of a Java string (malloc), or NULL.
char16_t* getUnicodeFromJavaString(JNIEnv* env, jstring text);
// A new Java string of the units (NULL, with OutOfMemoryError pending, when it cannot be made).
jstring getJavaStringFromUnicode(JNIEnv* env, const char16_t* text);

// The 16-bit copy of a Java string for the length of one call. `missing` when the Java
// string is null, `failed` when it was given but could not be copied. A secret copy (a
// password) is wiped before it is freed.
class Text {
 public:
  Text(JNIEnv* env, jstring s, bool secret = false)
      : given_(s != nullptr),
        wipeUnits_(s != nullptr && secret ? static_cast<size_t>(env->GetStringLength(s)) : 0),
        units_(s ? getUnicodeFromJavaString(env, s) : nullptr) {}
  ~Text() {
    if (wipeUnits_ != 0 && units_ != nullptr) explicit_bzero(units_, wipeUnits_ * sizeof(char16_t));
    std::free(units_);
  }
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  const char16_t* get() const { return units_; }
  bool failed() const { return given_ && units_ == nullptr; }

 private:
  bool given_;
  size_t wipeUnits_;  // every unit of a secret copy, zero units inside it included
  char16_t* units_;
};

// The elements of a Java byte[] for the length of one call, released with `mode` (0, or
// JNI_ABORT where the native only reads them).
class Bytes {
 public:
  Bytes(JNIEnv* env, jbyteArray array, jint mode = 0);
  ~Bytes();
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  bool given() const { return array_ != nullptr; }
  bool readable() const { return elements_ != nullptr; }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(elements_); }
  uint32_t size() const { return static_cast<uint32_t>(length_); }

 private:
  JNIEnv* env_;
  jbyteArray array_;
  jint mode_;
  jbyte* elements_ = nullptr;
  jsize length_ = 0;
};

// Holders: a null holder is skipped. 0, or VRIQ_ERR_BAD_PARAMETER (exception pending).
int32_t setInt(JNIEnv* env, jobject holder, uint32_t value);
int32_t setShort(JNIEnv* env, jobject holder, uint16_t value);
int32_t getInt(JNIEnv* env, jobject holder, uint32_t* value);

// Element 0 of a String[] or Object[]: skipped for a null or empty array and for a NULL
// text or an empty buffer. 0, VRIQ_ERR_NO_MEMORY or VRIQ_ERR_BAD_PARAMETER.
int32_t setText(JNIEnv* env, jobjectArray slot, const char16_t* text);
int32_t setBytes(JNIEnv* env, jobjectArray slot, const uint8_t* data, uint32_t length);
// Whether an Object[] output can take a value at all.
bool hasElement(JNIEnv* env, jobjectArray slot);

// An iPAddress name as text (8-bit, or UTF-16 of ASCII characters in either byte order) to
// its 4 or 16 address bytes (malloc) in *value. On failure *length is 0 and *value NULL.
int32_t ParseIPAddress(const uint8_t* bytes, uint16_t count, uint16_t* length, uint8_t** value);

// The extension records of a certificate-issuing operation, freed with everything they own.
struct ExtensionRecords {
  VRIQ_Extension* keyUsage = nullptr;
  VRIQ_Extension* basicConstraints = nullptr;
  VRIQ_ExtAltNames* altNames = nullptr;
  VRIQ_Extension* securityAttribute = nullptr;
  VRIQ_ASN1_Extensions* extensions = nullptr;
  ExtensionRecords() = default;
  ~ExtensionRecords();
  ExtensionRecords(const ExtensionRecords&) = delete;
  ExtensionRecords& operator=(const ExtensionRecords&) = delete;
};

// Builds the records from the five Java objects (each may be null: its record stays NULL).
// 0, VRIQ_ERR_NO_MEMORY, VRIQ_ERR_BAD_PARAMETER or VRIQ_ERR_BAD_IP_ADDRESS; what was built
// before a failure stays in `out` and is freed with it.
int32_t ProcessExtensions(JNIEnv* env, jobject keyUsage, jobject basicConstraints, jobject altNames,
                          jobject securityAttribute, jobject extensions, ExtensionRecords& out);

// The certificate-name records built from a Java certificate-names object, freed with their
// three texts.
struct CertificateNames {
  VRIQ_CertificateName* head = nullptr;
  CertificateNames() = default;
  ~CertificateNames();
  CertificateNames(const CertificateNames&) = delete;
  CertificateNames& operator=(const CertificateNames&) = delete;
};

// One record per element of the Java object (getNumberOfNames, getCertName), in its order,
// with the element's flags and texts; a null object gives no records. 0, VRIQ_ERR_NO_MEMORY
// or VRIQ_ERR_BAD_PARAMETER (a null element, or exception pending); the records built before
// a failure stay in `out`.
int32_t parseIncomingCertificateNames(JNIEnv* env, jobject names, CertificateNames& out);
// Each Java element receives the return code of the record at its position, as far as both
// the list and the Java object reach. 0 or VRIQ_ERR_BAD_PARAMETER (exception pending).
int32_t updateIncomingCertificateNames(JNIEnv* env, jobject names, const VRIQ_CertificateName* list);
// The record's return code, flags and (those that are set) texts into a Java
// VRIQ_CertificateName; a null object is skipped. 0, VRIQ_ERR_NO_MEMORY or
// VRIQ_ERR_BAD_PARAMETER (exception pending).
int32_t parseOutgoingCertificateNames(JNIEnv* env, jobject name, const VRIQ_CertificateName& record);

}  // namespace vriq::jni

#endif
