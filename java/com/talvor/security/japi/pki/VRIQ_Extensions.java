package com.talvor.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/** Further DER-encoded extensions of a certificate to issue, in order. */
public class VRIQ_Extensions {
  private final List<VRIQ_Extension> extensions = new ArrayList<>();

  public VRIQ_Extensions(VRIQ_Extension... extensions) {
    for (VRIQ_Extension e : extensions) this.extensions.add(e);
  }

  public int getNumberOfExtensions() {
    return extensions.size();
  }

  public VRIQ_Extension getExtension(int index) {
    return extensions.get(index);
  }
}
