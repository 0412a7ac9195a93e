package com.talvor.security.japi.pki;

/** A 16-bit output of a native. */
public final class VRIQ_ShortHolder {
  public short value;

  public VRIQ_ShortHolder() {}

  public VRIQ_ShortHolder(short value) {
    this.value = value;
  }
}
