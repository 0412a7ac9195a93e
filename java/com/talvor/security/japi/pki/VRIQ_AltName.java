package com.talvor.security.japi.pki;

import java.nio.charset.StandardCharsets;

/**
 * One subject alternative name: its GeneralName choice and its bytes. Types 1, 2, 4 and 6
 * carry UTF-16 big-endian text, type 7 the address as text, the others raw bytes.
 */
public class VRIQ_AltName {
  /** otherName: raw bytes. */
  public static final short OTHER_NAME = 0;
  /** rfc822Name (a mail address): text. */
  public static final short RFC822_NAME = 1;
  /** dNSName: text. */
  public static final short DNS_NAME = 2;
  /** x400Address: raw bytes. */
  public static final short X400_ADDRESS = 3;
  /** directoryName: text. */
  public static final short DIRECTORY_NAME = 4;
  /** ediPartyName: raw bytes. */
  public static final short EDI_PARTY_NAME = 5;
  /** uniformResourceIdentifier: text. */
  public static final short URI = 6;
  /** iPAddress: the address as ASCII text, e.g. {@code 10.1.2.3}. */
  public static final short IP_ADDRESS = 7;
  /** registeredID: raw bytes. */
  public static final short REGISTERED_ID = 8;

  private final short type;
  private final short length;
  private final byte[] value;

  /**
   * A name of {@code length} bytes of {@code value}.
   *
   * @param type the GeneralName choice, 0 to 8
   * @param length the number of bytes of {@code value} to use
   * @param value the name's bytes
   */
  public VRIQ_AltName(short type, short length, byte[] value) {
    this.type = type;
    this.length = length;
    this.value = value;
  }

  /**
   * A name of all of {@code value}.
   *
   * @param type the GeneralName choice, 0 to 8
   * @param value the name's bytes, or null for none
   */
  public VRIQ_AltName(short type, byte[] value) {
    this(type, (short) (value == null ? 0 : value.length), value);
  }

  /**
   * A text name: UTF-16 big-endian for the text types, ASCII for an address.
   *
   * @param type the GeneralName choice
   * @param text the name
   * @return the name
   */
  public static VRIQ_AltName ofText(short type, String text) {
    return new VRIQ_AltName(type, text.getBytes(type == IP_ADDRESS ? StandardCharsets.US_ASCII
                                                                    : StandardCharsets.UTF_16BE));
  }

  /**
   * The GeneralName choice.
   *
   * @return 0 to 8
   */
  public short getType() {
    return type;
  }

  /**
   * The number of bytes of the value to use.
   *
   * @return the length
   */
  public short getLength() {
    return length;
  }

  /**
   * The name's bytes.
   *
   * @return the bytes, as given
   */
  public byte[] getValue() {
    return value;
  }
}
