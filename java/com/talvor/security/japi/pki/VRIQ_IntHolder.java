package com.talvor.security.japi.pki;

/** An int output (or, for the flags of the default certificates, an input) of a native. */
public final class VRIQ_IntHolder {
  /** The value. */
  public int value;

  /** A holder of 0. */
  public VRIQ_IntHolder() {}

  /**
   * A holder of a value.
   *
   * @param value the value
   */
  public VRIQ_IntHolder(int value) {
    this.value = value;
  }
}
