package com.talvor.security.japi.pki;

import java.util.ArrayList;
import java.util.List;

/** The subject alternative names of a certificate to issue. */
public class VRIQ_AltNames {
  private final int flags;
  private final List<VRIQ_AltName> names = new ArrayList<>();

  /**
   * The names, in order.
   *
   * @param flags the flags of the alternative-names extension record (1 with no names: the
   *     service's default)
   * @param names the names
   */
  public VRIQ_AltNames(int flags, VRIQ_AltName... names) {
    this.flags = flags;
    for (VRIQ_AltName n : names) this.names.add(n);
  }

  /**
   * The extension record's flags.
   *
   * @return the flags
   */
  public int getFlags() {
    return flags;
  }

  /**
   * How many names there are.
   *
   * @return the count
   */
  public int getNumberOfNames() {
    return names.size();
  }

  /**
   * One name.
   *
   * @param index from 0
   * @return the name
   */
  public VRIQ_AltName getAltName(int index) {
    return names.get(index);
  }
}
