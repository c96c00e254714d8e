#!/usr/bin/env python3
# Regenerates the codec fixtures. Written byte by byte so that no editor or
# git setting can change a line break or an encoding.
from pathlib import Path

here = Path(__file__).resolve().parent
bom = b"\xef\xbb\xbf"

fixtures = {
    "utf8-lf.txt": "Grüße aus Köln\nStraße → Ziel 😀\n".encode("utf-8"),
    "utf8-bom-crlf.txt": bom + "Überschrift\r\nZeile zwei\r\n".encode("utf-8"),
    "utf8-bom-twice.txt": bom + bom + b"x\n",
    "utf8-bom-only.txt": bom,
    "ascii-crlf.txt": b"eins\r\nzwei\r\n",
    "ascii-cr.txt": b"eins\rzwei\rdrei\r",
    "no-final-break.txt": b"eins\nzwei",
    "empty.txt": b"",
    "nul.txt": b"a\0b\nc\0\n",
    "cp1252-german-crlf.txt": "Grüße „Zitat“ für 5 €: äöüß ÄÖÜ\r\nZweite Zeile\r\n".encode("cp1252"),
    "cp1252-80-9f.bin": bytes(range(0x80, 0xA0)),
    # Every byte value; LF sits right after CR so the one line break is CR LF
    # and the file can come back byte for byte.
    # Only CR, LF and CR LF break a line; these are characters like any other.
    "separators.txt": "a\u2028b\u2029c\ufdd0d\n".encode("utf-8"),
    "mixed-breaks.txt": "eins\r\nzwei\ndrei\rvier\r\n\r\nfünf".encode("utf-8"),
    # Like a program file: lone CRs among bytes that are no text at all.
    "binary-lone-cr.bin": b"\x7fELF\x02\x01\r\x00\x00\r\r\n\x00\xff\xfe\r\x80\n\r",
    "all-bytes.bin": bytes([*range(0x00, 0x0A), 0x0B, 0x0C, 0x0D, 0x0A, *range(0x0E, 0x100)]),
    # UTF-16 and UTF-32, each with its byte-order mark; UTF-16 also without one.
    "utf16le-bom-crlf.txt": "\ufeffGrüße aus Köln\r\nStraße → Ziel 😀\r\n".encode("utf-16-le"),
    "utf16be-bom-lf.txt": "\ufeffGrüße aus Köln\nStraße → Ziel 😀\n".encode("utf-16-be"),
    "utf16le-lf.txt": "Grüße aus Köln\nStraße → Ziel 😀\n".encode("utf-16-le"),
    "utf16be-crlf.txt": "Grüße aus Köln\r\nStraße → Ziel 😀\r\n".encode("utf-16-be"),
    "utf32le-bom-cr.txt": "\ufeffGrüße aus Köln\rStraße → Ziel 😀\r".encode("utf-32-le"),
    "utf32be-bom-mixed.txt": "\ufeffeins\r\nzwei\ndrei\rvier 😀\r\n".encode("utf-32-be"),
}

for name, data in fixtures.items():
    (here / name).write_bytes(data)
