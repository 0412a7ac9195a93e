package com.talvor.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/** The default certificates to create for a server. */
public class VRIQ_CertificateNames {
  private final List<VRIQ_CertificateName> names = new ArrayList<>();

  /**
   * The records, in order.
   *
   * @param names the records
   */
  public VRIQ_CertificateNames(VRIQ_CertificateName... names) {
    for (VRIQ_CertificateName n : names) this.names.add(n);
  }

  /**
   * How many records there are.
   *
   * @return the count
   */
  public int getNumberOfNames() {
    return names.size();
  }

  /**
   * One record.
   *
   * @param index from 0
   * @return the record
   */
  public VRIQ_CertificateName getCertName(int index) {
    return names.get(index);
  }
}
