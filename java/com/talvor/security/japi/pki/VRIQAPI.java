package com.talvor.security.japi.pki;

/**
 * The library's operations for Java. Each method calls one function of the C interface of
 * {@code libvriq.so} and returns its completion code: 0, or a negative code.
 *
 * <p>Conventions of every method:
 * <ul>
 *   <li>A context is the C interface's handle, made by {@link #VRIQCreateContext} and passed
 *       through unchanged; one context serves one thread at a time.</li>
 *   <li>Outputs go into holders and into element 0 of {@code String[]} and {@code Object[]}
 *       slots (an {@code Object[]} slot receives a {@code byte[]}), and only when the call
 *       answered 0, unless the method says otherwise. A null holder or slot is skipped. Texts
 *       and bytes that the library keeps in the context (certificates, lists) stay there until
 *       the next call of the same kind.</li>
 *   <li>A String or array marked <em>required</em> that is null answers -1214 before
 *       anything else; the other Strings may be null.</li>
 *   <li>DNs are dotted directory names such as {@code CN=SRV1.O=ACME}; times are seconds since
 *       1970 (UTC) in an int read as unsigned.</li>
 * </ul>
 *
 * <p>Codes any method may answer (names from {@code include/vriq/vriq_codes.h} and
 * {@code kvr/zqc.h}; the README lists the common ones):
 * <ul>
 *   <li>-1272 {@code VRIQ_ERR_NULL_HANDLE}: the context is 0, -1, freed or never issued;</li>
 *   <li>-1214 {@code VRIQ_ERR_BAD_PARAMETER}: a required argument is null, an array is empty,
 *       a value is refused;</li>
 *   <li>-1239 {@code VRIQ_ERR_BAD_BYTE_ARRAY}: the elements of a byte array cannot be had;</li>
 *   <li>-1212 {@code VRIQ_ERR_NO_MEMORY}: no memory;</li>
 *   <li>-1228 {@code VRIQ_ERR_NOT_READY}: the context has no directory context;</li>
 *   <li>the directory's codes, passed through: -601 (no such entry), -606 (the entry exists),
 *       -663 (the library is not started), -669 (wrong password), -672 (not logged in, or no
 *       right: the README says how to tell), -654 (the store is busy);</li>
 *   <li>the PKI service's and the crypto provider's codes, passed through.</li>
 * </ul>
 *
 * <p>Numbers the PKI service reads, in the certificate-issuing methods:
 * <ul>
 *   <li>key type: 1 = RSA (others -1217); key size: a multiple of 1024 from 2048 up to what
 *       the server's {@link #VRIQGetAlgorithmInfo} reports (others -1209);</li>
 *   <li>signature algorithm: 1, 2, 4 or 8 sign with SHA-256, 16 with SHA-384, 32 with SHA-512
 *       (others -1217);</li>
 *   <li>valid from and valid to: seconds since 1970, inside the window the CA host's
 *       {@link #VRIQGetServerInfo} reports;</li>
 *   <li>extension records ({@link VRIQ_Extension}): flags 1 with no value asks for the
 *       default; key usage defaults to keyCertSign and cRLSign for the CA, to digitalSignature
 *       and keyEncipherment otherwise; basic constraints 0x100 (in the flags or as a value)
 *       makes a CA certificate; the security attribute is read and not turned into an
 *       extension;</li>
 *   <li>public key flags 0x4 (user certificates): the key-generation server answers a request
 *       signed by the new key, which the signing server then signs; 0x4000 replaces the record
 *       of the same nickname.</li>
 * </ul>
 */
public final class VRIQAPI {
  static {
    System.loadLibrary("vriq");
  }

  private VRIQAPI() {}

  // ---- contexts and connections

  /**
   * Makes a context, the handle every other method takes first.
   *
   * @param context required; receives the new handle, or -1 when the context could not be
   *     made
   * @return 0; -1214 for a null holder; -1212; -663 when the library could not bind the
   *     directory client
   */
  public static native int VRIQCreateContext(VRIQ_IntHolder context);

  /**
   * Ends a context and frees what it holds; 0, -1 and unknown handles are ignored.
   *
   * @param context the handle to end
   */
  public static native void VRIQFreeContext(int context);

  /**
   * Names the tree the context works in; needed before a login.
   *
   * @param context the context
   * @param treeName required; the tree's name, e.g. {@code ACME}
   * @return 0 or a directory code
   */
  public static native int VRIQSetTreeName(int context, String treeName);

  /**
   * Names the server the context's directory calls go to first.
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @return 0 or a directory code
   */
  public static native int VRIQSetDefaultDSContactServerDN(int context, String serverDN);

  /**
   * The contact server set by {@link #VRIQSetDefaultDSContactServerDN}.
   *
   * @param context the context
   * @param serverDN receives the server's DN
   * @return 0
   */
  public static native int VRIQGetDefaultDSContactServerDN(int context, String[] serverDN);

  /**
   * Logs the context in: the directory calls and PKI requests that follow act as this user
   * and are checked against its rights.
   *
   * @param context the context
   * @param userDN required; the user's DN, e.g. {@code CN=admin.O=ACME}
   * @param password required; the password, sent as the UTF-8 of its UTF-16 units and wiped
   *     after
   * @return 0; -669 for a wrong password; -601 for a user DN that names nobody; -1214 for a
   *     password holding a lone surrogate or a zero character
   */
  public static native int VRIQDSLogin(int context, String userDN, String password);

  /**
   * Makes the context act as the identity of a directory-client context the caller holds.
   *
   * @param context the context
   * @param dsContext the directory-client context whose identity to take
   * @return 0 or a directory code
   */
  public static native int VRIQSetIdentity(int context, int dsContext);

  /**
   * Logs the context out; it is anonymous afterwards (the ping and the session-key exchange
   * only).
   *
   * @param context the context
   * @return 0, or -1228 when the directory context could not be made again
   */
  public static native int VRIQDSLogout(int context);

  /**
   * Deletes a directory entry.
   *
   * @param context the context
   * @param dn required; the entry's DN
   * @return 0; -601; -672 without the right to delete it
   */
  public static native int VRIQDeleteDSObject(int context, String dn);

  /**
   * Whether a directory entry exists.
   *
   * @param context the context
   * @param dn required; the entry's DN
   * @return 0 when it exists; -601 when it does not
   */
  public static native int VRIQDSObjectExists(int context, String dn);

  /**
   * Logs the context in as the server the library runs on (inside the directory host, or
   * stand-alone with the store's key file).
   *
   * @param context the context
   * @return 0, or a directory code when the server's credential is not at hand
   */
  public static native int VRIQDSLoginAsServer(int context);

  /**
   * Connects the context to the server at an IPv4 address.
   *
   * @param context the context
   * @param option the option word, passed on
   * @param port the port as an unsigned 16-bit number; 0 for the default port
   * @param address required; the address as ASCII text, e.g. {@code "10.1.2.3"}
   * @return 0; -1239 for an empty array; -1214 for an address that does not parse; a
   *     directory code
   */
  public static native int VRIQConnectToIPAddress(int context, int option, short port, byte[] address);

  /**
   * As {@link #VRIQConnectToIPAddress}, and gives the tree and the server reached.
   *
   * @param context the context
   * @param option the option word, passed on
   * @param port the port as an unsigned 16-bit number; 0 for the default port
   * @param address required; the address as ASCII text
   * @param treeName receives the tree's name
   * @param serverDN receives the server's DN
   * @return as {@link #VRIQConnectToIPAddress}
   */
  public static native int VRIQConnectToIPAddressEx(int context, int option, short port, byte[] address,
                                                    String[] treeName, String[] serverDN);

  /**
   * Connects the context to a server by a raw transport address.
   *
   * @param context the context
   * @param option the option word, passed on
   * @param addressType the transport's address type
   * @param length the number of address bytes to use (the array's own length is not read)
   * @param address the address bytes; may be null only with length 0
   * @return 0; -1214 for a null array with a length; -1239; a directory code
   */
  public static native int VRIQConnectToAddress(int context, int option, int addressType, short length,
                                                byte[] address);

  /**
   * The tree and DN of the local server, found once per process.
   *
   * @param ignored not used (there is no context)
   * @param treeName receives the tree's name
   * @param serverDN receives the local server's DN
   * @return 0 or the code of the first lookup
   */
  public static native int VRIQGetLocalServerInfo(int ignored, String[] treeName, String[] serverDN);

  /**
   * The interface version.
   *
   * @param version required; receives 0x30100 (3.1.0)
   * @return 0; -1214 for a null holder
   */
  public static native int VRIQVersionInfo(VRIQ_IntHolder version);

  // ---- servers

  /**
   * Finds the servers that hold a replica of the user's partition, the candidates for
   * generating the user's keys; read them with {@link #VRIQServerNames}.
   *
   * @param context the context
   * @param userDN required; the user's DN
   * @param count receives the number of servers found
   * @return 0 or a directory code
   */
  public static native int VRIQFindKeyGenServersForUser(int context, String userDN, VRIQ_IntHolder count);

  /**
   * Finds the servers in a container; read them with {@link #VRIQServerNames}.
   *
   * @param context the context
   * @param containerDN required; the container's DN
   * @param count receives the number of servers found
   * @return 0 or a directory code
   */
  public static native int VRIQFindServersInContext(int context, String containerDN, VRIQ_IntHolder count);

  /**
   * The index-th server of the last {@link #VRIQFindServersInContext} or
   * {@link #VRIQFindKeyGenServersForUser}.
   *
   * @param context the context
   * @param index from 0
   * @param serverDN receives the server's DN (nothing past the end)
   * @param shortName receives its name without the container (nothing past the end)
   * @return 0, also past the end
   */
  public static native int VRIQServerNames(int context, int index, String[] serverDN, String[] shortName);

  /**
   * The time now, from the local clock: nothing is sent to the server and the DN is not
   * used.
   *
   * @param context the context
   * @param serverDN required; a server's DN
   * @param time receives the time in seconds since 1970, written whatever the result (0 when
   *     none was given)
   * @return 0
   */
  public static native int VRIQGetServerUTCTime(int context, String serverDN, VRIQ_IntHolder time);

  /**
   * The server that hosts an object (the CA's host server for the CA object). Asked again,
   * up to six times in all, while the directory answers -625 or -702.
   *
   * @param context the context
   * @param objectDN required; the object's DN
   * @param hostDN receives the host server's DN
   * @return 0 or a directory code
   */
  public static native int VRIQGetHostServerDN(int context, String objectDN, String[] hostDN);

  /**
   * How complete a server's key material object is. Asked again, up to six times in all,
   * while the directory answers -625 or -702.
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param certificateName required; the certificate name, e.g. {@code SSL CertificateIP}
   * @param status receives the status, written whatever the result: 0 nothing held, 1 the
   *     private key only, 2 a chain without certificate, 3 certificate and chain, -1 a
   *     certificate without chain (an inconsistent object)
   * @return 0; -1219 when the server has no such object; a directory code
   */
  public static native int VRIQGetServerCertificateStatus(int context, String serverDN, String certificateName,
                                                          VRIQ_IntHolder status);

  /**
   * The DN of a server's PRX service object, where its key material objects are listed.
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param serviceDN receives the PRX service object's DN
   * @return 0 or a directory code
   */
  public static native int VRIQGetPRXServiceName(int context, String serverDN, String[] serviceDN);

  /**
   * Asks a server's PKI service what it offers (the function-93 ping).
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param type the information type, 1 to 3 (others -1214), which chooses the validity
   *     window reported: 1 the server's own, 2 its CA's, 3 the server's narrowed by its CA's
   * @param keyGenerationAlgorithms receives the key-generation algorithm bits (0x1 = RSA)
   * @param signingAlgorithms receives the signature-type bits it signs with
   * @param maxValidFrom receives the earliest start of validity it issues
   * @param maxValidTo receives the latest end of validity it issues
   * @param caOperational receives the CA state (1 when the server hosts a working CA)
   * @param pathLength receives the path length
   * @param wrappingStrength receives the key-wrapping strength
   * @param version receives the service's version
   * @return 0; -1214 for a short reply; -1229 for a version the library does not read; a
   *     directory or transport code
   */
  public static native int VRIQGetServerInfo(int context, String serverDN, int type,
                                             VRIQ_IntHolder keyGenerationAlgorithms,
                                             VRIQ_IntHolder signingAlgorithms, VRIQ_IntHolder maxValidFrom,
                                             VRIQ_IntHolder maxValidTo, VRIQ_IntHolder caOperational,
                                             VRIQ_IntHolder pathLength, VRIQ_IntHolder wrappingStrength,
                                             VRIQ_IntHolder version);

  /**
   * The largest key sizes of one algorithm that the server of the last
   * {@link #VRIQGetServerInfo} takes.
   *
   * @param context the context
   * @param algorithm one key-generation algorithm bit, e.g. 0x1
   * @param keyEncryptKeySize receives the largest key-encryption key size in bits
   * @param signingKeySize receives the largest signing key size in bits
   * @param dataEncryptKeySize receives the largest data-encryption key size in bits
   * @return 0; -1217 for an algorithm the server did not report
   */
  public static native int VRIQGetAlgorithmInfo(int context, int algorithm, VRIQ_IntHolder keyEncryptKeySize,
                                                VRIQ_IntHolder signingKeySize, VRIQ_IntHolder dataEncryptKeySize);

  /**
   * Reads a server's network addresses and their DNS names into the context; read them with
   * {@link #VRIQGetServerIPAddress} and {@link #VRIQGetServerDNSName}.
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param count receives the number of addresses
   * @return 0 or a directory code
   */
  public static native int VRIQGetServerIPAndDNSInfo(int context, String serverDN, VRIQ_IntHolder count);

  /**
   * The index-th address of the last {@link #VRIQGetServerIPAndDNSInfo}; it also selects the
   * address whose DNS names {@link #VRIQGetServerDNSName} gives.
   *
   * @param context the context
   * @param index from 0
   * @param addressLength receives the number of address bytes (4 or 16)
   * @param address receives the address bytes
   * @param addressText receives the address as text
   * @param dnsNameCount receives the number of DNS names of the address
   * @return 0; -1251 before any {@link #VRIQGetServerIPAndDNSInfo}; -1214 past the end;
   *     -1212 when the byte array cannot be made (the later outputs then stay unwritten)
   */
  public static native int VRIQGetServerIPAddress(int context, int index, VRIQ_ShortHolder addressLength,
                                                  Object[] address, String[] addressText,
                                                  VRIQ_ShortHolder dnsNameCount);

  /**
   * The index-th DNS name of the address last selected by {@link #VRIQGetServerIPAddress}.
   *
   * @param context the context
   * @param index from 0
   * @param dnsName receives the name
   * @return 0; -1251 when no address is selected; -1214 past the end
   */
  public static native int VRIQGetServerDNSName(int context, int index, String[] dnsName);

  /**
   * Makes a server's PRX service object, where the server's key material objects are
   * listed, when it is missing, and in every case grants the rights it needs and points the
   * server at it; running it again succeeds.
   *
   * @param context the context
   * @param serverName required; the server's name without its container, e.g. {@code SRV1}
   * @param containerDN required; the server's container, e.g. {@code O=ACME}
   * @return 0; -672 without the right to create it there; a directory code
   */
  public static native int VRIQCreatePRXServiceObject(int context, String serverName, String containerDN);

  // ---- results kept in the context

  /**
   * The certificate request the last operation that made one left in the context.
   *
   * @param context the context
   * @param request receives the PKCS#10 request's DER (nothing when there is none)
   * @return 0
   */
  public static native int VRIQCSRInfo(int context, Object[] request);

  /**
   * The certificate the last issuing operation left in the context.
   *
   * @param context the context
   * @param certificate receives the certificate's DER (nothing when there is none)
   * @return 0
   */
  public static native int VRIQCertInfo(int context, Object[] certificate);

  /**
   * The index-th certificate of the chain the last retrieval left in the context.
   *
   * @param context the context
   * @param index from 0
   * @param certificate receives the certificate's DER (nothing past the end)
   * @return 0
   */
  public static native int VRIQChainCertInfo(int context, int index, Object[] certificate);

  /**
   * The index-th additional root certificate of the last {@link #VRIQGetServerKMOInfo}.
   *
   * @param context the context
   * @param index from 0
   * @param certificate receives the certificate's DER
   * @return 0; -1251 when there are none; -1214 past the end
   */
  public static native int VRIQAdditionalRootsInfo(int context, int index, Object[] certificate);

  // ---- certificate authority and issuing

  /**
   * Finds the tree's organizational CA (the object the Security container names).
   *
   * @param context the context
   * @param caDN receives the CA object's DN, e.g. {@code CN=TreeCA.CN=Security.T=ACME}
   * @return 0; -1241 when the tree has no CA yet (make one with
   *     {@link #VRIQCreateOrganizationalCA}); a directory code
   */
  public static native int VRIQFindOrganizationalCA(int context, String[] caDN);

  /**
   * Reads the CRL configurations a CA lists; read them with {@link #VRIQCRLConfigurationDN}.
   *
   * @param context the context
   * @param caDN required; the CA object's DN
   * @param count receives the number of configurations
   * @return 0 or a directory code
   */
  public static native int VRIQGetCAInfo(int context, String caDN, VRIQ_IntHolder count);

  /**
   * Creates the tree's organizational CA: its object in the Security container, its key and
   * self-signed certificate, made by the PKI service of the host server, with the rights the
   * CA needs. The service's numbers are in the class comment.
   *
   * @param context the context
   * @param hostServerDN required; the server that is to host the CA
   * @param caName required; the CA object's name, e.g. {@code TreeCA}
   * @param keyType the key type (1 = RSA)
   * @param keySize the key size in bits
   * @param subject required; the certificate's subject, e.g. {@code CN=TreeCA.O=ACME}
   * @param signatureAlgorithm the signature-type flag
   * @param flags passed to the service unchanged
   * @param validFrom the start of validity, seconds since 1970
   * @param validTo the end of validity, seconds since 1970
   * @param publicKeyFlags passed to the service
   * @param privateKeyFlags passed to the service; nonzero also marks the default security
   *     attribute
   * @param keyUsage the key usage record, or null for the default
   * @param basicConstraints the basic constraints record, or null for the default (a CA)
   * @param altNames subject alternative names, or null
   * @param securityAttribute the security attribute record, or null for the default
   * @param extensions further DER extensions, or null
   * @param caDN receives the new CA object's DN
   * @param mode 1 makes no object and asks the service for the CA found; any other value
   *     creates it
   * @return 0; -1230 when the tree has a CA already (mode other than 1); -1266 for an
   *     iPAddress name that does not parse; -672 without supervisor rights where the CA goes;
   *     a PKI service code (-1209, -1217)
   */
  public static native int VRIQCreateOrganizationalCA(int context, String hostServerDN, String caName, int keyType,
                                                      int keySize, String subject, int signatureAlgorithm,
                                                      int flags, int validFrom, int validTo, int publicKeyFlags,
                                                      int privateKeyFlags, VRIQ_Extension keyUsage,
                                                      VRIQ_Extension basicConstraints, VRIQ_AltNames altNames,
                                                      VRIQ_Extension securityAttribute, VRIQ_Extensions extensions,
                                                      String[] caDN, int mode);

  /**
   * Has the CA on its host server issue a certificate from a PKCS#10 request whose signature
   * verifies; the certificate is then read with {@link #VRIQCertInfo}.
   *
   * @param context the context
   * @param signingServerDN required; the CA's host server
   * @param request required; the request's DER
   * @param subject required; the certificate's subject, e.g. {@code CN=www.acme.test.O=ACME}
   * @param signatureAlgorithm the signature-type flag
   * @param flags passed to the service unchanged
   * @param validFrom the start of validity, seconds since 1970
   * @param validTo the end of validity, seconds since 1970
   * @param keyUsage the key usage record, or null for the default
   * @param basicConstraints the basic constraints record, or null for the default
   * @param altNames subject alternative names, or null
   * @param securityAttribute the security attribute record, or null
   * @param extensions further DER extensions, or null
   * @return 0; -1214 for an empty request; -1266; -1240 for a request that does not decode;
   *     -1258 for one whose signature does not verify; -672 without write on the CA's
   *     certificate; a PKI service code
   */
  public static native int VRIQGenerateCertificateFromCSR(int context, String signingServerDN, byte[] request,
                                                          String subject, int signatureAlgorithm, int flags,
                                                          int validFrom, int validTo, VRIQ_Extension keyUsage,
                                                          VRIQ_Extension basicConstraints, VRIQ_AltNames altNames,
                                                          VRIQ_Extension securityAttribute,
                                                          VRIQ_Extensions extensions);

  /**
   * Has a key pair and certificate made for a server, kept in its key material object of
   * that certificate name; the certificate is then read with {@link #VRIQCertInfo} (or, with
   * public key flags 0x4, the request with {@link #VRIQCSRInfo}).
   *
   * @param context the context
   * @param keyGenerationServerDN the server the key is for, which makes it
   * @param signingServerDN the CA's host server, which signs; needed with public key flags 0x4
   * @param certificateName the key material object's certificate name, e.g.
   *     {@code SSL CertificateIP}
   * @param keyType the key type (1 = RSA)
   * @param keySize the key size in bits
   * @param subject the certificate's subject
   * @param signatureAlgorithm the signature-type flag
   * @param flags passed to the service unchanged
   * @param validFrom the start of validity, seconds since 1970
   * @param validTo the end of validity, seconds since 1970
   * @param publicKeyFlags 0x4: the server answers a request, which the signing server signs
   * @param privateKeyFlags passed to the service
   * @param keyUsage the key usage record, or null for the default
   * @param basicConstraints the basic constraints record, or null for the default
   * @param altNames subject alternative names, or null
   * @param securityAttribute the security attribute record, or null
   * @param extensions further DER extensions, or null
   * @return 0; -1214 for a missing name; -1266; -672 without write on the PRX service
   *     object's "KVRPKI:Key Material DN"; -601 when the server has no PRX service object; a
   *     PKI service code
   */
  public static native int VRIQCreateServerCertificate(int context, String keyGenerationServerDN,
                                                       String signingServerDN, String certificateName, int keyType,
                                                       int keySize, String subject, int signatureAlgorithm, int flags,
                                                       int validFrom, int validTo, int publicKeyFlags,
                                                       int privateKeyFlags, VRIQ_Extension keyUsage,
                                                       VRIQ_Extension basicConstraints, VRIQ_AltNames altNames,
                                                       VRIQ_Extension securityAttribute, VRIQ_Extensions extensions);

  /**
   * Gives a user a key pair and certificate under a nickname: the key is made and kept by
   * the key-generation server, the certificate goes on the user's entry with its info
   * record. Read it back with {@link #VRIQFindUserCertificates}.
   *
   * @param context the context
   * @param keyGenerationServerDN must be given (else -1214); the server that makes and keeps the key
   * @param signingServerDN the CA's host server; needed with public key flags 0x4
   * @param userDN must be given (else -1214); the user's DN
   * @param nickname must be given (else -1214); the name the key and certificate go under
   * @param keyType the key type (1 = RSA)
   * @param keySize the key size in bits
   * @param subject the certificate's subject
   * @param signatureAlgorithm the signature-type flag
   * @param flags passed to the service unchanged
   * @param validFrom the start of validity, seconds since 1970
   * @param validTo the end of validity, seconds since 1970
   * @param publicKeyFlags 0x4: the key-generation server answers a request that the signing
   *     server signs; 0x4000: a nickname in use is replaced instead of refused
   * @param privateKeyFlags passed to the service
   * @param keyUsage the key usage record, or null for the default
   * @param basicConstraints the basic constraints record, or null for the default
   * @param altNames subject alternative names, or null
   * @param securityAttribute the security attribute record, or null
   * @param extensions further DER extensions, or null
   * @return 0; -1214 for a missing server, user or nickname; -1267 for a nickname in use;
   *     -1266; -672 without write on the user's "userCertificate"; a PKI service code
   */
  public static native int VRIQCreateUserCertificate(int context, String keyGenerationServerDN,
                                                     String signingServerDN, String userDN, String nickname,
                                                     int keyType, int keySize, String subject, int signatureAlgorithm,
                                                     int flags, int validFrom, int validTo, int publicKeyFlags,
                                                     int privateKeyFlags, VRIQ_Extension keyUsage,
                                                     VRIQ_Extension basicConstraints, VRIQ_AltNames altNames,
                                                     VRIQ_Extension securityAttribute, VRIQ_Extensions extensions);

  // ---- user certificates

  /**
   * Deletes a user certificate: by nickname (its key on the key-generation server, the
   * certificate and its info record), else by the certificate's bytes (that value only).
   *
   * @param context the context
   * @param userDN required; the user's DN
   * @param nickname the nickname, or null to delete by certificate
   * @param flags not used
   * @param certificate the certificate's DER when no nickname is given, else null
   * @return 0; -1214 with neither nickname nor certificate, or an empty array; -672; a
   *     directory code
   */
  public static native int VRIQDeleteUserCertificate(int context, String userDN, String nickname, int flags,
                                                     byte[] certificate);

  /**
   * Reads a user's nicknames from the key identifiers its key-generation server holds; read
   * them with {@link #VRIQNickName}.
   *
   * @param context the context
   * @param userDN required; the user's DN
   * @param count receives the number of nicknames
   * @return 0; -1268 when no key-generation server is found for the user; a directory code
   */
  public static native int VRIQReadAllNickNames(int context, String userDN, VRIQ_IntHolder count);

  /**
   * The index-th nickname of the last {@link #VRIQReadAllNickNames}.
   *
   * @param context the context
   * @param index from 0
   * @param nickname receives the nickname (nothing past the end)
   * @return 0, also past the end
   */
  public static native int VRIQNickName(int context, int index, String[] nickname);

  /**
   * Stores a certificate on a user's entry with its info record.
   *
   * @param context the context
   * @param userDN required; the user's DN
   * @param nickname required; the nickname
   * @param serverDN required; the key-generation server named in the record
   * @param flags 0x1: replace the nickname's record (vendor ID 3); else add the certificate
   *     under a new nickname; 0x4000 with the latter: do not refuse a nickname in use
   * @param certificate required; the certificate's DER
   * @param vendorID the vendor ID of the record (when adding)
   * @return 0; -1267 for a nickname in use; -672 without write on "userCertificate"; a
   *     directory code
   */
  public static native int VRIQStoreUserCertificate(int context, String userDN, String nickname, String serverDN,
                                                    int flags, byte[] certificate, int vendorID);

  /**
   * Finds a user's certificates that meet every criterion given; read them with
   * {@link #VRIQUserCertInfo}. A criterion of 0 or null is not applied.
   *
   * @param context the context
   * @param userDN required; the user's DN
   * @param nickname the nickname, or null
   * @param serialNumber the serial number's bytes, or null
   * @param keyAlgorithm the key algorithm, or 0
   * @param minimumKeySize the smallest key size in bits, or 0
   * @param maximumKeySize the largest key size in bits, or 0
   * @param keyUsageTest nonzero to test the key usage
   * @param keyUsage the key usage bits that must be exactly those of the certificate (first
   *     octet in the high byte, digitalSignature = 0x8000)
   * @param issuer the issuer's DN, or null
   * @param subject the subject's DN, or null
   * @param time a time the certificate must be valid at (seconds since 1970), or 0
   * @param vendorID the record's vendor ID, or 0
   * @param status the record's status word, or 0
   * @param count receives the number of certificates found
   * @return 0 or a directory code
   */
  public static native int VRIQFindUserCertificates(int context, String userDN, String nickname, byte[] serialNumber,
                                                    int keyAlgorithm, int minimumKeySize, int maximumKeySize,
                                                    int keyUsageTest, short keyUsage, String issuer, String subject,
                                                    int time, int vendorID, int status, VRIQ_IntHolder count);

  /**
   * The index-th certificate of the last {@link #VRIQFindUserCertificates}.
   *
   * @param context the context
   * @param index from 0
   * @param nickname receives its nickname
   * @param certificate receives its DER
   * @param status receives its record's status word
   * @param signature never written
   * @param vendorID receives its record's vendor ID
   * @return 0, also past the end (then nothing is written)
   */
  public static native int VRIQUserCertInfo(int context, int index, String[] nickname, Object[] certificate,
                                            VRIQ_IntHolder status, Object[] signature, VRIQ_IntHolder vendorID);

  // ---- key import and export (PKCS#12)

  /**
   * Imports a user key with its certificate from a PKCS#12 file: the key goes to the user's
   * key-generation server under the nickname, the certificate on the user's entry.
   *
   * @param context the context
   * @param userDN required; the user's DN
   * @param nickname required; the nickname the key goes under
   * @param password required; the file's password (wiped after the call)
   * @param flags passed to the service's Write Key as its import flags
   * @param pkcs12 required; the PKCS#12 file's bytes
   * @return 0; -1214 for an empty file; -1418 for a wrong password or a changed file; -1262
   *     when the certificate does not hold the key; -1264 when the session key is stale;
   *     -672 without write on the user's "userCertificate"
   */
  public static native int VRIQImportUserKey(int context, String userDN, String nickname, String password, int flags,
                                             byte[] pkcs12);

  /**
   * Imports a server key with its certificate and chain from a PKCS#12 file into the
   * server's key material object of that certificate name (made when missing).
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param certificateName required; the key material object's certificate name
   * @param password required; the file's password (wiped after the call)
   * @param flags passed to the service's Write Key as its import flags
   * @param pkcs12 required; the PKCS#12 file's bytes
   * @return as {@link #VRIQImportUserKey}; -672 without the rights of Create KeyPair on the
   *     server (and supervisor on an existing object)
   */
  public static native int VRIQImportServerKey(int context, String serverDN, String certificateName, String password,
                                               int flags, byte[] pkcs12);

  /**
   * Imports the CA's key with its certificate and chain from a PKCS#12 file; the host server
   * becomes the CA's host.
   *
   * @param context the context
   * @param hostServerDN required; the server that is to host the CA
   * @param caName required; the CA object's name
   * @param password required; the file's password (wiped after the call)
   * @param flags passed to the service's Write Key as its import flags
   * @param pkcs12 required; the PKCS#12 file's bytes
   * @return as {@link #VRIQImportUserKey}; -672 without supervisor on the CA object
   */
  public static native int VRIQImportCAKey(int context, String hostServerDN, String caName, String password,
                                           int flags, byte[] pkcs12);

  /**
   * Exports the logged-in user's key of a nickname with its certificate as a PKCS#12 file
   * (AES-256-CBC, PBKDF2 with HMAC-SHA-256, an HMAC-SHA-256 MAC).
   *
   * @param context the context, logged in as the key's user
   * @param nickname required; the key's nickname
   * @param password required; the password the file is sealed under (wiped after the call)
   * @param flags 0x04: put the certificate chain in too
   * @param pkcs12 required, with one element; receives the file's bytes
   * @return 0; -1214 for a null or empty output slot; -601 for a nickname without key;
   *     -1226 for a key without certificate; -1264 when the session key is stale
   */
  public static native int VRIQExportUserKey(int context, String nickname, String password, int flags,
                                             Object[] pkcs12);

  /**
   * Exports a server's key of a key material object with its certificate as a PKCS#12 file.
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param certificateName required; the key material object's certificate name
   * @param password required; the password the file is sealed under (wiped after the call)
   * @param flags 0x04: put the certificate chain in too
   * @param pkcs12 required, with one element; receives the file's bytes
   * @return as {@link #VRIQExportUserKey}; -1219 for a certificate name the server does not
   *     have; -672 without supervisor on the object
   */
  public static native int VRIQExportServerKey(int context, String serverDN, String certificateName, String password,
                                               int flags, Object[] pkcs12);

  /**
   * Exports the CA's key as a PKCS#12 file.
   *
   * @param context the context
   * @param caName required; the CA object's name
   * @param password required; the password the file is sealed under (wiped after the call)
   * @param flags 0x01: the CA's object certificate as the certificate; 0x04: the chain; 0x10:
   *     the CA's self-signed certificate
   * @param pkcs12 required, with one element; receives the file's bytes
   * @return as {@link #VRIQExportUserKey}; -1214 for a name that is not the tree's CA; -672
   *     without supervisor on the CA object
   */
  public static native int VRIQExportCAKey(int context, String caName, String password, int flags, Object[] pkcs12);

  // ---- server certificates

  /**
   * Works on the context's certificate list, the input of
   * {@link #VRIQStoreServerCertificatesFromCertificateList}.
   *
   * @param context the context
   * @param data a DER certificate for the operations that add one, else null
   * @param operation 1 clears the list; 2 adds the certificate; 18 adds it and orders the
   *     list as an issuer chain
   * @param result receives the number of certificates in the list
   * @return 0; -1214 for an empty or unreadable array or another operation; -1240 for bytes
   *     that are not a certificate; -1271 without a list
   */
  public static native int VRIQCertificateList(int context, byte[] data, int operation, VRIQ_IntHolder result);

  /**
   * Stores the context's certificate list on a server's key material object: entry 0 as its
   * certificate, the others as its chain.
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param certificateName required; the key material object's certificate name
   * @param flags 0x100 is passed to the service; other bits as in
   *     {@link #VRIQStoreServerCertificates}
   * @param rootIndex the position of the root in the chain
   * @return 0; -1271 without a list; -1226 for a list of fewer than two; -1262 when the
   *     certificate does not hold the object's key; -672; a PKI service code
   */
  public static native int VRIQStoreServerCertificatesFromCertificateList(int context, String serverDN,
                                                                          String certificateName, int flags,
                                                                          int rootIndex);

  /**
   * Reads a server's key material object: certificate, chain, wrapped private key and key
   * file, optionally adding them to a toolkit cache.
   *
   * @param context the context
   * @param cacheHandle a toolkit cache to add them to (with flags 0x1000), or -1 for none
   * @param serverDN required; the server's DN
   * @param certificateName required; the certificate name
   * @param flags 0x1000: add what was read to the cache
   * @param certificate receives the object's certificate
   * @param chainCount receives the number of chain certificates ({@link #VRIQChainCertInfo})
   * @param rootIndex receives the root's index in the chain
   * @param privateKey receives the wrapped private key
   * @param additionalRootCount receives the number of further roots
   *     ({@link #VRIQAdditionalRootsInfo})
   * @param keyFile receives the key file
   * @return 0; -1219 for a certificate name the server does not have; a directory code
   */
  public static native int VRIQGetServerKMOInfo(int context, int cacheHandle, String serverDN, String certificateName,
                                                int flags, Object[] certificate, VRIQ_IntHolder chainCount,
                                                VRIQ_IntHolder rootIndex, Object[] privateKey,
                                                VRIQ_IntHolder additionalRootCount, Object[] keyFile);

  /**
   * Asks a server for the certificates of its key material object of that name.
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param certificateName required; the certificate name
   * @param flags 0x01: the object's certificate; 0x02 or 0x04: its chain (at least one; 0x04
   *     not with 0x02)
   * @param objectCertificate receives the object's certificate
   * @param chainCount receives the number of chain certificates ({@link #VRIQChainCertInfo})
   * @param rootIndex receives the root's index in the chain
   * @return 0; -1214 for flags outside the rule; -1219 for a certificate name the server does
   *     not have; -672 without read on the attributes asked for
   */
  public static native int VRIQGetServerCertificates(int context, String serverDN, String certificateName, int flags,
                                                     Object[] objectCertificate, VRIQ_IntHolder chainCount,
                                                     VRIQ_IntHolder rootIndex);

  /**
   * Asks the CA's host server for the CA's certificates.
   *
   * @param context the context
   * @param caDN required; the CA object's DN
   * @param flags 0x01: the object certificate; 0x10: the self-signed certificate; 0x02 or
   *     0x04: the chain (at least one; 0x04 not with 0x02 or 0x10, 0x02 not with 0x10)
   * @param objectCertificate receives the object certificate
   * @param selfSignedCertificate receives the self-signed certificate
   * @param chainCount receives the number of chain certificates ({@link #VRIQChainCertInfo})
   * @param rootIndex receives the root's index in the chain
   * @return 0; -1214 for flags outside the rule; -672 without read on the attributes asked
   *     for; a directory code
   */
  public static native int VRIQGetCACertificates(int context, String caDN, int flags, Object[] objectCertificate,
                                                 Object[] selfSignedCertificate, VRIQ_IntHolder chainCount,
                                                 VRIQ_IntHolder rootIndex);

  /**
   * Stores certificates on a server's key material object of that name (made and listed
   * when the name is "certificate name - server DN" of this server).
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param certificateName required; the certificate name
   * @param flags 0x01: data (or the context's certificate) as the object's certificate;
   *     0x02: data as one further certificate; 0x04: the context's chain (with key flags
   *     0x80000 or 0x100000); 0x10: the CA's self-signed certificate as the further one;
   *     0x100: passed to the service (0x04 not with 0x02 or 0x10, 0x02 not with 0x10 or 0x01)
   * @param keyFlags 0x80000: the context's object certificate goes first in the chain;
   *     0x100000: the chain alone
   * @param data a DER certificate or a PKCS#7 bag, or null
   * @return 0; -1214 for flags outside the rule; -1228 when the context lacks what the flags
   *     ask for; -1226; -1262 when the certificate does not hold the object's key; -672
   */
  public static native int VRIQStoreServerCertificates(int context, String serverDN, String certificateName,
                                                       int flags, int keyFlags, byte[] data);

  /**
   * Reads the certificate names of a server's key material objects; read them with
   * {@link #VRIQServerCertificateName}.
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param count receives the number of names
   * @return 0 or a directory code
   */
  public static native int VRIQFindServerCertificateNames(int context, String serverDN, VRIQ_IntHolder count);

  /**
   * The index-th certificate name of the last {@link #VRIQFindServerCertificateNames}.
   *
   * @param context the context
   * @param index from 0
   * @param name receives the certificate name
   * @return 0; -1251 past the end
   */
  public static native int VRIQServerCertificateName(int context, int index, String[] name);

  /**
   * The wrapped private key of a server's key material object, as stored.
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param certificateName required; the certificate name
   * @param wrappedKey receives the wrapped key's bytes
   * @return 0; -1219 for a certificate name the server does not have; -603 for an object
   *     without key; a directory code
   */
  public static native int VRIQGetWrappedServerKey(int context, String serverDN, String certificateName,
                                                   Object[] wrappedKey);

  /**
   * Makes a server's default certificates: for every address and DNS name one, and the two
   * SSL certificates "SSL CertificateIP" and "SSL CertificateDNS", each in a key material
   * object; a certificate still valid for 60 days and issued by the tree's CA is kept.
   * Read what was made with {@link #VRIQAdditionalCertificate}.
   *
   * @param context the context
   * @param serverDN required; the server's DN
   * @param names null for every address and name of the server; else one record per
   *     certificate, by its address, else its DNS name (record flags 0x100 or 0x200 ask for
   *     the SSL certificate of that address or name); each record receives its code
   * @param recordCount receives the number of records the context holds
   * @param flags read, not written; 1 makes every certificate anew, 2 never replaces an
   *     existing object, 0x20 and 0x40 leave out the IP or DNS SSL certificate; null for 0
   * @return 0, or the first record's failure: -1219 for a record with neither address nor
   *     name, -1269 when an SSL certificate of another CA is kept; a code of the creation
   */
  public static native int VRIQCreateDefaultCertificates(int context, String serverDN, VRIQ_CertificateNames names,
                                                         VRIQ_IntHolder recordCount, VRIQ_IntHolder flags);

  /**
   * The index-th record of the last {@link #VRIQCreateDefaultCertificates}.
   *
   * @param context the context
   * @param index from 0
   * @param name receives the record's certificate name, address, DNS name, flags and code
   *     (untouched past the end)
   * @return 0, also past the end
   */
  public static native int VRIQAdditionalCertificate(int context, int index, VRIQ_CertificateName name);

  // ---- trusted roots

  /**
   * Creates a trusted-root container; an existing one counts as made.
   *
   * @param context the context
   * @param containerDN required; the new container's DN
   * @return 0; -672 without the right to create it; a directory code
   */
  public static native int VRIQCreateTrustedRootContainer(int context, String containerDN);

  /**
   * Creates a trusted root in a container from a certificate.
   *
   * @param context the context
   * @param rootDN required; the new root object's DN, inside its container
   * @param certificate required; the certificate as DER, PEM text or a PKCS#7 bag
   * @return 0; -1214 for an empty array; -1240 for bytes that are not a certificate; -606
   *     when the root exists; a directory code
   */
  public static native int VRIQCreateTrustedRoot(int context, String rootDN, byte[] certificate);

  /**
   * Reads the trusted roots of a container; read them with {@link #VRIQGetTrustedRootInfo}.
   *
   * @param context the context
   * @param containerDN required; the container's DN
   * @param count receives the number of roots
   * @return 0 or a directory code
   */
  public static native int VRIQFindTrustedRootsInContext(int context, String containerDN, VRIQ_IntHolder count);

  /**
   * The index-th root of the last {@link #VRIQFindTrustedRootsInContext}.
   *
   * @param context the context
   * @param index from 0
   * @param name receives the root object's name
   * @param notBefore receives the start of validity as text (YYYYMMDDhhmm, UTC)
   * @param notAfter receives the end of validity as text (YYYYMMDDhhmm, UTC)
   * @param subject receives the certificate's subject
   * @param certificate receives the certificate's DER
   * @return 0; -1251 past the end
   */
  public static native int VRIQGetTrustedRootInfo(int context, int index, String[] name, String[] notBefore,
                                                  String[] notAfter, String[] subject, Object[] certificate);

  /**
   * Verifies a certificate against the roots of a container: the chain is built from the
   * roots up to a self-signed one and checked for signatures, validity, names, basic
   * constraints and key usage (no revocation, policy or name constraints).
   *
   * @param context the context
   * @param certificate required; the certificate's DER
   * @param containerDN required; the trusted-root container's DN
   * @param flags passed to the toolkit's chain check
   * @param detail1 written only on failure: the toolkit's first detail word
   * @param detail2 written only on failure: the toolkit's second detail word
   * @param detail3 written only on failure: the toolkit's third detail word
   * @param detail4 written only on failure: the toolkit's fourth detail word
   * @param reason written only on failure: 1 roots unreadable, 2 a certificate that does
   *     not decode, 17 no container, no roots or no self-signed end, else the toolkit's
   *     reason (OpenSSL's verify error number)
   * @return 0 when the certificate verifies; -1258 when it does not
   */
  public static native int VRIQVerifyCertificateWithTrustedRoots(int context, byte[] certificate, String containerDN,
                                                                 int flags, VRIQ_IntHolder detail1,
                                                                 VRIQ_IntHolder detail2, VRIQ_IntHolder detail3,
                                                                 VRIQ_IntHolder detail4, VRIQ_IntHolder reason);

  // ---- CRL configuration, revocation and CRLs

  /**
   * The index-th CRL configuration of the last {@link #VRIQGetCAInfo}.
   *
   * @param context the context
   * @param index from 0
   * @param number receives the configuration's number
   * @param dn receives the configuration's DN
   * @param path receives its path
   * @return 0; -1251 past the end
   */
  public static native int VRIQCRLConfigurationDN(int context, int index, VRIQ_IntHolder number, String[] dn,
                                                  String[] path);

  /**
   * Reads a CRL configuration. Only the outputs given (not null) are asked for; -603 (an
   * attribute not set yet) counts as success for them, and a value not set reads 0.
   *
   * @param context the context
   * @param crlConfigurationDN required; the configuration's DN
   * @param status receives the status (0 = issued)
   * @param crlNumber receives the number of the last CRL
   * @param issueTime receives when it was issued, seconds since 1970
   * @param attemptTime receives when an issue was last tried
   * @param nextIssueTime receives when the next one is due
   * @param intervalA receives the first interval word
   * @param intervalB receives the second interval word (the interval is their product, in
   *     seconds)
   * @param fileNumber receives the CRL file's number
   * @param volume receives the DN of the volume the file goes to
   * @param path receives the file's path on the volume
   * @param distributionPointCount receives the number of distribution point texts
   *     ({@link #VRIQCRLDistributionPoint})
   * @param distributionPointDN receives the distribution point object's DN
   * @param caDN receives the CA's DN
   * @return 0; -603 when some attribute is not set; a directory code
   */
  public static native int VRIQGetCRLConfigurationInfo(int context, String crlConfigurationDN, VRIQ_IntHolder status,
                                                       VRIQ_IntHolder crlNumber, VRIQ_IntHolder issueTime,
                                                       VRIQ_IntHolder attemptTime, VRIQ_IntHolder nextIssueTime,
                                                       VRIQ_IntHolder intervalA, VRIQ_IntHolder intervalB,
                                                       VRIQ_IntHolder fileNumber, String[] volume, String[] path,
                                                       VRIQ_IntHolder distributionPointCount,
                                                       String[] distributionPointDN, String[] caDN);

  /**
   * The index-th distribution point text of the last {@link #VRIQGetCRLConfigurationInfo}.
   *
   * @param context the context
   * @param index from 0
   * @param distributionPoint receives the text, e.g. a URL
   * @return 0; -1214 past the end
   */
  public static native int VRIQCRLDistributionPoint(int context, int index, String[] distributionPoint);

  /**
   * Creates a PKI container, optionally linked from an object.
   *
   * @param context the context
   * @param flags must be 0 (else -1222)
   * @param name required; the container's name, e.g. {@code CN=CRLs}
   * @param containerDN required; where it goes
   * @param linkType with a link object: 1 names it as the object's CRL container, 2 as its
   *     issued-certificate container (others -1214)
   * @param linkObjectDN the object to link from, or null
   * @return 0; -606 when it exists; -672; a directory code
   */
  public static native int VRIQCreatePKIContainer(int context, int flags, String name, String containerDN,
                                                  int linkType, String linkObjectDN);

  /**
   * Creates a CRL configuration object hosted by a server.
   *
   * @param context the context
   * @param flags must be 0 (else -1222)
   * @param name required; the object's name, e.g. {@code CN=DemoCRL}
   * @param containerDN required; where it goes
   * @param hostServerDN must be given (else -1214); the server that issues its CRLs
   * @return 0; -606 when it exists; -672; a directory code
   */
  public static native int VRIQCreateCRLConfiguration(int context, int flags, String name, String containerDN,
                                                      String hostServerDN);

  /**
   * Creates a CRL distribution point object, optionally named by a CRL configuration.
   *
   * @param context the context
   * @param flags must be 0 (else -1222)
   * @param name required; the object's name
   * @param containerDN required; where it goes
   * @param linkObjectDN the CRL configuration that is to publish to it, or null
   * @return 0; -606 when it exists; -672; a directory code
   */
  public static native int VRIQCreateCRLDistributionPoint(int context, int flags, String name, String containerDN,
                                                          String linkObjectDN);

  /**
   * Names the file a CRL configuration writes its CRL to.
   *
   * @param context the context
   * @param objectDN required; the CRL configuration's DN
   * @param number the file's number
   * @param volumeDN required; the volume object's DN
   * @param path required; the path on the volume, e.g. {@code crl\demo.crl}
   * @return 0; -672; a directory code
   */
  public static native int VRIQSetCRLFileName(int context, String objectDN, int number, String volumeDN, String path);

  /**
   * Sets when a CRL configuration's next CRL is due.
   *
   * @param context the context
   * @param crlConfigurationDN required; the configuration's DN
   * @param time seconds since 1970
   * @return 0; -672; a directory code
   */
  public static native int VRIQSetNextIssueTime(int context, String crlConfigurationDN, int time);

  /**
   * Sets how often a CRL configuration issues: every intervalA times intervalB seconds.
   *
   * @param context the context
   * @param crlConfigurationDN required; the configuration's DN
   * @param intervalA the first word, e.g. 24
   * @param intervalB the second word, e.g. 3600; 0 is refused (-1222)
   * @return 0; -1222 for a second word of 0; -672; a directory code
   */
  public static native int VRIQSetTimeInterval(int context, String crlConfigurationDN, int intervalA, int intervalB);

  /**
   * Changes the distribution point texts (URLs) a CRL configuration puts in what it issues.
   *
   * @param context the context
   * @param crlConfigurationDN required; the configuration's DN
   * @param operationFlags 2 adds the value, 4 removes it, 1 removes every value
   * @param value the text, e.g. {@code http://pki.acme.test/crl/demo.crl}; needed to add or
   *     remove
   * @return 0; -1214 for other flags or a missing value; -614 when it is there already; -602
   *     when it is not there to remove; -672
   */
  public static native int VRIQSetDistributionPoints(int context, String crlConfigurationDN, int operationFlags,
                                                     String value);

  /**
   * Changes the CRL configurations an object (a CA) lists.
   *
   * @param context the context
   * @param objectDN required; the object's DN
   * @param operationFlags 2 adds the entry, 4 removes it, 1 removes every entry
   * @param number the entry's number
   * @param dn required; the CRL configuration's DN
   * @param path a path, or null
   * @return as {@link #VRIQSetDistributionPoints}
   */
  public static native int VRIQSetDistributionPointDNList(int context, String objectDN, int operationFlags, int number,
                                                          String dn, String path);

  /**
   * Names the CA whose CRLs a configuration issues.
   *
   * @param context the context
   * @param crlConfigurationDN required; the configuration's DN
   * @param caDN required; the CA object's DN
   * @return 0; -672; a directory code
   */
  public static native int VRIQSetCertificateAuthorityDN(int context, String crlConfigurationDN, String caDN);

  /**
   * Revokes a certificate the CA issued; it appears in the CRLs issued afterwards.
   *
   * @param context the context
   * @param caDN required; the CA object's DN
   * @param flags must be 0 (else -1222)
   * @param certificate required; the certificate's DER
   * @param reason the RFC 5280 reason code: 0 to 6, 9 or 10 (others -1214)
   * @param revocationTime when it was revoked, seconds since 1970; 0 for now
   * @param invalidityTime reserved, 0
   * @param comment a comment kept with the revocation, or null
   * @param result receives 0 when newly revoked, 1 when it was revoked already
   * @return 0; -1258 for a certificate the CA did not issue; -672 without write on the CA's
   *     certificate and CRL; a PKI service code
   */
  public static native int VRIQRevokeCertificate(int context, String caDN, int flags, byte[] certificate, int reason,
                                                 int revocationTime, int invalidityTime, String comment,
                                                 VRIQ_IntHolder result);

  /**
   * Issues a CRL of every revocation through a CRL configuration and publishes it on the CA,
   * the distribution point and the volume file, all or nothing.
   *
   * @param context the context
   * @param crlConfigurationDN required; the configuration's DN (or an object that lists one)
   * @param number reserved, 0
   * @return 0; -1214 for refused settings; -672 without write on what it changes; a PKI
   *     service code
   */
  public static native int VRIQIssueCRL(int context, String crlConfigurationDN, int number);
}
