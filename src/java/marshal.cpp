/*
 * Turns Java objects into zero-initialised C records by calling their getters through JNI, and
 * writes results back through setters, `value` fields or element 0 of an array. The static
 * builders hang each record on the caller's struct before filling it, so the destructors of
 * ExtensionRecords and CertificateNames can free a half-built result after a failure. The first
 * failure stops a conversion, because a Java exception may then be pending and few JNI calls are
 * allowed in that state. Failed allocations inside JNI are handled differently: the exception is
 * cleared and the caller gets NULL or VRIQ_ERR_NO_MEMORY.
 */
#include "java/marshal.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "toolkit/unicode/sec_uni.h"

namespace vriq::jni {

namespace {

// Signatures of the indexed getters: one int position in, one object out. They go with `indexed` =
// true in callObject, which passes the position only then.
constexpr const char* kAltNameSig = "(I)Lcom/talvor/security/japi/pki/VRIQ_AltName;";
constexpr const char* kExtensionSig = "(I)Lcom/talvor/security/japi/pki/VRIQ_Extension;";
constexpr const char* kCertNameSig = "(I)Lcom/talvor/security/japi/pki/VRIQ_CertificateName;";

// A local reference dropped at the end of the scope, so that long lists do not outgrow the
// native frame.
class Local {
 public:
  Local(JNIEnv* env, jobject ref) : env_(env), ref_(ref) {}
  ~Local() {
    // DeleteLocalRef is one of the few JNI calls permitted while an exception is pending, so this
    // may run on the failure paths too.
    if (ref_ != nullptr) env_->DeleteLocalRef(ref_);
  }
  // A copy would delete the same reference a second time.
  Local(const Local&) = delete;
  Local& operator=(const Local&) = delete;
  jobject get() const { return ref_; }

 private:
  JNIEnv* env_;
  jobject ref_;
};

// The lookup is repeated for each call and the class reference dropped at once; the method ID
// stays usable because `object` keeps its class loaded. NULL means NoSuchMethodError is pending.
jmethodID methodOf(JNIEnv* env, jobject object, const char* name, const char* signature) {
  Local cls(env, env->GetObjectClass(object));
  return env->GetMethodID(static_cast<jclass>(cls.get()), name, signature);
}

// `signature` must match the declared type of the holder's field, "I" for int or "S" for short. A
// holder whose `value` has another type gives NULL with NoSuchFieldError pending.
jfieldID valueField(JNIEnv* env, jobject holder, const char* signature) {
  Local cls(env, env->GetObjectClass(holder));
  return env->GetFieldID(static_cast<jclass>(cls.get()), "value", signature);
}

// The getters: false when the method is missing or threw (exception pending).
bool callInt(JNIEnv* env, jobject object, const char* name, jint* out) {
  const jmethodID m = methodOf(env, object, name, "()I");
  if (m == nullptr) return false;
  *out = env->CallIntMethod(object, m);
  // After a throw the number stored in `*out` means nothing, so callers must test the result
  // before using it.
  return !env->ExceptionCheck();
}

// The signature, the Call...Method variant and the Java return type have to agree. The type and
// length of an alternative name are read this way as shorts, while the other numbers here are read
// as ints.
bool callShort(JNIEnv* env, jobject object, const char* name, jshort* out) {
  const jmethodID m = methodOf(env, object, name, "()S");
  if (m == nullptr) return false;
  *out = env->CallShortMethod(object, m);
  return !env->ExceptionCheck();
}

// A getter with an object result (a null result is not a failure).
bool callObject(JNIEnv* env, jobject object, const char* name, const char* signature, jobject* out,
                jint index = 0, bool indexed = false) {
  const jmethodID m = methodOf(env, object, name, signature);
  if (m == nullptr) return false;
  *out = indexed ? env->CallObjectMethod(object, m, index) : env->CallObjectMethod(object, m);
  // Only a pending exception counts as failure, so callers that need an object must test `*out`
  // for null themselves.
  return !env->ExceptionCheck();
}

// `count` bytes from the start of the array returned by `getter` into `buffer`: a null or
// shorter array is a bad parameter.
int32_t readArray(JNIEnv* env, jobject object, const char* getter, uint8_t* buffer, uint32_t count) {
  jobject array = nullptr;
  if (!callObject(env, object, getter, "()[B", &array)) return VRIQ_ERR_BAD_PARAMETER;
  // Takes over the reference before the null test, so that each later return drops it.
  Local bytes(env, array);
  if (array == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  const auto jarray = static_cast<jbyteArray>(array);
  // An array length is not negative, so the cast keeps its value and the comparison is unsigned on
  // both sides. Longer arrays are accepted and their tail is ignored.
  if (static_cast<uint32_t>(env->GetArrayLength(jarray)) < count) return VRIQ_ERR_BAD_PARAMETER;
  env->GetByteArrayRegion(jarray, 0, static_cast<jsize>(count), reinterpret_cast<jbyte*>(buffer));
  return env->ExceptionCheck() ? VRIQ_ERR_BAD_PARAMETER : 0;
}

// Key usage (2 bytes), basic constraints (4) or the security attribute (2): the first
// `fixed` bytes of the array, never more than the record's length.
int32_t buildFixed(JNIEnv* env, jobject object, uint32_t fixed, VRIQ_Extension** out) {
  // A null object is an absent extension: success, with `*out` left as it was.
  if (object == nullptr) return 0;
  // Zeroed memory keeps `data` NULL until a buffer exists, so freeExtension can take the record at
  // any stage. It is handed to `*out` before the getters run, which is why the returns below free
  // nothing.
  auto* record = static_cast<VRIQ_Extension*>(std::calloc(1, sizeof(VRIQ_Extension)));
  if (record == nullptr) return VRIQ_ERR_NO_MEMORY;
  *out = record;
  jint flags = 0, length = 0;
  if (!callInt(env, object, "getFlags", &flags) || !callInt(env, object, "getLength", &length)) {
    return VRIQ_ERR_BAD_PARAMETER;
  }
  // Checked before the cast to unsigned, where -1 would become 4294967295.
  if (length < 0) return VRIQ_ERR_BAD_PARAMETER;
  record->flags = static_cast<uint32_t>(flags);
  record->length = static_cast<uint32_t>(length);
  // A length of 0 gives a record with flags and no data, and the Java array is not read.
  if (length == 0) return 0;
  // Sized by the Java object's length, not by `fixed`, and zeroed, so bytes past the copied ones
  // read as 0.
  auto* data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(length), 1));
  if (data == nullptr) return VRIQ_ERR_NO_MEMORY;
  record->data = data;
  uint8_t value[4] = {};
  // The array must hold `fixed` bytes even when the record is shorter, since the whole value is
  // fetched into the local buffer first.
  const int32_t rc = readArray(env, object, "getByteArray", value, fixed);
  if (rc != 0) return rc;
  // With `fixed` 2 and length 5, two bytes are copied and three stay 0. With `fixed` 4 and length
  // 1, only the first byte is copied, so the one-byte buffer is not overrun.
  std::memcpy(data, value, fixed < record->length ? fixed : record->length);
  return 0;
}

// `count` may include slots that were never filled: the array comes from calloc, so their value is
// NULL and free ignores it. NULL with a count of 0 is fine as well.
void freeNames(VRIQ_AltName* names, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) std::free(const_cast<uint8_t*>(names[i].value));
  std::free(names);
}

// One name into `name`; the remembered status of an address is returned as its result.
int32_t buildName(JNIEnv* env, jobject object, jshort len, uint16_t type, VRIQ_AltName* name) {
  // The two extra zero bytes leave room for a terminator in either form, one byte for 8-bit text
  // or one 16-bit unit. The caller has already ruled out a `len` below 1.
  auto* buffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(len) + 2, 1));
  if (buffer == nullptr) return VRIQ_ERR_NO_MEMORY;
  const int32_t rc = readArray(env, object, "getValue", buffer, static_cast<uint32_t>(len));
  if (rc != 0) {
    std::free(buffer);
    return rc;
  }
  name->type = type;
  switch (type) {
    case 7: {
      uint8_t* address = nullptr;
      const int32_t parsed = ParseIPAddress(buffer, static_cast<uint16_t>(len), &name->length, &address);
      // The text is no longer needed once parsed. The name owns the separate 4 or 16 byte buffer
      // instead, or NULL when parsing failed.
      std::free(buffer);
      name->value = address;
      return parsed;
    }
    case 1: case 2: case 4: case 6: {
      // UTF-16 big-endian to host units, in place; the zero unit after them is counted.
      auto* units = reinterpret_cast<char16_t*>(buffer);
      // Both bytes of a unit are read before that same pair is overwritten, so no second buffer is
      // needed. The bytes 00 41 00 42 become the units 0x0041 and 0x0042, and the length is then 4
      // + 2 = 6.
      for (int i = 0; i < len / 2; ++i) {
        units[i] = static_cast<char16_t>(buffer[2 * i] * 256 + buffer[2 * i + 1]);
      }
      name->length = static_cast<uint16_t>(len + 2);
      name->value = buffer;
      return 0;
    }
    default:
      // Counts one zero byte after the text: three bytes of input give length 4.
      name->length = static_cast<uint16_t>(len + 1);
      name->value = buffer;
      return 0;
  }
}

int32_t buildAltNames(JNIEnv* env, jobject object, VRIQ_ExtAltNames** out) {
  if (object == nullptr) return 0;
  auto* record = static_cast<VRIQ_ExtAltNames*>(std::calloc(1, sizeof(VRIQ_ExtAltNames)));
  if (record == nullptr) return VRIQ_ERR_NO_MEMORY;
  *out = record;
  jint flags = 0, number = 0;
  if (!callInt(env, object, "getFlags", &flags) || !callInt(env, object, "getNumberOfNames", &number)) {
    return VRIQ_ERR_BAD_PARAMETER;
  }
  record->flags = static_cast<uint32_t>(flags);
  const auto count = static_cast<uint16_t>(number);
  record->numberOfNames = count;
  if (count == 0) return 0;
  // Zeroed slots let the cleanup include a name whose construction failed.
  auto* names = static_cast<VRIQ_AltName*>(std::calloc(count, sizeof(VRIQ_AltName)));
  if (names == nullptr) return VRIQ_ERR_NO_MEMORY;
  int32_t status = 0;
  // `status` guards each step, so once one fails the rest of the pass is skipped and control
  // reaches the single failure branch at the end of the loop body.
  for (uint16_t i = 0; i < count; ++i) {
    jobject element = nullptr;
    if (!callObject(env, object, "getAltName", kAltNameSig, &element, i, true)) status = VRIQ_ERR_BAD_PARAMETER;
    Local name(env, element);
    jshort type = 0, len = 0;
    if (status == 0 && element == nullptr) status = VRIQ_ERR_BAD_PARAMETER;
    if (status == 0 && (!callShort(env, element, "getType", &type) || !callShort(env, element, "getLength", &len))) {
      status = VRIQ_ERR_BAD_PARAMETER;
    }
    if (status == 0 && len < 1) {
      // A name without bytes: the argument counts as one without names.
      freeNames(names, i);
      record->flags = 1;
      record->numberOfNames = 0;
      return 0;
    }
    if (status == 0) status = buildName(env, element, len, static_cast<uint16_t>(type), &names[i]);
    if (status != 0) {
      // The names built so far stay attached, to be freed with the record.
      record->numberOfNames = static_cast<uint16_t>(i + 1);
      record->altNames = names;
      return status;
    }
  }
  record->altNames = names;
  return 0;
}

int32_t buildList(JNIEnv* env, jobject object, VRIQ_ASN1_Extensions** out) {
  if (object == nullptr) return 0;
  jint number = 0;
  if (!callInt(env, object, "getNumberOfExtensions", &number)) return VRIQ_ERR_BAD_PARAMETER;
  // `tail` points at the link to fill next, first the caller's head and then each node's `next`,
  // so nodes keep the Java order without a special case for the first.
  VRIQ_ASN1_Extensions** tail = out;
  for (jint i = 0; i < number; ++i) {
    jobject element = nullptr;
    if (!callObject(env, object, "getExtension", kExtensionSig, &element, i, true)) return VRIQ_ERR_BAD_PARAMETER;
    Local extension(env, element);
    if (element == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    auto* node = static_cast<VRIQ_ASN1_Extensions*>(std::calloc(1, sizeof(VRIQ_ASN1_Extensions)));
    if (node == nullptr) return VRIQ_ERR_NO_MEMORY;
    *tail = node;
    // The node is already linked and zeroed, so a failure in the steps below leaves a properly
    // ended list that the destructor can walk.
    tail = &node->next;
    jint flags = 0, length = 0;
    if (!callInt(env, element, "getFlags", &flags) || !callInt(env, element, "getLength", &length)) {
      return VRIQ_ERR_BAD_PARAMETER;
    }
    if (length < 0) return VRIQ_ERR_BAD_PARAMETER;
    node->flags = static_cast<uint32_t>(flags);
    node->length = static_cast<uint32_t>(length);
    // An extension without bytes stays in the list with its flags and NULL data.
    if (length == 0) continue;
    // One zero byte follows the data and is not counted in `length`.
    auto* data = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(length) + 1, 1));
    if (data == nullptr) return VRIQ_ERR_NO_MEMORY;
    node->data = data;
    const int32_t rc = readArray(env, element, "getByteArray", data, node->length);
    if (rc != 0) return rc;
  }
  return 0;
}

// A setter with one argument: false when the method is missing or threw (exception pending).
bool callSetInt(JNIEnv* env, jobject object, const char* name, jint value) {
  const jmethodID m = methodOf(env, object, name, "(I)V");
  if (m == nullptr) return false;
  env->CallVoidMethod(object, m, value);
  return !env->ExceptionCheck();
}

// The 16-bit copy of what a String getter returns: NULL for a null string. VRIQ_ERR_NO_MEMORY
// when the string could not be copied.
int32_t copyText(JNIEnv* env, jobject object, const char* getter, char16_t** out) {
  jobject text = nullptr;
  if (!callObject(env, object, getter, "()Ljava/lang/String;", &text)) return VRIQ_ERR_BAD_PARAMETER;
  Local s(env, text);
  // `*out` is not touched for a null string; the record fields passed here are NULL already
  // because the record was zeroed.
  if (text == nullptr) return 0;
  *out = getUnicodeFromJavaString(env, static_cast<jstring>(text));
  return *out != nullptr ? 0 : VRIQ_ERR_NO_MEMORY;
}

int32_t setTextField(JNIEnv* env, jobject object, const char* setter, const char16_t* text) {
  // The setter is not called for an absent text, so the Java object keeps what it had.
  if (text == nullptr) return 0;
  const jmethodID m = methodOf(env, object, setter, "(Ljava/lang/String;)V");
  if (m == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  Local s(env, getJavaStringFromUnicode(env, text));
  if (s.get() == nullptr) {
    // Running out of memory is reported by the return code alone. A missing or throwing setter
    // instead leaves its exception pending.
    env->ExceptionClear();
    return VRIQ_ERR_NO_MEMORY;
  }
  env->CallVoidMethod(object, m, s.get());
  return env->ExceptionCheck() ? VRIQ_ERR_BAD_PARAMETER : 0;
}

// One Java VRIQ_CertificateName into a zeroed record.
int32_t buildCertificateName(JNIEnv* env, jobject element, VRIQ_CertificateName* record) {
  jint flags = 0;
  if (!callInt(env, element, "getFlags", &flags)) return VRIQ_ERR_BAD_PARAMETER;
  record->flags = static_cast<uint32_t>(flags);
  // Each text belongs to the record as soon as it is copied, so a failure at the second or third
  // needs no cleanup here.
  int32_t rc = copyText(env, element, "getCertificateName", &record->certificateName);
  if (rc == 0) rc = copyText(env, element, "getIPAddress", &record->IPAddress);
  if (rc == 0) rc = copyText(env, element, "getDNSName", &record->DNSName);
  return rc;
}

void freeExtension(VRIQ_Extension* record) {
  if (record == nullptr) return;
  std::free(const_cast<uint8_t*>(record->data));
  std::free(record);
}

}  // namespace

// `text` must not be null; Text and copyText test for that first. The caller frees the result with
// std::free.
char16_t* getUnicodeFromJavaString(JNIEnv* env, jstring text) {
  const jsize n = env->GetStringLength(text);
  const jchar* units = env->GetStringChars(text, nullptr);
  if (units == nullptr) {
    // Callers turn NULL into their own error code, so the exception must not stay pending.
    env->ExceptionClear();
    return nullptr;
  }
  // One unit more than the string, for the terminator that the copy of `n` units does not supply.
  auto* copy = static_cast<char16_t*>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(char16_t)));
  if (copy != nullptr) {
    if (n > 0) SEC_unincpy(copy, reinterpret_cast<const char16_t*>(units), n);
    copy[n] = 0;
  }
  // Released whether or not the allocation succeeded, otherwise the characters would stay held by
  // the VM.
  env->ReleaseStringChars(text, units);
  return copy;
}

// The length is measured from the text, so it must be terminated. The callers here return early
// for NULL.
jstring getJavaStringFromUnicode(JNIEnv* env, const char16_t* text) {
  return env->NewString(reinterpret_cast<const jchar*>(text), static_cast<jsize>(SEC_unilen(text)));
}

// For a null array nothing is acquired and the size stays 0. If the elements cannot be obtained,
// the size is still the real one, so a caller needs readable() to tell that failure from an empty
// array.
Bytes::Bytes(JNIEnv* env, jbyteArray array, jint mode) : env_(env), array_(array), mode_(mode) {
  if (array == nullptr) return;
  length_ = env->GetArrayLength(array);
  elements_ = env->GetByteArrayElements(array, nullptr);
  if (elements_ == nullptr) env->ExceptionClear();
}

Bytes::~Bytes() {
  // Mode 0 copies changes back to the Java array and frees the buffer; JNI_ABORT frees it without
  // copying. The array reference must still be valid at this point.
  if (elements_ != nullptr) env_->ReleaseByteArrayElements(array_, elements_, mode_);
}

int32_t setInt(JNIEnv* env, jobject holder, uint32_t value) {
  if (holder == nullptr) return 0;
  const jfieldID f = valueField(env, holder, "I");
  if (f == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  // Java has no unsigned int, so the bits are kept and large values turn negative: 0xFFFFFFFF is
  // stored as -1.
  env->SetIntField(holder, f, static_cast<jint>(value));
  return 0;
}

int32_t setShort(JNIEnv* env, jobject holder, uint16_t value) {
  if (holder == nullptr) return 0;
  const jfieldID f = valueField(env, holder, "S");
  if (f == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  // As with int, the bits are kept: 65535 arrives in Java as -1.
  env->SetShortField(holder, f, static_cast<jshort>(value));
  return 0;
}

// `*value` is cleared first, so a null holder reads as 0 with success and a failed lookup leaves 0
// too.
int32_t getInt(JNIEnv* env, jobject holder, uint32_t* value) {
  *value = 0;
  if (holder == nullptr) return 0;
  const jfieldID f = valueField(env, holder, "I");
  if (f == nullptr) return VRIQ_ERR_BAD_PARAMETER;
  *value = static_cast<uint32_t>(env->GetIntField(holder, f));
  return 0;
}

bool hasElement(JNIEnv* env, jobjectArray slot) { return slot != nullptr && env->GetArrayLength(slot) > 0; }

int32_t setText(JNIEnv* env, jobjectArray slot, const char16_t* text) {
  if (text == nullptr || !hasElement(env, slot)) return 0;
  Local s(env, getJavaStringFromUnicode(env, text));
  if (s.get() == nullptr) {
    env->ExceptionClear();
    return VRIQ_ERR_NO_MEMORY;
  }
  env->SetObjectArrayElement(slot, 0, s.get());
  return env->ExceptionCheck() ? VRIQ_ERR_BAD_PARAMETER : 0;  // an array that takes no String
}

int32_t setBytes(JNIEnv* env, jobjectArray slot, const uint8_t* data, uint32_t length) {
  // Nothing to store is success, and element 0 keeps its previous content.
  if (data == nullptr || length == 0 || !hasElement(env, slot)) return 0;
  // Java array lengths are signed 32-bit, so a larger buffer cannot be represented.
  if (length > static_cast<uint32_t>(INT32_MAX)) return VRIQ_ERR_NO_MEMORY;
  Local array(env, env->NewByteArray(static_cast<jsize>(length)));
  if (array.get() == nullptr) {
    env->ExceptionClear();
    return VRIQ_ERR_NO_MEMORY;
  }
  env->SetByteArrayRegion(static_cast<jbyteArray>(array.get()), 0, static_cast<jsize>(length),
                          reinterpret_cast<const jbyte*>(data));
  env->SetObjectArrayElement(slot, 0, array.get());
  // The one check covers both calls above, including a slot array whose element type does not take
  // a byte[].
  return env->ExceptionCheck() ? VRIQ_ERR_BAD_PARAMETER : 0;
}

int32_t ParseIPAddress(const uint8_t* bytes, uint16_t count, uint16_t* length, uint8_t** value) {
  *length = 0;
  *value = nullptr;
  // Zero bytes are dropped, so that UTF-16 of ASCII characters reads like 8-bit text.
  char text[256];
  size_t n = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (bytes[i] == 0) continue;
    // Keeps the last place for the terminator, so at most 255 non-zero bytes are accepted.
    if (n == sizeof text - 1) return VRIQ_ERR_BAD_IP_ADDRESS;
    text[n++] = static_cast<char>(bytes[i]);
  }
  text[n] = 0;
  unsigned v4[4];
  unsigned v6[8];
  if (std::sscanf(text, "%u.%u.%u.%u", &v4[0], &v4[1], &v4[2], &v4[3]) == 4) {
    for (unsigned part : v4) {
      if (part >= 256) return VRIQ_ERR_BAD_IP_ADDRESS;
    }
    auto* out = static_cast<uint8_t*>(std::malloc(4));
    if (out == nullptr) return VRIQ_ERR_NO_MEMORY;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v4[i]);
    *value = out;
    *length = 4;
    return 0;
  }
  // All eight groups have to be written out; a text shortened with "::" matches fewer and ends as
  // VRIQ_ERR_BAD_IP_ADDRESS.
  if (std::sscanf(text, "%x:%x:%x:%x:%x:%x:%x:%x", &v6[0], &v6[1], &v6[2], &v6[3], &v6[4], &v6[5], &v6[6],
                  &v6[7]) == 8) {
    for (unsigned group : v6) {
      if (group > 0xFFFF) return VRIQ_ERR_BAD_IP_ADDRESS;
    }
    auto* out = static_cast<uint8_t*>(std::malloc(16));
    if (out == nullptr) return VRIQ_ERR_NO_MEMORY;
    for (int i = 0; i < 8; ++i) {
      // High byte first, whatever the host's order: the group fe80 becomes FE 80.
      out[2 * i] = static_cast<uint8_t>(v6[i] >> 8);
      out[2 * i + 1] = static_cast<uint8_t>(v6[i]);
    }
    *value = out;
    *length = 16;
    return 0;
  }
  return VRIQ_ERR_BAD_IP_ADDRESS;
}

ExtensionRecords::~ExtensionRecords() {
  freeExtension(keyUsage);
  freeExtension(basicConstraints);
  freeExtension(securityAttribute);
  // The record itself must be tested before its fields are read; its name array may still be NULL,
  // with a count of 0 or one set before the array was allocated.
  if (altNames != nullptr) {
    freeNames(const_cast<VRIQ_AltName*>(altNames->altNames), altNames->numberOfNames);
    std::free(altNames);
  }
  while (extensions != nullptr) {
    // The link has to be read before its node is freed.
    VRIQ_ASN1_Extensions* next = extensions->next;
    std::free(const_cast<uint8_t*>(extensions->data));
    std::free(extensions);
    extensions = next;
  }
}

// `out` should arrive empty: the builders overwrite its pointers without freeing what they held.
// The sizes 2, 4 and 2 are the bytes taken from each fixed-form array, and a non-zero `rc` skips
// the remaining builders.
int32_t ProcessExtensions(JNIEnv* env, jobject keyUsage, jobject basicConstraints, jobject altNames,
                          jobject securityAttribute, jobject extensions, ExtensionRecords& out) {
  int32_t rc = buildFixed(env, keyUsage, 2, &out.keyUsage);
  if (rc == 0) rc = buildFixed(env, basicConstraints, 4, &out.basicConstraints);
  if (rc == 0) rc = buildFixed(env, securityAttribute, 2, &out.securityAttribute);
  if (rc == 0) rc = buildAltNames(env, altNames, &out.altNames);
  if (rc == 0) rc = buildList(env, extensions, &out.extensions);
  return rc;
}

CertificateNames::~CertificateNames() {
  while (head != nullptr) {
    VRIQ_CertificateName* next = head->next;
    // Texts that were null in Java or never reached are NULL, which free accepts.
    std::free(head->certificateName);
    std::free(head->IPAddress);
    std::free(head->DNSName);
    std::free(head);
    head = next;
  }
}

int32_t parseIncomingCertificateNames(JNIEnv* env, jobject names, CertificateNames& out) {
  if (names == nullptr) return 0;
  jint number = 0;
  if (!callInt(env, names, "getNumberOfNames", &number)) return VRIQ_ERR_BAD_PARAMETER;
  // Appends through the address of the last link, so position `i` in the list matches index `i` in
  // Java. updateIncomingCertificateNames relies on that order.
  VRIQ_CertificateName** tail = &out.head;
  for (jint i = 0; i < number; ++i) {
    jobject element = nullptr;
    if (!callObject(env, names, "getCertName", kCertNameSig, &element, i, true)) return VRIQ_ERR_BAD_PARAMETER;
    Local name(env, element);
    if (element == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    auto* record = static_cast<VRIQ_CertificateName*>(std::calloc(1, sizeof(VRIQ_CertificateName)));
    if (record == nullptr) return VRIQ_ERR_NO_MEMORY;
    *tail = record;
    // The record is linked before its texts are copied, so `out` owns whatever
    // buildCertificateName managed to store.
    tail = &record->next;
    if (const int32_t rc = buildCertificateName(env, element, record)) return rc;
  }
  return 0;
}

// Meant for the same Java object the list was built from, since elements and records are paired by
// position alone.
int32_t updateIncomingCertificateNames(JNIEnv* env, jobject names, const VRIQ_CertificateName* list) {
  if (names == nullptr) return 0;
  jint number = 0;
  if (!callInt(env, names, "getNumberOfNames", &number)) return VRIQ_ERR_BAD_PARAMETER;
  // Stops at the shorter side: with three Java elements and two records, the third element is left
  // unchanged.
  for (jint i = 0; i < number && list != nullptr; ++i, list = list->next) {
    jobject element = nullptr;
    if (!callObject(env, names, "getCertName", kCertNameSig, &element, i, true)) return VRIQ_ERR_BAD_PARAMETER;
    Local name(env, element);
    if (element == nullptr) return VRIQ_ERR_BAD_PARAMETER;
    if (!callSetInt(env, element, "setRetCode", list->retCode)) return VRIQ_ERR_BAD_PARAMETER;
  }
  return 0;
}

int32_t parseOutgoingCertificateNames(JNIEnv* env, jobject name, const VRIQ_CertificateName& record) {
  if (name == nullptr) return 0;
  // Setters run one after another with no rollback, so a failure leaves the Java object with the
  // values already set.
  if (!callSetInt(env, name, "setRetCode", record.retCode) ||
      !callSetInt(env, name, "setFlags", static_cast<jint>(record.flags))) {
    return VRIQ_ERR_BAD_PARAMETER;
  }
  // The texts follow only once both numbers are stored; a NULL text counts as success and the next
  // one is still tried.
  int32_t rc = setTextField(env, name, "setCertificateName", record.certificateName);
  if (rc == 0) rc = setTextField(env, name, "setIPAddress", record.IPAddress);
  if (rc == 0) rc = setTextField(env, name, "setDNSName", record.DNSName);
  return rc;
}

}  // namespace vriq::jni
