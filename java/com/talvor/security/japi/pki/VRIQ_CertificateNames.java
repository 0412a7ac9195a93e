package com.talvor.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/** The default certificates to create for a server. */
public class VRIQ_CertificateNames {
  private final List<VRIQ_CertificateName> names = new ArrayList<>();

  public VRIQ_CertificateNames(VRIQ_CertificateName... names) {
    for (VRIQ_CertificateName n : names) this.names.add(n);
  }

  public int getNumberOfNames() {
    return names.size();
  }

  public VRIQ_CertificateName getCertName(int index) {
    return names.get(index);
  }
}
