#!/usr/bin/env python3
"""Reads the plug-in state the standalone program saved in its settings file
(key "filterState": the framework's base64 text of the state blob, which is
the framework's binary wrapping of XML) and prints what the end-to-end test
checks, one "name=value" a line:

  slotIsA, uiWidth, uiHeight, presetName  the whole-state and view properties
  <parameter id>                          every parameter's value, real units
  windowX, windowY                        where the program's window was

Usage: read-saved-state.py <settings file>
"""
import struct
import sys
import xml.etree.ElementTree as ET

# The framework's own base64 alphabet and bit order (least significant first).
ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def decode_framework_base64(text):
    size_text, _, body = text.partition(".")
    size = int(size_text)
    value, bit = 0, 0
    for ch in body:
        index = ALPHABET.find(ch)
        if index >= 0:
            value |= index << bit
            bit += 6
    return (value & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def xml_from_blob(blob):
    magic, length = struct.unpack_from("<II", blob, 0)
    if magic != 0x21324356:
        raise ValueError("not an XML state blob")
    return blob[8:8 + length].split(b"\0", 1)[0].decode("utf-8")


def main():
    props = ET.parse(sys.argv[1]).getroot()
    values = {v.get("name"): v.get("val") for v in props.iter("VALUE")}
    for key in ("windowX", "windowY"):
        if key in values:
            print(f"{key}={values[key]}")

    state = ET.fromstring(xml_from_blob(decode_framework_base64(values["filterState"])))
    parameters = state if state.tag == "PARAMETERS" else state.find("PARAMETERS")
    print(f"slotIsA={state.get('slotIsA', '')}")
    for key in ("uiWidth", "uiHeight", "presetName", "dispRangeDb"):
        print(f"{key}={parameters.get(key, '')}")
    for param in parameters.iter("PARAM"):
        print(f"{param.get('id')}={param.get('value')}")


if __name__ == "__main__":
    main()
