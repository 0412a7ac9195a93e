package com.talvor.security.japi.pki;

/** A 16-bit output of a native. */
public final class VRIQ_ShortHolder {
  /** The value. */
  public short value;

  /** A holder of 0. */
  public VRIQ_ShortHolder() {}

  /**
   * A holder of a value.
   *
   * @param value the value
   */
  public VRIQ_ShortHolder(short value) {
    this.value = value;
  }
}
