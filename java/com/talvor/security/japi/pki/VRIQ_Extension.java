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

  /**
   * A record of {@code length} bytes of {@code data}.
   *
   * @param flags the record's flags (1 with no data: the service's default)
   * @param length the number of bytes of {@code data} to use
   * @param data the value's bytes
   */
  public VRIQ_Extension(int flags, int length, byte[] data) {
    this.flags = flags;
    this.length = length;
    this.data = data;
  }

  /**
   * A record of all of {@code data}.
   *
   * @param flags the record's flags
   * @param data the value's bytes, or null for none
   */
  public VRIQ_Extension(int flags, byte[] data) {
    this(flags, data == null ? 0 : data.length, data);
  }

  /**
   * The record's flags.
   *
   * @return the flags
   */
  public int getFlags() {
    return flags;
  }

  /**
   * The number of value bytes to use.
   *
   * @return the length
   */
  public int getLength() {
    return length;
  }

  /**
   * The value's bytes.
   *
   * @return the bytes, as given
   */
  public byte[] getByteArray() {
    return data;
  }
}
