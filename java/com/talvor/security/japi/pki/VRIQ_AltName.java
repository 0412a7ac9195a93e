package com.talvor.security.japi.pki;

import java.nio.charset.StandardCharsets;

/**
 * One subject alternative name: its GeneralName choice and its bytes. Types 1, 2, 4 and 6
 * carry UTF-16 big-endian text, type 7 the address as text, the others raw bytes.
 */
public class VRIQ_AltName {
  public static final short OTHER_NAME = 0;
  public static final short RFC822_NAME = 1;
  public static final short DNS_NAME = 2;
  public static final short X400_ADDRESS = 3;
  public static final short DIRECTORY_NAME = 4;
  public static final short EDI_PARTY_NAME = 5;
  public static final short URI = 6;
  public static final short IP_ADDRESS = 7;
  public static final short REGISTERED_ID = 8;

  private final short type;
  private final short length;
  private final byte[] value;

  public VRIQ_AltName(short type, short length, byte[] value) {
    this.type = type;
    this.length = length;
    this.value = value;
  }

  public VRIQ_AltName(short type, byte[] value) {
    this(type, (short) (value == null ? 0 : value.length), value);
  }

  /** A text name: UTF-16 big-endian for the text types, ASCII for an address. */
  public static VRIQ_AltName ofText(short type, String text) {
    return new VRIQ_AltName(type, text.getBytes(type == IP_ADDRESS ? StandardCharsets.US_ASCII
                                                                    : StandardCharsets.UTF_16BE));
  }

  public short getType() {
    return type;
  }

  public short getLength() {
    return length;
  }

  public byte[] getValue() {
    return value;
  }
}
