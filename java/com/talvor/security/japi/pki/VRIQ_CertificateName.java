package com.talvor.security.japi.pki;

/** One default certificate of a server: its name, address and DNS name, and its outcome. */
public class VRIQ_CertificateName {
  private int flags;
  private String certificateName;
  private String ipAddress;
  private String dnsName;
  private int retCode;

  /** An empty record, for {@link VRIQAPI#VRIQAdditionalCertificate} to fill. */
  public VRIQ_CertificateName() {}

  /**
   * A record asking for one default certificate.
   *
   * @param flags 0x100 asks for the SSL certificate of the address, 0x200 for that of the DNS
   *     name
   * @param certificateName the certificate name, or null
   * @param ipAddress the address as text, or null
   * @param dnsName the DNS name, or null
   */
  public VRIQ_CertificateName(int flags, String certificateName, String ipAddress, String dnsName) {
    this.flags = flags;
    this.certificateName = certificateName;
    this.ipAddress = ipAddress;
    this.dnsName = dnsName;
  }

  /**
   * The record's flags.
   *
   * @return the flags
   */
  public int getFlags() {
    return flags;
  }

  /**
   * Sets the record's flags.
   *
   * @param flags the flags
   */
  public void setFlags(int flags) {
    this.flags = flags;
  }

  /**
   * The certificate name, e.g. {@code SSL CertificateIP}.
   *
   * @return the name, or null
   */
  public String getCertificateName() {
    return certificateName;
  }

  /**
   * Sets the certificate name.
   *
   * @param certificateName the name
   */
  public void setCertificateName(String certificateName) {
    this.certificateName = certificateName;
  }

  /**
   * The address the certificate is for, as text.
   *
   * @return the address, or null
   */
  public String getIPAddress() {
    return ipAddress;
  }

  /**
   * Sets the address.
   *
   * @param ipAddress the address as text
   */
  public void setIPAddress(String ipAddress) {
    this.ipAddress = ipAddress;
  }

  /**
   * The DNS name the certificate is for.
   *
   * @return the name, or null
   */
  public String getDNSName() {
    return dnsName;
  }

  /**
   * Sets the DNS name.
   *
   * @param dnsName the name
   */
  public void setDNSName(String dnsName) {
    this.dnsName = dnsName;
  }

  /**
   * The completion code of this certificate's creation.
   *
   * @return 0 or a negative code
   */
  public int getRetCode() {
    return retCode;
  }

  /**
   * Sets the completion code.
   *
   * @param retCode the code
   */
  public void setRetCode(int retCode) {
    this.retCode = retCode;
  }
}
