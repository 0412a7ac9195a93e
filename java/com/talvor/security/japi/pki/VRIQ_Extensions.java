package com.talvor.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/** Further DER-encoded extensions of a certificate to issue, in order. */
public class VRIQ_Extensions {
  private final List<VRIQ_Extension> extensions = new ArrayList<>();

  /**
   * The extensions, in order.
   *
   * @param extensions the extensions
   */
  public VRIQ_Extensions(VRIQ_Extension... extensions) {
    for (VRIQ_Extension e : extensions) this.extensions.add(e);
  }

  /**
   * How many extensions there are.
   *
   * @return the count
   */
  public int getNumberOfExtensions() {
    return extensions.size();
  }

  /**
   * One extension.
   *
   * @param index from 0
   * @return the extension
   */
  public VRIQ_Extension getExtension(int index) {
    return extensions.get(index);
  }
}
