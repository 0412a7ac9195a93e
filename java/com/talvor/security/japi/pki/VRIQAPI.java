package com.talvor.security.japi.pki;

/**
 * The library's operations for Java. Each method calls one function of the C interface and
 * returns its completion code (0 or negative); outputs go into holders and into element 0 of
 * String[] and Object[] slots, normally only when the call succeeded. A context is the C
 * interface's handle, passed through unchanged.
 */
public final class VRIQAPI {
  static {
    System.loadLibrary("vriq");
  }

  private VRIQAPI() {}

  // ---- contexts and connections
  public static native int VRIQCreateContext(VRIQ_IntHolder context);
  public static native void VRIQFreeContext(int context);
  public static native int VRIQSetTreeName(int context, String treeName);
  public static native int VRIQSetDefaultDSContactServerDN(int context, String serverDN);
  public static native int VRIQGetDefaultDSContactServerDN(int context, String[] serverDN);
  public static native int VRIQDSLogin(int context, String userDN, String password);
  public static native int VRIQSetIdentity(int context, int dsContext);
  public static native int VRIQDSLogout(int context);
  public static native int VRIQDeleteDSObject(int context, String dn);
  public static native int VRIQDSObjectExists(int context, String dn);
  public static native int VRIQDSLoginAsServer(int context);
  public static native int VRIQConnectToIPAddress(int context, int option, short port, byte[] address);
  public static native int VRIQConnectToIPAddressEx(int context, int option, short port, byte[] address,
                                                    String[] treeName, String[] serverDN);
  public static native int VRIQConnectToAddress(int context, int option, int addressType, short length,
                                                byte[] address);
  public static native int VRIQGetLocalServerInfo(int ignored, String[] treeName, String[] serverDN);
  public static native int VRIQVersionInfo(VRIQ_IntHolder version);

  // ---- servers
  public static native int VRIQFindKeyGenServersForUser(int context, String userDN, VRIQ_IntHolder count);
  public static native int VRIQFindServersInContext(int context, String containerDN, VRIQ_IntHolder count);
  public static native int VRIQServerNames(int context, int index, String[] serverDN, String[] shortName);
  public static native int VRIQGetServerUTCTime(int context, String serverDN, VRIQ_IntHolder time);
  public static native int VRIQGetHostServerDN(int context, String objectDN, String[] hostDN);
  public static native int VRIQGetServerCertificateStatus(int context, String serverDN, String certificateName,
                                                          VRIQ_IntHolder status);
  public static native int VRIQGetPRXServiceName(int context, String serverDN, String[] serviceDN);
  public static native int VRIQGetServerInfo(int context, String serverDN, int type,
                                             VRIQ_IntHolder keyGenerationAlgorithms,
                                             VRIQ_IntHolder signingAlgorithms, VRIQ_IntHolder maxValidFrom,
                                             VRIQ_IntHolder maxValidTo, VRIQ_IntHolder caOperational,
                                             VRIQ_IntHolder pathLength, VRIQ_IntHolder wrappingStrength,
                                             VRIQ_IntHolder version);
  public static native int VRIQGetAlgorithmInfo(int context, int algorithm, VRIQ_IntHolder keyEncryptKeySize,
                                                VRIQ_IntHolder signingKeySize, VRIQ_IntHolder dataEncryptKeySize);
  public static native int VRIQGetServerIPAndDNSInfo(int context, String serverDN, VRIQ_IntHolder count);
  public static native int VRIQGetServerIPAddress(int context, int index, VRIQ_ShortHolder addressLength,
                                                  Object[] address, String[] addressText,
                                                  VRIQ_ShortHolder dnsNameCount);
  public static native int VRIQGetServerDNSName(int context, int index, String[] dnsName);
  public static native int VRIQCreatePRXServiceObject(int context, String serverName, String containerDN);

  // ---- results kept in the context
  public static native int VRIQCSRInfo(int context, Object[] request);
  public static native int VRIQCertInfo(int context, Object[] certificate);
  public static native int VRIQChainCertInfo(int context, int index, Object[] certificate);
  public static native int VRIQAdditionalRootsInfo(int context, int index, Object[] certificate);

  // ---- certificate authority and issuing
  public static native int VRIQFindOrganizationalCA(int context, String[] caDN);
  public static native int VRIQGetCAInfo(int context, String caDN, VRIQ_IntHolder count);
  public static native int VRIQCreateOrganizationalCA(int context, String hostServerDN, String caName, int keyType,
                                                      int keySize, String subject, int signatureAlgorithm,
                                                      int flags, int validFrom, int validTo, int publicKeyFlags,
                                                      int privateKeyFlags, VRIQ_Extension keyUsage,
                                                      VRIQ_Extension basicConstraints, VRIQ_AltNames altNames,
                                                      VRIQ_Extension securityAttribute, VRIQ_Extensions extensions,
                                                      String[] caDN, int mode);
  public static native int VRIQGenerateCertificateFromCSR(int context, String signingServerDN, byte[] request,
                                                          String subject, int signatureAlgorithm, int flags,
                                                          int validFrom, int validTo, VRIQ_Extension keyUsage,
                                                          VRIQ_Extension basicConstraints, VRIQ_AltNames altNames,
                                                          VRIQ_Extension securityAttribute,
                                                          VRIQ_Extensions extensions);
  public static native int VRIQCreateServerCertificate(int context, String keyGenerationServerDN,
                                                       String signingServerDN, String certificateName, int keyType,
                                                       int keySize, String subject, int signatureAlgorithm, int flags,
                                                       int validFrom, int validTo, int publicKeyFlags,
                                                       int privateKeyFlags, VRIQ_Extension keyUsage,
                                                       VRIQ_Extension basicConstraints, VRIQ_AltNames altNames,
                                                       VRIQ_Extension securityAttribute, VRIQ_Extensions extensions);
  public static native int VRIQCreateUserCertificate(int context, String keyGenerationServerDN,
                                                     String signingServerDN, String userDN, String nickname,
                                                     int keyType, int keySize, String subject, int signatureAlgorithm,
                                                     int flags, int validFrom, int validTo, int publicKeyFlags,
                                                     int privateKeyFlags, VRIQ_Extension keyUsage,
                                                     VRIQ_Extension basicConstraints, VRIQ_AltNames altNames,
                                                     VRIQ_Extension securityAttribute, VRIQ_Extensions extensions);

  // ---- user certificates
  public static native int VRIQDeleteUserCertificate(int context, String userDN, String nickname, int flags,
                                                     byte[] certificate);
  public static native int VRIQReadAllNickNames(int context, String userDN, VRIQ_IntHolder count);
  public static native int VRIQNickName(int context, int index, String[] nickname);
  public static native int VRIQStoreUserCertificate(int context, String userDN, String nickname, String serverDN,
                                                    int flags, byte[] certificate, int vendorID);
  public static native int VRIQFindUserCertificates(int context, String userDN, String nickname, byte[] serialNumber,
                                                    int keyAlgorithm, int minimumKeySize, int maximumKeySize,
                                                    int keyUsageTest, short keyUsage, String issuer, String subject,
                                                    int time, int vendorID, int status, VRIQ_IntHolder count);
  public static native int VRIQUserCertInfo(int context, int index, String[] nickname, Object[] certificate,
                                            VRIQ_IntHolder status, Object[] signature, VRIQ_IntHolder vendorID);

  // ---- key import and export (PKCS#12)
  public static native int VRIQImportUserKey(int context, String userDN, String nickname, String password, int flags,
                                             byte[] pkcs12);
  public static native int VRIQImportServerKey(int context, String serverDN, String certificateName, String password,
                                               int flags, byte[] pkcs12);
  public static native int VRIQImportCAKey(int context, String hostServerDN, String caName, String password,
                                           int flags, byte[] pkcs12);
  public static native int VRIQExportUserKey(int context, String nickname, String password, int flags,
                                             Object[] pkcs12);
  public static native int VRIQExportServerKey(int context, String serverDN, String certificateName, String password,
                                               int flags, Object[] pkcs12);
  public static native int VRIQExportCAKey(int context, String caName, String password, int flags, Object[] pkcs12);

  // ---- server certificates
  public static native int VRIQCertificateList(int context, byte[] data, int operation, VRIQ_IntHolder result);
  public static native int VRIQStoreServerCertificatesFromCertificateList(int context, String serverDN,
                                                                          String certificateName, int flags,
                                                                          int rootIndex);
  public static native int VRIQGetServerKMOInfo(int context, int cacheHandle, String serverDN, String certificateName,
                                                int flags, Object[] certificate, VRIQ_IntHolder chainCount,
                                                VRIQ_IntHolder rootIndex, Object[] privateKey,
                                                VRIQ_IntHolder additionalRootCount, Object[] keyFile);
  public static native int VRIQGetServerCertificates(int context, String serverDN, String certificateName, int flags,
                                                     Object[] objectCertificate, VRIQ_IntHolder chainCount,
                                                     VRIQ_IntHolder rootIndex);
  public static native int VRIQGetCACertificates(int context, String caDN, int flags, Object[] objectCertificate,
                                                 Object[] selfSignedCertificate, VRIQ_IntHolder chainCount,
                                                 VRIQ_IntHolder rootIndex);
  public static native int VRIQStoreServerCertificates(int context, String serverDN, String certificateName,
                                                       int flags, int keyFlags, byte[] data);
  public static native int VRIQFindServerCertificateNames(int context, String serverDN, VRIQ_IntHolder count);
  public static native int VRIQServerCertificateName(int context, int index, String[] name);
  public static native int VRIQGetWrappedServerKey(int context, String serverDN, String certificateName,
                                                   Object[] wrappedKey);
  public static native int VRIQCreateDefaultCertificates(int context, String serverDN, VRIQ_CertificateNames names,
                                                         VRIQ_IntHolder recordCount, VRIQ_IntHolder flags);
  public static native int VRIQAdditionalCertificate(int context, int index, VRIQ_CertificateName name);

  // ---- trusted roots
  public static native int VRIQCreateTrustedRootContainer(int context, String containerDN);
  public static native int VRIQCreateTrustedRoot(int context, String rootDN, byte[] certificate);
  public static native int VRIQFindTrustedRootsInContext(int context, String containerDN, VRIQ_IntHolder count);
  public static native int VRIQGetTrustedRootInfo(int context, int index, String[] name, String[] notBefore,
                                                  String[] notAfter, String[] subject, Object[] certificate);
  public static native int VRIQVerifyCertificateWithTrustedRoots(int context, byte[] certificate, String containerDN,
                                                                 int flags, VRIQ_IntHolder detail1,
                                                                 VRIQ_IntHolder detail2, VRIQ_IntHolder detail3,
                                                                 VRIQ_IntHolder detail4, VRIQ_IntHolder reason);

  // ---- CRL configuration, revocation and CRLs
  public static native int VRIQCRLConfigurationDN(int context, int index, VRIQ_IntHolder number, String[] dn,
                                                  String[] path);
  public static native int VRIQGetCRLConfigurationInfo(int context, String crlConfigurationDN, VRIQ_IntHolder status,
                                                       VRIQ_IntHolder crlNumber, VRIQ_IntHolder issueTime,
                                                       VRIQ_IntHolder attemptTime, VRIQ_IntHolder nextIssueTime,
                                                       VRIQ_IntHolder intervalA, VRIQ_IntHolder intervalB,
                                                       VRIQ_IntHolder fileNumber, String[] volume, String[] path,
                                                       VRIQ_IntHolder distributionPointCount,
                                                       String[] distributionPointDN, String[] caDN);
  public static native int VRIQCRLDistributionPoint(int context, int index, String[] distributionPoint);
  public static native int VRIQCreatePKIContainer(int context, int flags, String name, String containerDN,
                                                  int linkType, String linkObjectDN);
  public static native int VRIQCreateCRLConfiguration(int context, int flags, String name, String containerDN,
                                                      String hostServerDN);
  public static native int VRIQCreateCRLDistributionPoint(int context, int flags, String name, String containerDN,
                                                          String linkObjectDN);
  public static native int VRIQSetCRLFileName(int context, String objectDN, int number, String volumeDN, String path);
  public static native int VRIQSetNextIssueTime(int context, String crlConfigurationDN, int time);
  public static native int VRIQSetTimeInterval(int context, String crlConfigurationDN, int intervalA, int intervalB);
  public static native int VRIQSetDistributionPoints(int context, String crlConfigurationDN, int operationFlags,
                                                     String value);
  public static native int VRIQSetDistributionPointDNList(int context, String objectDN, int operationFlags, int number,
                                                          String dn, String path);
  public static native int VRIQSetCertificateAuthorityDN(int context, String crlConfigurationDN, String caDN);
  public static native int VRIQRevokeCertificate(int context, String caDN, int flags, byte[] certificate, int reason,
                                                 int revocationTime, int invalidityTime, String comment,
                                                 VRIQ_IntHolder result);
  public static native int VRIQIssueCRL(int context, String crlConfigurationDN, int number);
}
