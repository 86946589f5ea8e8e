#!/usr/bin/python3
"""Writes the fuzz seed corpus from the ADIF logs in tests/data and a few hand-made logs.

Run from anywhere: /usr/bin/python3 fuzz/corpus/make-seeds.py. Large logs are cut after the
record that passes 12 KB so that the fuzzer works on small inputs. Files named found-* are inputs a fuzz session
found (kept once the conversion handles them). The conversion target's
seeds are the same logs behind one byte that picks the direction, the settings and, for every
fourth log, the real tally store."""
import os
import pathlib

here = pathlib.Path(__file__).resolve().parent
data = here.parent.parent / "tests" / "data" / "adif"
scanner_dir = here / "adif_scanner"
converter_dir = here / "log_converter"
LIMIT = 12 * 1024


def cut(b):
    if len(b) <= 3 * LIMIT:
        return b
    low = b.lower()
    end = low.find(b"<eor>", LIMIT)
    return b[: end + 5] + b"\r\n" if end > 0 else b[:LIMIT]


def rec(*fields, sep=b" ", end=b"<EOR>\r\n"):
    out = b""
    for name, value in fields:
        if isinstance(value, str):
            value = value.encode("utf-8")
        out += b"<%s:%d>" % (name.encode(), len(value)) + value + sep
    return out + end


HEADER = b"Hand-made log for the fuzz corpus\r\n<ADIF_VER:5>3.1.4 <PROGRAMID:6>Tolvar <EOH>\r\n"


def park_log(call, my_ref, my_sig, partners, comment=False):
    body = HEADER
    for i, (sig, ref) in enumerate(partners):
        f = []
        if not comment:
            f.append(("STATION_CALLSIGN", call))
        f += [("CALL", "VK%dXYZ" % i), ("QSO_DATE", "20240101"), ("TIME_ON", "0%d00" % i),
              ("MODE", ["SSB", "CW", "FM", "FT8", "MFSK", "RTTY"][i % 6]),
              ("MY_SIG", my_sig), ("MY_SIG_INFO", my_ref)]
        if sig is not None:
            f += [("SIG", sig), ("SIG_INFO", ref)]
        body += rec(*f)
        if comment:
            body = body[: -len(b"<EOR>\r\n")] + b" <STATION_CALLSIGN:%d>%s <EOR>\r\n" % (len(call), call.encode())
    return body


hand = {
    "vk-wwff-p2p.adi": park_log("VK1AB", "VKFF-0001", "WWFF",
                                [("WWFF", "VKFF-0002"), ("WWFF", "VKFF-0003"), ("WWFF", "VKFF-0004"), ("WWFF", "vkff-0005"),
                                 ("WWFF", "VKFF-9999"), ("WWFF", " VKFF-0002 "), (None, None)], comment=True),
    "vk-pota-p2p.adi": park_log("VK1AB", "VK-0001", "POTA",
                                [("POTA", "VK-0002"), ("POTA", "VK-0022"), ("pota", "VK-0000"), ("POTA", "VK-12345"), (None, None)],
                                comment=True),
    "k-wwff-p2p.adi": park_log("K1ABC", "KFF-0001", "WWFF", [("WWFF", "KFF-0002"), ("WWFF", "KFF-0000"), (None, None)], comment=True),
    "k-pota-p2p.adi": park_log("K1ABC", "K-0001", "POTA", [("POTA", "US-0002"), ("POTA", "K-0003"), (None, None)]),
    "ve-wwff-latin1.adi": HEADER + rec(("NAME", "Andr\xe9".encode("latin-1")), ("QSO_DATE", "20240103"), ("MY_SIG", "WWFF"),
                                       ("MY_SIG_INFO", "VEFF-0001"), ("SIG", "WWFF"), ("SIG_INFO", "VEFF-0002"),
                                       ("STATION_CALLSIGN", "VE2XYZ")),
    "ve-pota-utf8.adi": HEADER + rec(("NAME", "Andr\u00e9"), ("QSO_DATE", "20240103"), ("MY_SIG", "POTA"),
                                     ("MY_SIG_INFO", "VE-0001"), ("SIG", "POTA"), ("SIG_INFO", "VE-0002"),
                                     ("STATION_CALLSIGN", "VE2XYZ")).replace(b"> <STATION", b">  <STATION"),
    "ja-wwff.adi": park_log("JA1AAA", "JAFF-0001", "WWFF", [("WWFF", "JAFF-0002")], comment=True),
    "ja-pota.adi": park_log("JA1AAA", "JA-0001", "POTA", [("POTA", "JA-0002")], comment=True),
    "zl-wwff.adi": park_log("ZL1AB", "ZLFF-0001", "WWFF", [("WWFF", "ZLFF-0002")], comment=True),
    "zl-pota.adi": park_log("ZL1AB", "ZL-0001", "POTA", [("POTA", "ZL-0002")]),
    "4w-wwff.adi": park_log("4W6AB", "4WFF-0001", "WWFF", [("WWFF", "4WFF-0002")], comment=True),
    "4w-pota.adi": park_log("4W6AB", "4W-0001", "POTA", [("POTA", "4W-0002")], comment=True),
    # A record without its end marker, and one ended by <EOR:0>: two contacts run together.
    "missing-eor.adi": HEADER + rec(("QSO_DATE", "20240101"), ("CALL", "VK2A"), ("SIG", "WWFF"), ("SIG_INFO", "VKFF-0002"), end=b"\r\n")
    + rec(("QSO_DATE", "20240101"), ("CALL", "VK3B"), ("SIG", "WWFF"), ("SIG_INFO", "VKFF-0005")),
    "eor-zero.adi": b"<QSO_DATE:8>20240101 <SIG_INFO:9>VKFF-0002 <EOR:0><QSO_DATE:8>20240101 <SIG_INFO:9>VKFF-0005 <eor>",
    "two-sig-info.adi": rec(("QSO_DATE", "20240101"), ("SIG_INFO", "VK-0002"), ("MY_SIG_INFO", "VK-0001"),
                            ("SIG_INFO", "VK-0022"), ("MY_SIG_INFO", "VK-0001")),
    "types-and-case.adi": b"<qso_date:8:d>20240101<mode:3:E>ssb<Sig_Info:9:s>VKFF-0002<comment:0:S><eor><QSO_DATE:08>20240102<EOR>",
    "bom-header.adi": b"\xef\xbb\xbf" + HEADER + rec(("QSO_DATE", "20240101"), ("MODE", "CW")),
    "data-holds-tags.adi": rec(("NOTES", "<EOR> <QSO_DATE:8>20240101 <EOH>"), ("QSO_DATE", "20240101"), ("COMMENT", "a<b>c\r\nd")),
    "no-header-no-eor.adi": b"<QSO_DATE:8>20240101<CALL:4>VK2A",
    "text-only.adi": b"Just some text <not a tag> <A:> <:3>abc <B:x> <C:1:> done\r\n",
    "truncated-field.adi": HEADER + b"<QSO_DATE:8>2024",
    "huge-length.adi": b"<QSO_DATE:99999999999999999999>20240101<EOR>",
    "long-tag.adi": b"<" + b"N" * 600 + b":1>x<EOR><QSO_DATE:8>20240101<EOR>",
    "zero-byte.adi": HEADER + b"<QSO_DATE:8>20240101\0<EOR>",
    "zero-in-data.adi": b"<NOTES:3>a\0b<QSO_DATE:8>20240101<EOR>",
    "utf16.adi": "<QSO_DATE:8>20240101<EOR>".encode("utf-16"),
    "empty-values.adi": b"<QSO_DATE:0><MODE:0><SIG:0><SIG_INFO:0><MY_SIG_INFO:0><STATION_CALLSIGN:0><EOR>\n",
    "n1mm.adi": b"ADIF Export from N1MMLogger.net - Version 1.0.9700.0\r\n<EOH>\r\n <CALL:4>VK2A <QSO_DATE:8>20240101 "
    b"<STATION_CALLSIGN:5>VK1AB <CONTEST_ID:9>VKFF-0001 <MODE:3>SSB <COMMENT:9>VKFF-0002 "
    b"<APP_N1MM_ISORIGINAL:4>True <EOR>\r\n <CALL:4>VK3B <QSO_DATE:8>20240101 <CONTEST_ID:9>VKFF-0001 "
    b"<COMMENT:5>hello <APP_N1MM_ISORIGINAL:5>False <EOR>\r\n",
    "n3fjp.adi": b"ADIF Export from N3FJP's Amateur Contact Log\r\n<PROGRAMID:27>N3FJP's Amateur Contact Log\r\n<EOH>\r\n\r\n"
    b"<Call:4>K9AB\r\n<QSO_Date:8>20240102\r\n<Mode:2>CW\r\n<MY_SIG:4>POTA\r\n<MY_SIG_INFO:6>K-0001\r\n<EOR>\r\n\r\n",
    "hamrs.adi": b"<programid:5>HAMRS\n<eoh>\n\n<call:4>K9AB\n<qso_date:8>20240102\n<station_callsign:5>K1ABC\n<my_sig:4>POTA\n"
    b"<my_sig_info:6>K-0001\n<sig:4>POTA\n<sig_info:7>US-0002\n<eor>\n\n<call:4>K9CD\n<qso_date:8>20240102\n\n<eor>\n",
}

# The direction each hand-made log is written for (conversion code), where it matters.
codes = {"vk-wwff-p2p.adi": 1, "vk-pota-p2p.adi": 2, "k-wwff-p2p.adi": 3, "k-pota-p2p.adi": 4, "ve-wwff-latin1.adi": 5,
         "ve-pota-utf8.adi": 6, "ja-wwff.adi": 7, "ja-pota.adi": 8, "zl-wwff.adi": 9, "zl-pota.adi": 10, "4w-wwff.adi": 11,
         "4w-pota.adi": 12, "missing-eor.adi": 1, "eor-zero.adi": 1, "two-sig-info.adi": 2, "n1mm.adi": 1, "n3fjp.adi": 4,
         "hamrs.adi": 4, "KO6BGT@K-1176-20231225.adi": 4, "WW4N@POTA-K-5490-20210704.adi": 4,
         "ON4KJM@ONFF-025920200524.adi": 1, "ADIFMaster-3.5_KB2YSI_POTA_US-2133.adi": 4}

# Inputs the fuzzer found (found-*) stay; everything else is written afresh.
for d in (scanner_dir, converter_dir):
    d.mkdir(exist_ok=True)
    for f in d.iterdir():
        if not f.name.startswith("found-"):
            f.unlink()

seeds = {}
for path in sorted(data.rglob("*.adi")):
    seeds[path.name] = cut(path.read_bytes())
seeds.update(hand)

for i, (name, body) in enumerate(sorted(seeds.items())):
    (scanner_dir / name).write_bytes(body)
    code = codes.get(name, i % 12 + 1)
    select = (code - 1) | (0x10 if i % 2 == 0 or code in (5, 6, 7) else 0) | (0x20 if i % 3 == 0 else 0) | (0xC0 if i % 4 == 0 else 0)
    (converter_dir / name).write_bytes(bytes([select]) + body)
    # The park logs are also fed with comments off and dummies on.
    if name in codes and name in hand:
        (converter_dir / ("alt-" + name)).write_bytes(bytes([(code - 1) | 0x20]) + body)
print(len(list(scanner_dir.iterdir())), "scanner seeds,", len(list(converter_dir.iterdir())), "conversion seeds")
