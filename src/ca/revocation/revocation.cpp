// Revoke Certificate and Issue CRL: one fragmented request each to the PKI service of the
// host server of the CA (or of the CRL configuration), over the CA connection.

#include <new>
#include <vector>

#include "ca/revocation/revocation_requests.h"
#include "core/context/vriq.h"
#include "core/transport/vqp93.h"
#include "osa/no_memory.h"
#include "vriq/vriq_codes.h"

namespace {

// Borrows the vector's bytes without owning them: the vector must outlive the request, and
// refilling it calls for a new piece.
KVR_Fragment piece(std::vector<uint8_t>& bytes) {
  return KVR_Fragment{bytes.data(), static_cast<uint32_t>(bytes.size())};
}

// Issue CRL over the open CA connection, falling back to version 0.
int32_t issueCRL(int32_t caConn, const char16_t* dn, uint32_t number) {
  std::vector<uint8_t> header, name;
  int32_t rc = revocation::putNumbers({1, number}, header);
  if (rc == 0) rc = revocation::putCountedString(dn, name);
  uint8_t reply[revocation::kReplySize] = {};
  uint32_t received = 0;
  uint32_t version = 1;
  const KVR_Fragment replyPiece{reply, sizeof reply};
  if (rc == 0) {
    const KVR_Fragment request[2] = {piece(header), piece(name)};
    rc = VXCPKIFragmentRequest(static_cast<uint32_t>(caConn), revocation::kVerbIssueCRL, 2, request, 1,
                               &replyPiece, &received);
  }
  // Only this code leads to a second attempt; other errors go straight back to the caller.
  if (rc == VRIQ_ERR_UNSUPPORTED) {
    // A service that knows only version 0 issues for its first configuration.
    version = 0;
    // Refills header, so the piece made from it above is no longer usable. Version 0 carries no DN
    // and goes out as one piece of 8 bytes.
    rc = revocation::putNumbers({0, number}, header);
  }
  if (rc == 0 && version == 0) {
    const KVR_Fragment request = piece(header);
    rc = VXCPKIFragmentRequest(static_cast<uint32_t>(caConn), revocation::kVerbIssueCRL, 1, &request, 1,
                               &replyPiece, &received);
  }
  // The reply must repeat the version of the request that was answered, 1 or 0 after the fallback.
  // No result word is read.
  if (rc == 0) rc = revocation::readReply(reply, received, version, nullptr);
  return rc;
}

}  // namespace

// Looks up the CA's host server, opens the connection and sends the four pieces. *result is
// written only when the whole exchange succeeds, and may be null if the caller does not want the
// word.
int32_t VRIQ::RevokeCertificate(const char16_t* caDN, uint32_t flags, const uint8_t* certificate,
                                uint32_t certificateLength, uint32_t number1, uint32_t number2, uint32_t number3,
                                const char16_t* comment, uint32_t* result) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  if (flags != 0) return VRIQ_ERR_UNSUPPORTED;
  const char16_t* host = nullptr;
  int32_t rc = GetHostServerDN(caDN, &host);
  if (rc == 0) rc = OpenCaConn(host);
  // Nothing has been built yet, so a failed lookup or open returns at once; beyond this point each
  // path goes through CloseCaConn.
  if (rc != 0) return rc;
  // The request pieces are built in vectors: an allocation failure is the operation's -150.
  rc = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] {
    std::vector<uint8_t> numbers, text, entry, trailer;
    int32_t r = revocation::putNumbers({0, number1, number2, number3}, numbers);
    if (r == 0) r = revocation::putCountedString(comment, text);
    if (r == 0) r = revocation::putCertificate(certificate, certificateLength, entry);
    // A null text yields the four zero bytes that end the request.
    if (r == 0) r = revocation::putCountedString(nullptr, trailer);
    uint8_t reply[revocation::kReplySize] = {};
    uint32_t received = 0;
    if (r == 0) {
      // The order of the pieces is the order of the layout. The vectors live until the lambda
      // returns, so the borrowed pointers hold during the call.
      const KVR_Fragment request[4] = {piece(numbers), piece(text), piece(entry), piece(trailer)};
      const KVR_Fragment replyPiece{reply, sizeof reply};
      r = VXCPKIFragmentRequest(static_cast<uint32_t>(mCaConn), revocation::kVerbRevokeCertificate, 4, request, 1,
                                &replyPiece, &received);
    }
    if (r == 0) r = revocation::readReply(reply, received, 0, result);
    return r;
  });
  CloseCaConn();
  return rc;
}

int32_t VRIQ::IssueCRL(const char16_t* dn, uint32_t number) {
  if (mContextReady == 0) return VRIQ_ERR_NOT_READY;
  const char16_t* host = nullptr;
  int32_t rc = GetHostServerDN(dn, &host);
  if (rc == 0) rc = OpenCaConn(host);
  if (rc != 0) return rc;
  // The word lists handed to putNumbers are vectors too, allocated before its own guard is
  // entered. Wrapping the whole call turns their failure into a code as well, and CloseCaConn
  // still runs.
  rc = vriq::noMemoryAs(KVR_ERR_NO_MEMORY, [&] { return issueCRL(mCaConn, dn, number); });
  CloseCaConn();
  return rc;
}
