package com.talvor.security.japi.pki;

/** An int output (or, for the flags of the default certificates, an input) of a native. */
public final class VRIQ_IntHolder {
  public int value;

  public VRIQ_IntHolder() {}

  public VRIQ_IntHolder(int value) {
    this.value = value;
  }
}
