package com.talvor.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/** The subject alternative names of a certificate to issue. */
public class VRIQ_AltNames {
  private final int flags;
  private final List<VRIQ_AltName> names = new ArrayList<>();

  public VRIQ_AltNames(int flags, VRIQ_AltName... names) {
    this.flags = flags;
    for (VRIQ_AltName n : names) this.names.add(n);
  }

  public int getFlags() {
    return flags;
  }

  public int getNumberOfNames() {
    return names.size();
  }

  public VRIQ_AltName getAltName(int index) {
    return names.get(index);
  }
}
