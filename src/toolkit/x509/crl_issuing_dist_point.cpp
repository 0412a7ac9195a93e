// CX509::IssuingDistPtInfo: the issuing distribution point extension of a CRL.
#include <new>
#include <vector>

#include "osa/no_memory.h"
#include "toolkit/asn1/ber_element.h"
#include "toolkit/names/name_codec.h"
#include "toolkit/x509/crl_records.h"
#include "toolkit/x509/crl_support.h"
#include "toolkit/x509/cx509.h"
#include "vriq/vriq_codes.h"

namespace {

// Row order fixes the meaning of the fields array in IssuingDistPtInfo: row 0 is the distribution
// point, rows 1, 2 and 4 are BOOLEANs and row 3 is the reasons BIT STRING. Row 0 is constructed
// (0xA0) because it wraps a CHOICE, which cannot be tagged implicitly.
constexpr QASN1_templateEntry QASN1_IssuingDistPtField[] = {
    {0, 0xA0, QASN1_OPTIONAL}, {1, 0x81, QASN1_OPTIONAL}, {2, 0x82, QASN1_OPTIONAL},
    {3, 0x83, QASN1_OPTIONAL}, {4, 0x84, QASN1_OPTIONAL}, {0, 0x30, QASN1_END}};

constexpr uint8_t kFullName = 0;
constexpr uint8_t kNameRelativeToCRLIssuer = 1;
constexpr uint8_t kSet = 0x31;
constexpr uint8_t kSequence = 0x30;

// The caller's output pointers, any of which may be null. They are written only once the chosen
// name has decoded.
struct DistPointOutputs {
  uint8_t* kind;
  const uint8_t** value;
  uint32_t* valueLength;
  const char16_t** text;
  const char16_t** relativeName;
};

// fullName: [0] IMPLICIT GeneralNames, at least one name, read in place.
int32_t decodeFullName(const QASN1_element& name, generalNameList* list, X509TextArena* texts) {
  // The run is bounded by contentsLength alone, so a name in indefinite form is refused.
  if (name.indefinite) return VRIQ_ERR_DECODE;
  return CX509::decodeGeneralNameRun(name.contents, name.contentsLength, list, texts);
}

// nameRelativeToCRLIssuer: [1] IMPLICIT RelativeDistinguishedName. The name decoder reads
// SETs, so it gets a copy of the element with the SET identifier; the copy is not kept.
int32_t decodeRelativeName(const uint8_t* element, uint32_t size, char16_t* text) {
  // Only the identifier octet differs between the two forms, so the length octets stay valid: A1
  // 0D becomes 31 0D. The vector may throw, which the noMemoryAs call in IssuingDistPtInfo covers.
  std::vector<uint8_t> asSet(element, element + size);
  asSet[0] = kSet;
  return PKI_DecodeRelativeDistinguishedName(asSet.data(), size, text, kCertNameRoom, nullptr);
}

// distributionPoint: the contents of [0], beginning with the DistributionPointName choice.
int32_t decodeDistributionPoint(const QASN1_entryBlock& field, crlMembers* crl, const DistPointOutputs& out) {
  QASN1_element name;
  // The length test comes first because the switch below reads data[0].
  if (field.length == 0 || !QASN1_I_decode(field.data, field.length, &name)) return VRIQ_ERR_DECODE;
  // The low four bits hold the choice: 0xA0 gives 0, 0xA1 gives 1, and 0xA2 ends in the default
  // case.
  switch (field.data[0] & 0x0F) {
    case kFullName: {
      if (int32_t rc = decodeFullName(name, &crl->distPointFullName, &crl->distPointTexts)) return rc;
      // front() relies on a successful run holding at least one name, and on the caller having
      // emptied the list, since names are appended to it.
      const generalNameStruct& first = crl->distPointFullName.front();
      if (out.kind) *out.kind = first.kind;
      if (out.value) *out.value = first.value;
      if (out.valueLength) *out.valueLength = first.length;
      if (out.text) *out.text = first.hasText ? first.text : nullptr;
      return 0;
    }
    case kNameRelativeToCRLIssuer: {
      // The buffer belongs to the CRL's records, so the pointer handed out outlives this call. The
      // nothrow form makes a failed allocation a null to test.
      crl->distPointRelativeName.reset(new (std::nothrow) char16_t[kCertNameRoom]());
      if (!crl->distPointRelativeName) return VRIQ_ERR_NO_MEMORY;
      if (int32_t rc = decodeRelativeName(field.data, QASN1_I_getLength(name), crl->distPointRelativeName.get())) {
        return rc;
      }
      if (out.relativeName) *out.relativeName = crl->distPointRelativeName.get();
      return 0;
    }
    default:
      return VRIQ_ERR_DECODE;
  }
}

}  // namespace

int32_t CX509::IssuingDistPtInfo(uint8_t* kind, const uint8_t** value, uint32_t* valueLength,
                                 const char16_t** text, const char16_t** relativeName,
                                 bool* onlyContainsUserCerts, bool* onlyContainsCACerts,
                                 bool* onlySomeReasons, bool* indirectCRL) {
  // A CRL without extensions is refused before any output is touched.
  if (!mCRL || mCRL->extensions.empty()) return VRIQ_ERR_NO_DATA;
  crlMembers& c = *mCRL;
  // Results of the previous call go first, so pointers it handed out to these names and texts end
  // here, even if this call then fails.
  c.distPointFullName.clear();
  c.distPointTexts.Clear();
  c.distPointRelativeName.reset();
  if (kind) *kind = 0;
  if (value) *value = nullptr;
  if (valueLength) *valueLength = 0;
  if (text) *text = nullptr;
  if (relativeName) *relativeName = nullptr;
  if (onlyContainsUserCerts) *onlyContainsUserCerts = false;
  if (onlyContainsCACerts) *onlyContainsCACerts = false;
  if (onlySomeReasons) *onlySomeReasons = false;
  if (indirectCRL) *indirectCRL = false;

  const extensionStruct* ext = CRL_FindExtension(c.extensions.data(), static_cast<uint32_t>(c.extensions.size()),
                                                 X509EXT_ISSUING_DISTRIBUTION_POINT);
  // Other extensions exist but not this one: the answer is success with the cleared outputs,
  // unlike the refusal above.
  if (ext == nullptr) return 0;
  // A field whose data is null counts as absent below.
  QASN1_entryBlock fields[5] = {};
  if (ext->value.length == 0 || ext->value.data[0] != kSequence ||
      QASN1_decodePtrLen(ext->value.data, ext->value.length, fields, QASN1_IssuingDistPtField) != 0) {
    return VRIQ_ERR_DECODE;
  }
  if (fields[0].data != nullptr) {
    const int32_t rc = vriq::noMemoryAs(VRIQ_ERR_NO_MEMORY, [&] {
      return decodeDistributionPoint(fields[0], &c, DistPointOutputs{kind, value, valueLength, text, relativeName});
    });
    // A failed name leaves no partial result. relativeName needs no reset, being written only
    // after its text decoded, and the flags are still false because they are set after this point.
    if (rc != 0) {
      c.distPointFullName.clear();
      c.distPointRelativeName.reset();
      if (kind) *kind = 0;
      if (value) *value = nullptr;
      if (valueLength) *valueLength = 0;
      if (text) *text = nullptr;
      return rc;
    }
  }
  // Each flag is set by its field's presence, whatever the BOOLEAN says.
  if (onlyContainsUserCerts && fields[1].data != nullptr) *onlyContainsUserCerts = true;
  if (onlyContainsCACerts && fields[2].data != nullptr) *onlyContainsCACerts = true;
  // Row 3 carries the reason bits themselves; the caller learns only that they are there.
  if (onlySomeReasons && fields[3].data != nullptr) *onlySomeReasons = true;
  if (indirectCRL && fields[4].data != nullptr) *indirectCRL = true;
  return 0;
}
