package com.talvor.security.japi.pki;

/**
 * Key usage (2 bytes), basic constraints (a big-endian int in 4 bytes), the security
 * attribute (a big-endian short in 2 bytes), or, in a {@link VRIQ_Extensions} list, one
 * DER-encoded extension of {@code length} bytes.
 */
public class VRIQ_Extension {
  private final int flags;
  private final int length;
  private final byte[] data;

  public VRIQ_Extension(int flags, int length, byte[] data) {
    this.flags = flags;
    this.length = length;
    this.data = data;
  }

  public VRIQ_Extension(int flags, byte[] data) {
    this(flags, data == null ? 0 : data.length, data);
  }

  public int getFlags() {
    return flags;
  }

  public int getLength() {
    return length;
  }

  public byte[] getByteArray() {
    return data;
  }
}
