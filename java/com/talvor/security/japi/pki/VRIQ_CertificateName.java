package com.talvor.security.japi.pki;

/** One default certificate of a server: its name, address and DNS name, and its outcome. */
public class VRIQ_CertificateName {
  private int flags;
  private String certificateName;
  private String ipAddress;
  private String dnsName;
  private int retCode;

  public VRIQ_CertificateName() {}

  public VRIQ_CertificateName(int flags, String certificateName, String ipAddress, String dnsName) {
    this.flags = flags;
    this.certificateName = certificateName;
    this.ipAddress = ipAddress;
    this.dnsName = dnsName;
  }

  public int getFlags() {
    return flags;
  }

  public void setFlags(int flags) {
    this.flags = flags;
  }

  public String getCertificateName() {
    return certificateName;
  }

  public void setCertificateName(String certificateName) {
    this.certificateName = certificateName;
  }

  public String getIPAddress() {
    return ipAddress;
  }

  public void setIPAddress(String ipAddress) {
    this.ipAddress = ipAddress;
  }

  public String getDNSName() {
    return dnsName;
  }

  public void setDNSName(String dnsName) {
    this.dnsName = dnsName;
  }

  public int getRetCode() {
    return retCode;
  }

  public void setRetCode(int retCode) {
    this.retCode = retCode;
  }
}
